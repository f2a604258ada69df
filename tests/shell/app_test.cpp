/*
 * Drives the shell core through FakeApp, which keeps the window, the emitted events and the exit
 * code in memory. Most cases send a JSON message as the page would and compare the reply. invoke
 * returns what was answered before the call came back; replies from a worker arrive later through
 * the callback of handle_page_message, and only while the test itself turns the default main
 * context. Handlers and module fakes write into locals of the test, so a test can tell whether, in
 * which order and how often the app called them.
 */
#include "fake_app.hpp"

#include "shell/bridge.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quorvel::shell::testing {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The command handler of these tests: "echo" answers its arguments, "boom" throws, "broken"
// fails, anything else is unknown.
AppParts parts_with_handler(int* calls)
{
    AppParts parts;
    parts.command_handler = [calls](App&, std::string_view command, json const& args) -> CommandOutcome {
        // Counted before the command is looked at, so failing, throwing and unknown commands count
        // too, and a total of zero shows that the handler was not reached.
        ++*calls;
        if (command == "echo")
            return ordered_json(args);
        if (command == "boom")
            throw std::runtime_error("thrown text");
        if (command == "broken")
            return fail("failed to do it: because");
        // No outcome means the handler does not know the command; the app turns that into a "not
        // found" text naming it.
        return std::nullopt;
    };
    return parts;
}

// Folds no reply, a value and an error into one text, so a failed comparison prints what came
// instead. A value is wrapped, as in <value {"n":3}>, to keep it from passing for an error text.
std::string error_of(std::optional<Result<ordered_json>> const& reply)
{
    if (!reply)
        return "<no reply>";
    return reply->has_value() ? "<value " + (*reply)->dump() + ">" : reply->error().message;
}

TEST(AppRouting, AppCommandsGoToTheHandlerAndAnswerItsResultOrText)
{
    int calls = 0;
    FakeApp app(parts_with_handler(&calls));

    auto echoed = app.invoke("echo", { { "title", "x" } });
    // The outer optional is empty when no reply came, the inner result when the command failed;
    // both must hold before ** reaches the JSON value.
    ASSERT_TRUE(echoed && *echoed);
    EXPECT_EQ(**echoed, (ordered_json { { "title", "x" } }));

    EXPECT_EQ(error_of(app.invoke("broken")), "failed to do it: because");
    EXPECT_EQ(error_of(app.invoke("boom")), "thrown text");
    EXPECT_EQ(error_of(app.invoke("Echo")), "command Echo not found");
    // echo, broken, boom and Echo each reached the handler once. Names are matched with their
    // case, so Echo ran through to the unknown branch.
    EXPECT_EQ(calls, 4);
}

TEST(AppRouting, RefusesMessagesWithoutTheKeyOrFromAnotherPageBeforeLookingAtThem)
{
    int calls = 0;
    FakeApp app(parts_with_handler(&calls));
    std::string key = app.launch_key();
    std::string wrong = key;
    // Changes the last character whatever the key is: a final 0 becomes 1, anything else becomes
    // 0. Length and the first 63 characters still match, so a comparison that stops early would
    // let it through.
    wrong.back() = wrong.back() == '0' ? '1' : '0';

    struct Case {
        char const* name;
        json message;
        std::string uri;
    };
    // Each row spoils one thing and keeps the rest valid: the first three the key, the next three
    // the page address, the last the message's shape, an array that does hold the right key.
    Case const cases[] = {
        { "no key", { { "cmd", "echo" } }, "quorvel-app://localhost/" },
        { "wrong key", { { "key", wrong }, { "cmd", "echo" } }, "quorvel-app://localhost/" },
        { "key prefix", { { "key", key.substr(0, 32) }, { "cmd", "echo" } }, "quorvel-app://localhost/" },
        { "foreign page", { { "key", key }, { "cmd", "echo" } }, "https://example.org/" },
        { "dev server", { { "key", key }, { "cmd", "echo" } }, "http://localhost:1420/" },
        { "no page yet", { { "key", key }, { "cmd", "echo" } }, "" },
        { "not an object", json::array({ key, "echo" }), "quorvel-app://localhost/" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(app.send(c.message, c.uri)), BRIDGE_REFUSAL);
    }
    EXPECT_EQ(calls, 0);
}

