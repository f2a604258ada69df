// GDBus (gio) only: no GTK. The session bus connection is GLib's shared one, so the notifier
// opens nothing of its own and keeps nothing between calls.
#include "reminders/dbus_notifier.hpp"

#include <gio/gio.h>

#include <utility>

namespace quorvel::reminders {

namespace {

constexpr char const* SERVICE = "org.freedesktop.Notifications";
constexpr char const* OBJECT_PATH = "/org/freedesktop/Notifications";
constexpr char const* INTERFACE = "org.freedesktop.Notifications";

// The error's message without GDBus's "GDBus.Error:<name>: " prefix for remote errors.
std::string describe(GError* error)
{
    if (g_dbus_error_is_remote_error(error))
        g_dbus_error_strip_remote_error(error);
    return error->message;
}

}

DbusNotifier::DbusNotifier(std::string app_name)
    : m_app_name(std::move(app_name))
{
}

VoidResult DbusNotifier::show(std::string const& title, std::string const& body)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        return fail(describe(error));

    g_autofree gchar* app_name = g_utf8_make_valid(m_app_name.c_str(), static_cast<gssize>(m_app_name.size()));
    g_autofree gchar* summary = g_utf8_make_valid(title.c_str(), static_cast<gssize>(title.size()));
    g_autofree gchar* text = g_utf8_make_valid(body.c_str(), static_cast<gssize>(body.size()));
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The floating parameters are consumed by the call.
    GVariant* const parameters = g_variant_new("(susssasa{sv}i)", app_name, 0u, "", summary, text, &actions, &hints, -1);

    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, SERVICE, OBJECT_PATH, INTERFACE, "Notify", parameters,
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(CALL_TIMEOUT.count()), nullptr, &error);
    if (!reply)
        return fail(describe(error));
    return {};
}

}
