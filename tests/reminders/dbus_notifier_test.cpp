// Notifications over a private message bus started by the suite, answered by a notification
// server that the test runs on a thread of its own: what is sent, how text that is not UTF-8
// is sent, and how long a server that never answers can hold the caller.
#include "reminders/dbus_notifier.hpp"

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "test_daemon.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::reminders {
namespace {

namespace fs = std::filesystem;
using testing::TestDaemon;

constexpr char const* NOTIFICATIONS_XML = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

struct NotifyCall {
    std::string app_name;
    std::string summary;
    std::string body;
};

// Owns org.freedesktop.Notifications on the bus at `address` and serves it from its own thread
// and main context. A silent server takes calls and never answers them.
class FakeNotificationServer {
public:
    enum class Mode { Answer, Silent };

    FakeNotificationServer(std::string address, Mode mode)
        : m_address(std::move(address))
        , m_mode(mode)
    {
        std::future<bool> owned = m_owned.get_future();
        m_thread = std::thread([this] { run(); });
        m_name_owned = owned.get();
    }

    ~FakeNotificationServer()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_loop)
                g_main_loop_quit(m_loop);
        }
        m_thread.join();
    }

    bool owns_name() const { return m_name_owned; }

    std::vector<NotifyCall> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void run()
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        g_autoptr(GError) error = nullptr;
        g_autoptr(GDBusConnection) connection = g_dbus_connection_new_for_address_sync(m_address.c_str(),
            static_cast<GDBusConnectionFlags>(
                G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(NOTIFICATIONS_XML, nullptr);
        static GDBusInterfaceVTable const vtable { &FakeNotificationServer::on_call, nullptr, nullptr, { nullptr } };
        guint registration = 0;
        guint ownership = 0;
        if (connection) {
            registration = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                node->interfaces[0], &vtable, this, nullptr, nullptr);
            ownership = g_bus_own_name_on_connection(connection, "org.freedesktop.Notifications",
                G_BUS_NAME_OWNER_FLAGS_NONE, &FakeNotificationServer::on_acquired, &FakeNotificationServer::on_lost,
                this, nullptr);
            {
                std::lock_guard lock(m_mutex);
                m_loop = g_main_loop_new(context, FALSE);
            }
            g_main_loop_run(m_loop);
        } else {
            m_owned.set_value(false);
        }

        for (GDBusMethodInvocation* invocation : m_unanswered)
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "stopped");
        if (ownership)
            g_bus_unown_name(ownership);
        if (registration)
            g_dbus_connection_unregister_object(connection, registration);
        if (connection)
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        if (m_loop)
            g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void on_acquired(GDBusConnection*, gchar const*, gpointer self)
    {
        auto* server = static_cast<FakeNotificationServer*>(self);
        if (!server->m_owned_reported) {
            server->m_owned_reported = true;
            server->m_owned.set_value(true);
        }
    }

    static void on_lost(GDBusConnection*, gchar const*, gpointer self)
    {
        auto* server = static_cast<FakeNotificationServer*>(self);
        if (!server->m_owned_reported) {
            server->m_owned_reported = true;
            server->m_owned.set_value(false);
        }
    }

    static void on_call(GDBusConnection*, gchar const*, gchar const*, gchar const*, gchar const*, GVariant* parameters,
        GDBusMethodInvocation* invocation, gpointer self)
    {
        auto* server = static_cast<FakeNotificationServer*>(self);
        gchar const* app_name = nullptr;
        gchar const* summary = nullptr;
        gchar const* body = nullptr;
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app_name, nullptr, nullptr, &summary, &body, nullptr, nullptr,
            nullptr);
        {
            std::lock_guard lock(server->m_mutex);
            server->m_calls.push_back({ app_name, summary, body });
        }
        if (server->m_mode == Mode::Silent)
            server->m_unanswered.push_back(invocation);
        else
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
    }

    std::string m_address;
    Mode m_mode;
    std::promise<bool> m_owned;
    bool m_owned_reported { false };  // server thread only
    bool m_name_owned { false };
    std::thread m_thread;
    mutable std::mutex m_mutex;
    GMainLoop* m_loop { nullptr };                       // under m_mutex until the loop runs
    std::vector<NotifyCall> m_calls;                     // under m_mutex
    std::vector<GDBusMethodInvocation*> m_unanswered;    // server thread only
};