TEST(AppRouting, MessageWithoutJsonFormIsRefused)
{
    FakeApp app;
    std::optional<Result<ordered_json>> reply;
    // The empty optional stands for a message that has no JSON text. The reply is read right after
    // the call, so the refusal has to come before handle_page_message returns.
    app.handle_page_message(std::nullopt, PageCaller { "main", "quorvel-app://localhost/" },
                            [&reply](EncodedReply answer) { reply = FakeApp::decoded(answer); });
    EXPECT_EQ(error_of(reply), BRIDGE_REFUSAL);
}

TEST(AppRouting, ModuleCommandsAreCheckedAgainstThePermissionSetFirst)
{
    FakeApp app;
    int closes = 0;
    // The command is registered although test_context forbids it, so the refusal below can come
    // from the permission check alone and not from a missing handler.
    ASSERT_TRUE(app.register_command("plugin:window|close", { [&closes](ModuleCall const&) -> Result<ordered_json> {
                                                                 ++closes;
                                                                 return ordered_json(nullptr);
                                                             } }));
    EXPECT_EQ(error_of(app.invoke("plugin:window|close")), "plugin:window|close not allowed");
    EXPECT_EQ(closes, 0);
    // The permission check lets this name pass, but no module registered it, hence the other error
    // text.
    EXPECT_EQ(error_of(app.invoke("plugin:store|load")), "plugin:store|load not found");
}

TEST(AppRouting, ModuleHandlerSeesTheCallerAndItsErrorsAndExceptionsBecomeText)
{
    FakeApp app;
    ModuleCall seen;
    ASSERT_TRUE(app.register_command("plugin:test|look", { [&seen](ModuleCall const& call) -> Result<ordered_json> {
                                                              seen = call;
                                                              return ordered_json("looked");
                                                          } }));
    ASSERT_TRUE(app.register_command("plugin:test|throw", { [](ModuleCall const&) -> Result<ordered_json> {
                                                               throw std::runtime_error("module threw");
                                                           } }));
    auto looked = app.invoke("plugin:test|look", { { "path", "a.json" } });
    ASSERT_TRUE(looked && *looked);
    EXPECT_EQ(**looked, "looked");
    EXPECT_EQ(seen.command, "plugin:test|look");
    EXPECT_EQ(seen.args, (json { { "path", "a.json" } }));
    EXPECT_EQ(seen.window_label, "main");
    EXPECT_EQ(seen.origin, "quorvel-app://localhost");
    EXPECT_EQ(error_of(app.invoke("plugin:test|throw")), "module threw");
}

