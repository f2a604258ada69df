#include "shell/gtk/start_failure_dialog.hpp"

#include <gtk/gtk.h>

namespace quorvel::shell::gtk {

namespace {

// The dialog's own time limit; 0 once it has fired (its source is then gone).
struct GiveUp {
    GtkDialog* dialog;
    guint source;
};

int on_give_up(void* data)
{
    auto* give_up = static_cast<GiveUp*>(data);
    give_up->source = 0;
    gtk_dialog_response(give_up->dialog, GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_REMOVE;
}

}

void show_start_failure_dialog(StartFailureNotice const& notice, GtkWindow* parent, std::chrono::seconds give_up_after)
{
    GtkWidget* widget = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                               notice.heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", notice.detail.c_str());
    GtkDialog* dialog = GTK_DIALOG(widget);
    gtk_window_set_title(GTK_WINDOW(widget), notice.heading.c_str());
    gtk_window_set_position(GTK_WINDOW(widget), GTK_WIN_POS_CENTER);
    gtk_dialog_set_default_response(dialog, GTK_RESPONSE_CLOSE);
    // The keyboard focus would go to the first label; on Close, Return and Space close the dialog.
    if (GtkWidget* close = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CLOSE))
        gtk_widget_grab_focus(close);

    GiveUp give_up { dialog, 0 };
    give_up.source = g_timeout_add_seconds(static_cast<guint>(give_up_after.count()), on_give_up, &give_up);
    gtk_dialog_run(dialog);
    if (give_up.source != 0)
        g_source_remove(give_up.source);
    gtk_widget_destroy(widget);
}

}
