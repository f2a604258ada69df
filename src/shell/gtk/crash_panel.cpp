/*
 * Builds a column of a heading, a detail line and two buttons that a window can show when its
 * page's web process keeps dying. The constructor makes the widgets once but leaves them hidden;
 * show() fills in the detail line and makes them visible, and focus() is of use only after that.
 * Clicks arrive in static callbacks that get the panel back from the signal's user data and run
 * the stored functions.
 */
#include "shell/gtk/crash_panel.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace quorvel::shell::gtk {

namespace {

// The window is transparent for the page; the panel paints the theme's background itself.
constexpr char const* PANEL_STYLE = ".quorvel-crash-panel { background-color: @theme_bg_color; padding: 32px; }"
                                    ".quorvel-crash-heading { font-weight: bold; font-size: 130%; }";

GtkWidget* wrapping_label(char const* text)
{
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 40);
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    return label;
}

}

CrashPanel::CrashPanel(std::function<void()> on_reload, std::function<void()> on_close)
    : m_on_reload(std::move(on_reload))
    , m_on_close(std::move(on_close))
{
    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    // A new widget starts with a floating reference. Sinking it makes it the panel's own, so a
    // container's later add and remove cannot free the box before the destructor's unref.
    g_object_ref_sink(m_box);
    gtk_widget_set_valign(m_box, GTK_ALIGN_FILL);
    g_autoptr(GtkCssProvider) style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, PANEL_STYLE, -1, nullptr);
    // A provider added to one style context does not reach child widgets, so the heading needs it
    // added again below.
    gtk_style_context_add_provider(gtk_widget_get_style_context(m_box), GTK_STYLE_PROVIDER(style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(gtk_widget_get_style_context(m_box), "quorvel-crash-panel");

    GtkWidget* heading = wrapping_label("The page stopped working");
    gtk_style_context_add_provider(gtk_widget_get_style_context(heading), GTK_STYLE_PROVIDER(style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_style_context_add_class(gtk_widget_get_style_context(heading), "quorvel-crash-heading");
    // Heading and buttons share the spare height; aligned to the end and the start of their
    // shares, they keep close around the detail line.
    gtk_widget_set_valign(heading, GTK_ALIGN_END);
    gtk_widget_set_vexpand(heading, TRUE);
    m_detail = wrapping_label("");

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(buttons, GTK_ALIGN_START);
    gtk_widget_set_vexpand(buttons, TRUE);
    m_reload = gtk_button_new_with_mnemonic("_Reload");
    m_close = gtk_button_new_with_mnemonic("_Close Quorvel");
    gtk_style_context_add_class(gtk_widget_get_style_context(m_reload), GTK_STYLE_CLASS_SUGGESTED_ACTION);
    gtk_container_add(GTK_CONTAINER(buttons), m_reload);
    gtk_container_add(GTK_CONTAINER(buttons), m_close);
    g_signal_connect(m_reload, "clicked", G_CALLBACK(on_reload_clicked), this);
    g_signal_connect(m_close, "clicked", G_CALLBACK(on_close_clicked), this);

    gtk_container_add(GTK_CONTAINER(m_box), heading);
    gtk_container_add(GTK_CONTAINER(m_box), m_detail);
    gtk_container_add(GTK_CONTAINER(m_box), buttons);
}

// The owner destroys the window (and with it the buttons) before the panel, so no click can
// reach a panel that is gone.
CrashPanel::~CrashPanel()
{
    g_object_unref(m_box);
}

void CrashPanel::show(std::string const& what_happened)
{
    // The argument must fit mid-sentence: "crashed" gives "Its web process crashed again and again
    // within half a minute".
    std::string const detail = "Its web process " + what_happened
        + " again and again within half a minute, so Quorvel stopped reloading it. Nothing was lost that the page had already saved.";
    gtk_label_set_text(GTK_LABEL(m_detail), detail.c_str());
    gtk_widget_show_all(m_box);
}

void CrashPanel::focus()
{
    gtk_widget_grab_focus(m_reload);
}

void CrashPanel::on_reload_clicked(GtkWidget*, void* self)
{
    static_cast<CrashPanel*>(self)->m_on_reload();
}

void CrashPanel::on_close_clicked(GtkWidget*, void* self)
{
    static_cast<CrashPanel*>(self)->m_on_close();
}

}