TEST(AppRouting, WorkerCommandsAnswerOnTheMainLoopInArrivalOrder)
{
    FakeApp app;
    std::vector<int> order;
    ASSERT_TRUE(app.register_command("plugin:test|slow",
                                     { [&order](ModuleCall const& call) -> Result<ordered_json> {
                                          order.push_back(call.args.at("n").get<int>());
                                          return ordered_json(call.args.at("n"));
                                      },
                                       Execution::Worker }));
    std::vector<int> answers;
    for (int n = 0; n < 5; ++n) {
        // Sent without invoke, which would return before a worker's reply exists. A good reply is
        // a JSON number, so the text 3 is recorded as 3; a failed one is recorded as -1 and spoils
        // the comparison.
        std::string text = json { { "key", app.launch_key() }, { "cmd", "plugin:test|slow" }, { "args", { { "n", n } } } }.dump();
        app.handle_page_message(std::string_view(text), PageCaller { "main", "quorvel-app://localhost/" },
                                [&answers](EncodedReply reply) { answers.push_back(reply.ok ? std::stoi(reply.text) : -1); });
    }
    EXPECT_TRUE(answers.empty()); // nothing answers before the main loop runs
    // Bounds the wait so that a lost reply fails the test instead of hanging it. FALSE keeps each
    // iteration from blocking, which lets the loop look at the clock again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (answers.size() < 5 && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    // answers shows the order in which replies were delivered, order the order in which the
    // handler ran; both have to match the order of sending.
    EXPECT_EQ(answers, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

// A store of numbers behind the command worker: "write" waits for the gate, keeps its number,
// emits "written" and answers the number; "count" answers how many are kept; "boom" throws on the
// worker; "echo" answers at once on the main thread.
class WorkerStore {
public:
    // The handler keeps a pointer to this store and the queued answers use it on the worker, so
    // the store must outlive the app. The tests declare it first for that reason.
    AppParts parts()
    {
        AppParts parts;
        parts.command_handler = [this](App& app, std::string_view command, json const& args) -> CommandOutcome {
            if (command == "echo")
                return ordered_json(args);
            if (command == "write") {
                // The number is taken out of args here, on the calling thread, and copied into the
                // closure, because args is a reference and the closure may run after this handler
                // has returned.
                return WorkerAnswer { [this, &app, n = args.at("n").get<int>()]() -> Result<JsonText> {
                    // Once the gate is open, every later write passes at once. The limit keeps a
                    // test that does not open it from blocking the worker forever; when it runs
                    // out, the write simply goes on.
                    m_gate.wait_for(std::chrono::seconds(10));
                    {
                        // The lock covers the append alone and is released before emit, so no code
                        // of the app runs while it is held.
                        std::lock_guard lock(m_lock);
                        m_kept.push_back(n);
                    }
                    (void)app.emit("written", ordered_json(n));
                    // Returned after the emit, so the event is on its way before the reply. The
                    // test of the call order relies on this.
                    return to_json_text(n);
                } };
            }
            if (command == "count") {
                // Counting on the worker rather than at once puts it behind the writes sent
                // earlier, so the number it answers reveals the order of execution.
                return WorkerAnswer { [this]() -> Result<JsonText> {
                    std::lock_guard lock(m_lock);
                    return to_json_text(m_kept.size());
                } };
            }
            if (command == "boom")
                return WorkerAnswer { []() -> Result<JsonText> { throw std::runtime_error("thrown on the worker"); } };
            return std::nullopt;
        };
        return parts;
    }

    // May be called once per store: a promise accepts a single value and throws on a second.
    void open_gate() { m_opener.set_value(); }
    std::vector<int> kept()
    {
        std::lock_guard lock(m_lock);
        return m_kept;
    }

private:
    std::promise<void> m_opener;
    // Built from the promise above, which therefore has to stay declared before it, as members are
    // initialised in order of declaration.
    std::shared_future<void> m_gate { m_opener.get_future().share() };
    std::mutex m_lock;
    std::vector<int> m_kept; // guarded by m_lock
};

// Sends `command` as the page and records its reply, with the number of events the page had
// received by then, in `page`.
void call(FakeApp& app, std::vector<std::string>& page, std::string const& command, json args = json::object())
{
    // Returns without waiting for the answer. The callback holds page and app by reference, so
    // both must live until the reply has been delivered.
    std::string text = json { { "key", app.launch_key() }, { "cmd", command }, { "args", std::move(args) } }.dump();
    app.handle_page_message(std::string_view(text), PageCaller { "main", "quorvel-app://localhost/" },
                            [&page, &app, command](EncodedReply reply) {
                                // The events are counted when the reply arrives, not when the
                                // command is sent. Errors are recorded like values, since reply.ok
                                // is not looked at.
                                page.push_back(command + " " + reply.text + " after " + std::to_string(app.emitted.size())
                                               + " events");
                            });
}

// Callbacks run on the calling thread, inside the iterations. When the time runs out it returns
// without a sign, so callers check the result afterwards.
void run_main_loop_until(std::function<bool()> done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
}

TEST(AppRouting, WorkerAnswersReplyInCallOrderAfterTheirEventsWhileTheMainThreadAnswersAtOnce)
{
    WorkerStore store;
    FakeApp app(store.parts());
    std::vector<std::string> page;
    call(app, page, "write", { { "n", 1 } });
    call(app, page, "count");
    call(app, page, "boom");
    call(app, page, "write", { { "n", 2 } });
    call(app, page, "count");
    // The worker waits at the gate with every call queued behind the first, yet a command of the
    // main thread answers at once.
    call(app, page, "echo", { { "n", 3 } });
    EXPECT_EQ(page, (std::vector<std::string> { R"(echo {"n":3} after 0 events)" }));

    store.open_gate();
    run_main_loop_until([&] { return page.size() == 6; });
    // The first write keeps one number and emits one event, so the count behind it answers 1 after
    // 1 event. The worker may have finished the second write by then; its event must still not
    // overtake the replies queued ahead of it.
    EXPECT_EQ(page, (std::vector<std::string> {
                        R"(echo {"n":3} after 0 events)",
                        "write 1 after 1 events",
                        "count 1 after 1 events",
                        "boom thrown on the worker after 1 events",
                        "write 2 after 2 events",
                        "count 2 after 2 events",
                    }));
    EXPECT_EQ(app.emitted, (std::vector<std::pair<std::string, std::string>> { { "written", "1" }, { "written", "2" } }));
}

TEST(AppLifecycle, ShutDownLetsTheCallsInFlightFinishAndRefusesLaterOnes)
{
    WorkerStore store;
    FakeApp app(store.parts());
    std::vector<std::string> page;
    call(app, page, "write", { { "n", 1 } });
    call(app, page, "write", { { "n", 2 } });
    // The first write is in flight (held at the gate) when the application shuts down.
    std::thread opener([&store] {
        // finish blocks until the worker is done, so the gate has to be opened from another
        // thread. The pause gives finish time to begin while the first write is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        store.open_gate();
    });
    app.finish();
    opener.join();
    // The second write was still queued behind the first when the shutdown began, and it was
    // carried out as well.
    EXPECT_EQ(store.kept(), (std::vector<int> { 1, 2 }));

    call(app, page, "write", { { "n", 3 } });
    // The refusal is answered at once. The replies and events of the first two writes need the
    // main loop, which has not run yet, so they are absent and the event count is 0.
    EXPECT_EQ(page, (std::vector<std::string> { "write the application is shutting down after 0 events" }));
    EXPECT_EQ(store.kept(), (std::vector<int> { 1, 2 }));
    // The real loop never runs again after shutting down; this one does, so that nothing queued
    // for it outlives the test.
    run_main_loop_until([&] { return !g_main_context_pending(nullptr); });
}

TEST(AppModules, CommandNamesMustBeModuleCommandsAndUnique)
{
    FakeApp app;
    auto handler = [](ModuleCall const&) -> Result<ordered_json> { return ordered_json(nullptr); };
    // The names lack, in turn, the prefix, the module, the command and the separator; then comes
    // one separator too many and a plain application command.
    for (char const* bad : { "store|load", "plugin:|load", "plugin:store|", "plugin:store", "plugin:a|b|c", "get_tasks" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(app.register_command(bad, { handler }));
    }
    EXPECT_TRUE(app.register_command("plugin:store|load", { handler }));
    EXPECT_FALSE(app.register_command("plugin:store|load", { handler }));
    EXPECT_FALSE(app.register_command("plugin:event|listen", { handler })); // the shell's own
    // A well-formed, unused name is still refused when no handler comes with it.
    EXPECT_FALSE(app.register_command("plugin:test|none", {}));
}

TEST(AppEvents, ListenValidatesTheSubscriptionAndEmitSendsCompactJson)
{
    FakeApp app;
    auto subscribed = app.invoke("plugin:event|listen", { { "event", "reminder-triggered" }, { "handler", 7 } });
    ASSERT_TRUE(subscribed && *subscribed);
    // The handler id the page sent comes back as the id of the subscription, the value that
    // unlisten takes as eventId.
    EXPECT_EQ(**subscribed, 7);
    EXPECT_EQ(error_of(app.invoke("plugin:event|listen", { { "event", "bad name" }, { "handler", 1 } })),
              "invalid event name");
    EXPECT_EQ(error_of(app.invoke("plugin:event|listen", { { "event", "x" }, { "handler", "1" } })),
              "invalid event handler id");
    // Answers success although nothing was subscribed to x.
    EXPECT_TRUE(app.invoke("plugin:event|unlisten", { { "event", "x" }, { "eventId", 7 } }).value());

    // The byte ff is not valid UTF-8, on which a strict JSON dump throws; it has to arrive as the
    // replacement character, ef bf bd. The script tag stays as it is.
    app.emit("reminder-triggered", ordered_json { { "body", "Due \xff" }, { "taskId", "t1" }, { "title", "</script>" } });
    // An invalid name is dropped without an error, so one event is left in the list.
    app.emit("bad name", ordered_json(nullptr));
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].first, "reminder-triggered");
    EXPECT_EQ(app.emitted[0].second, "{\"body\":\"Due \xef\xbf\xbd\",\"taskId\":\"t1\",\"title\":\"</script>\"}");
}

TEST(AppWindow, DragRegionCommandsActOnTheCallingWindow)
{
    FakeApp app;
    EXPECT_TRUE(app.invoke("plugin:window|internal_toggle_maximize").value());
    EXPECT_TRUE(app.window.maximized);
    EXPECT_TRUE(app.invoke("plugin:window|internal_toggle_maximize").value());
    EXPECT_FALSE(app.window.maximized);
    EXPECT_TRUE(app.invoke("plugin:window|start_dragging").value());
    EXPECT_TRUE(app.window.dragging);

    // The permission check passes as before, since the context is the same; what fails is the
    // look-up of the window, which gives null here.
    FakeApp windowless({}, test_context(), /*with_window=*/false);
    EXPECT_EQ(error_of(windowless.invoke("plugin:window|start_dragging")), "window not found");
}

TEST(AppLifecycle, RestartEndsTheLoopWithTheRestartCode)
{
    FakeApp app;
    app.exit(0);
    EXPECT_EQ(app.exit_code, 0);
    EXPECT_FALSE(app.restarting());
    // Replaces the code 0 recorded above: a restart is told from a plain exit both by its code and
    // by the flag.
    app.request_restart();
    EXPECT_EQ(app.exit_code, RESTART_EXIT_CODE);
    EXPECT_TRUE(app.restarting());
}

// Writes its start and exit into a log shared by all modules of a test, which must outlive the
// app. The start is logged before it may fail, so a failed attempt shows up too.
class RecordingModule final : public Module {
public:
    RecordingModule(std::string name, std::vector<std::string>& log, bool fails = false)
        : m_name(std::move(name))
        , m_log(log)
        , m_fails(fails)
    {
    }
    std::string_view name() const override { return m_name; }
    VoidResult initialise(App&) override
    {
        m_log.push_back("init " + m_name);
        if (m_fails)
            return fail("cannot start");
        return {};
    }
    std::string_view page_script() const override { return "/* script of the module */"; }
    void on_exit(App&) override { m_log.push_back("exit " + m_name); }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_fails;
};

TEST(AppLifecycle, ModulesStartInOrderAndFinishInReverseLeavingOutFailures)
{
    std::vector<std::string> log;
    AppParts parts;
    parts.modules.push_back(std::make_unique<RecordingModule>("first", log));
    parts.modules.push_back(std::make_unique<RecordingModule>("broken", log, true));
    parts.modules.push_back(std::make_unique<RecordingModule>("second", log));
    // The constructor starts the modules handed over in parts, so their init lines are logged
    // here, ahead of those of the modules added below.
    FakeApp app(std::move(parts));
    EXPECT_TRUE(app.add_module(std::make_unique<RecordingModule>("late", log)));
    EXPECT_FALSE(app.add_module(std::make_unique<RecordingModule>("late-broken", log, true)));
    app.finish();
    // A second shutdown must not run the exit hooks again; the log below holds one exit line for
    // each module that started.
    app.finish();
    EXPECT_EQ(log, (std::vector<std::string> { "init first", "init broken", "init second", "init late",
                                               "init late-broken", "exit late", "exit second", "exit first" }));
    std::string script = app.script("main");
    std::size_t scripts = 0;
    for (auto at = script.find("/* script of the module */"); at != std::string::npos;
         at = script.find("/* script of the module */", at + 1))
        ++scripts;
    EXPECT_EQ(scripts, 3u); // first, second, late
}

}
}
