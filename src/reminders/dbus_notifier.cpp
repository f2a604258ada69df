// GDBus (gio) only: no GTK. The session bus connection is GLib's shared one, so the notifier
// opens nothing of its own. Both steps (getting the connection, the call) are asynchronous: a
// notification server that never answers holds only its own call, never the caller's thread.
#include "reminders/dbus_notifier.hpp"

#include <gio/gio.h>

#include <memory>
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

std::string valid_utf8(std::string const& text)
{
    g_autofree gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    return valid;
}

// One notification on its way; owned by the pending GLib callback.
struct PendingNotification {
    std::string app_name;
    std::string summary;
    std::string body;
    NotificationDone done;
};

void on_reply(GObject* bus, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingNotification> pending(static_cast<PendingNotification*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply)
        pending->done(fail(describe(error)));
    else
        pending->done({});
}

void on_bus(GObject*, GAsyncResult* result, gpointer data)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, &error);
    if (!bus) {
        std::unique_ptr<PendingNotification> pending(static_cast<PendingNotification*>(data));
        pending->done(fail(describe(error)));
        return;
    }
    auto* pending = static_cast<PendingNotification*>(data);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The floating parameters are consumed by the call.
    GVariant* const parameters = g_variant_new("(susssasa{sv}i)", pending->app_name.c_str(), 0u, "",
        pending->summary.c_str(), pending->body.c_str(), &actions, &hints, -1);
    g_dbus_connection_call(bus, SERVICE, OBJECT_PATH, INTERFACE, "Notify", parameters, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(DbusNotifier::CALL_TIMEOUT.count()), nullptr, on_reply, pending);
}

}

DbusNotifier::DbusNotifier(std::string app_name)
    : m_app_name(std::move(app_name))
{
}

void DbusNotifier::show(std::string const& title, std::string const& body, NotificationDone done)
{
    auto* pending = new PendingNotification { valid_utf8(m_app_name), valid_utf8(title), valid_utf8(body), std::move(done) };
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, pending);
}

}