// One private session bus for the whole suite, without service activation, so nothing but the
// test's own server can answer for the notification service.
class DbusNotifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<::quorvel::testing::TempFolder>();
        fs::path const socket = *s_folder / "bus";
        fs::path const config = *s_folder / "bus.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << socket.string()
                              << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                                 "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>";
        s_bus = new TestDaemon;
        s_problem = s_bus->start({ "dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile" }, {}, socket);
        s_address = "unix:path=" + socket.string();
        s_bus_address = std::make_unique<::quorvel::testing::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", s_address);
        // GLib's shared session connection would end the process when this bus goes away.
        if (s_problem.empty()) {
            s_session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
            if (s_session)
                g_dbus_connection_set_exit_on_close(s_session, FALSE);
        }
    }

    static void TearDownTestSuite()
    {
        delete s_bus;
        if (s_session)
            g_object_unref(s_session);
        s_bus_address.reset();
        s_folder.reset();
    }

    void SetUp() override { ASSERT_EQ(s_problem, ""); }

    static inline std::unique_ptr<::quorvel::testing::TempFolder> s_folder;
    static inline std::unique_ptr<::quorvel::testing::ScopedEnv> s_bus_address;
    static inline TestDaemon* s_bus { nullptr };
    static inline std::string s_problem;
    static inline std::string s_address;
    static inline GDBusConnection* s_session { nullptr };
};

// Runs this thread's default main context (where the notifier's answers arrive) until `done`.
template<typename Predicate>
void run_until(Predicate done)
{
    // Not blocking: some conditions change on the server's thread, which does not wake this one.
    while (!done()) {
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Shows a notification and runs the main context until its outcome has arrived.
VoidResult show_and_wait(DbusNotifier& notifier, std::string const& title, std::string const& body)
{
    std::optional<VoidResult> outcome;
    notifier.show(title, body, [&outcome](VoidResult shown) { outcome = std::move(shown); });
    run_until([&] { return outcome.has_value(); });
    return *outcome;
}

TEST_F(DbusNotifierTest, SendsTheTitleAndBodyUnderTheAppName)
{
    struct Case {
        char const* name;
        std::string title;
        std::string summary;
    };
    std::vector<Case> const cases {
        { "markup and quotes as they are", "Call \"Zoë\" <b>now</b>", "Call \"Zoë\" <b>now</b>" },
        { "text that is not UTF-8 repaired", "bad \xff byte", "bad \xef\xbf\xbd byte" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNotificationServer const server(s_address, FakeNotificationServer::Mode::Answer);
        ASSERT_TRUE(server.owns_name());

        DbusNotifier notifier;
        auto const shown = show_and_wait(notifier, c.title, "Due Jan 05, 2026 14:30");

        ASSERT_TRUE(shown) << shown.error().message;
        auto const calls = server.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].app_name, "Quorvel");
        EXPECT_EQ(calls[0].summary, c.summary);
        EXPECT_EQ(calls[0].body, "Due Jan 05, 2026 14:30");
    }
}

TEST_F(DbusNotifierTest, FailsWhenNoServerOwnsTheName)
{
    DbusNotifier notifier;
    auto const shown = show_and_wait(notifier, "title", "body");

    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().message, "The name org.freedesktop.Notifications was not provided by any .service files");
}

TEST_F(DbusNotifierTest, GivesUpOnAServerThatNeverAnswers)
{
    FakeNotificationServer const server(s_address, FakeNotificationServer::Mode::Silent);
    ASSERT_TRUE(server.owns_name());

    DbusNotifier notifier;
    std::optional<VoidResult> outcome;
    notifier.show("title", "body", [&outcome](VoidResult shown) { outcome = std::move(shown); });

    // The caller is free at once: it goes on running its main context while the server holds the
    // call, and learns the outcome only when the notifier's own timeout ends the call.
    EXPECT_FALSE(outcome.has_value());
    run_until([&] { return outcome.has_value() || server.calls().size() == 1u; });
    EXPECT_FALSE(outcome.has_value());
    auto const started = std::chrono::steady_clock::now();
    run_until([&] { return outcome.has_value(); });
    auto const waited = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().message, "Timeout was reached");
    // Bounded by the notifier's own timeout, far below D-Bus's default of 25 s.
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(server.calls().size(), 1u);
}

}
}
