/*
 * Runs window commands through WindowModule against fake windows and checks both the reply text
 * and what the fake windows were asked to do. The fixture initialises the module with the fake app
 * before each test, and its helper turns a short command name into a full call from a chosen
 * window. The tables change the fakes first, send the call and then compare the reply, so state
 * left in a fake carries over between rows of one test. Monitors come from a fixed two-screen
 * layout, which the last test also hands straight to monitor_for.
 */
#include "module_fixture.hpp"

#include "shell/modules/window_module.hpp"

namespace quorvel::shell::modules::testing {
namespace {

// The work area starts 32 pixels below the top and is 32 pixels shorter, so a 1440-pixel-high
// screen gets a work area of 1408 at y 32. The listing test relies on these numbers.
Monitor screen(std::string name, int x, int y, int width, int height, double scale = 1.0)
{
    Monitor monitor;
    monitor.name = std::move(name);
    monitor.position = { x, y };
    monitor.size = { width, height };
    monitor.work_area_position = { x, y + 32 };
    monitor.work_area_size = { width, height - 32 };
    monitor.scale_factor = scale;
    return monitor;
}

// Two screens side by side: a 2560 × 1440 one at scale 2 on the left, 1920 × 1080 on the right.
std::vector<Monitor> two_screens()
{
    return { screen("Left", 0, 0, 2560, 1440, 2.0), screen("Right", 2560, 0, 1920, 1080) };
}

// The module is declared after the app it is initialised with, so it is destroyed first and does
// not outlive it.
class WindowModuleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module.initialise(app)); }
    // The caller is the label of the window that sends the command. It matters when the arguments
    // carry no label, because the module then answers for the caller.
    std::string run(std::string_view command, nlohmann::json args, std::string caller = "main")
    {
        return call(module, std::string("plugin:window|") + std::string(command), std::move(args), std::move(caller));
    }

    TempFolder folder;
    FakeApp app;
    WindowModule module { two_screens };
};

// The two windows hold different values, so a reply taken from the wrong one shows up. A label
// wins over the caller: main asks for picker and gets 300 × 200. Without a label the caller's own
// window answers.
TEST_F(WindowModuleTest, AnswersTheQueriesOfTheLabelledWindowInPhysicalPixels)
{
    app.picker_window_fake.inner = { 300, 200 };
    app.picker_window_fake.maximized = true;
    struct Case {
        char const* command;
        nlohmann::json args;
        std::string caller;
        char const* reply;
    };
    // A label that is present but not a string is refused, not treated as missing, and an unknown
    // label is named in the error.
    Case const cases[] = {
        { "inner_size", { { "label", "main" } }, "main", R"({"width":800,"height":1200})" },
        { "inner_size", { { "label", "picker" } }, "main", R"({"width":300,"height":200})" },
        { "inner_size", nlohmann::json::object(), "picker", R"({"width":300,"height":200})" },
        { "outer_position", { { "label", "main" } }, "main", R"({"x":100,"y":50})" },
        { "outer_size", { { "label", "main" } }, "main", R"({"width":800,"height":1200})" },
        { "scale_factor", { { "label", "main" } }, "main", "2.0" },
        { "is_maximized", { { "label", "main" } }, "main", "false" },
        { "is_maximized", { { "label", "picker" } }, "main", "true" },
        { "is_minimized", { { "label", "main" } }, "main", "false" },
        { "is_always_on_top", { { "label", "main" } }, "main", "false" },
        { "inner_size", { { "label", "settings" } }, "main", "error: window not found: settings" },
        { "inner_size", { { "label", 1 } }, "main", "error: invalid argument `label`: expected a string" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump() + " from " + c.caller);
        EXPECT_EQ(run(c.command, c.args, c.caller), c.reply);
    }
}

// Sizes must be numbers above zero and text is not converted, so "520" is refused. Positions may
// be negative, as -1920 is for a screen to the left of the origin. The fraction in 680.5 reaches
// the window unrounded.
TEST_F(WindowModuleTest, HandsChangesToTheLabelledWindowInLogicalPixels)
{
    struct Case {
        char const* command;
        nlohmann::json value; // null: no value sent
        char const* reply;
        char const* asked; // what the window was asked, "" for nothing
    };
    Case const cases[] = {
        { "set_size", { { "width", 520 }, { "height", 680.5 } }, "null", "set_size 520.0x680.5" },
        { "set_position", { { "x", -1920 }, { "y", 0 } }, "null", "set_position -1920.0,0.0" },
        { "maximize", nullptr, "null", "maximize" },
        { "unmaximize", nullptr, "null", "unmaximize" },
        { "unminimize", nullptr, "null", "unminimize" },
        { "show", nullptr, "null", "show" },
        { "set_focus", nullptr, "null", "focus 0" },
        { "set_size", { { "width", 0 }, { "height", 680 } }, "error: invalid argument `value`: expected {width, height} with positive numbers", "" },
        { "set_size", { { "width", "520" }, { "height", 680 } }, "error: invalid argument `value`: expected {width, height} with positive numbers", "" },
        { "set_size", nullptr, "error: invalid argument `value`: expected {width, height} with positive numbers", "" },
        { "set_position", { { "x", 10 } }, "error: invalid argument `value`: expected {x, y} with numbers", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.value.dump());
        // The fake keeps its record between rows, so it is emptied to leave just this row's call.
        app.picker_window_fake.calls.clear();
        nlohmann::json args = { { "label", "picker" } };
        // A null row leaves the key out altogether, which tests a missing value and not an
        // explicit JSON null.
        if (!c.value.is_null())
            args["value"] = c.value;
        EXPECT_EQ(run(c.command, args), c.reply);
        std::vector<std::string> expected;
        // A refused command must leave the record empty: the arguments are checked before the
        // window is touched.
        if (*c.asked != '\0')
            expected.emplace_back(c.asked);
        EXPECT_EQ(app.picker_window_fake.calls, expected);
        // The main window is the caller here and its record is never cleared, so one misdirected
        // change fails this row and the later ones.
        EXPECT_TRUE(app.main_window_fake.calls.empty());
    }
}

TEST_F(WindowModuleTest, ListsTheMonitorsAndFindsTheWindowsOwn)
{
    // The ordered JSON type keeps the keys as they were sent, so the dump below also pins their
    // order.
    auto listed = nlohmann::ordered_json::parse(run("available_monitors", { { "label", "main" } }));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].dump(), R"({"name":"Left","position":{"x":0,"y":0},"size":{"width":2560,"height":1440},)"
                                R"("workArea":{"position":{"x":0,"y":32},"size":{"width":2560,"height":1408}},"scaleFactor":2.0})");

    // Mostly on the right screen although its corner is on the left one.
    app.main_window_fake.position = { 2400, 100 };
    // From x 2400 the window reaches 3200: 160 pixels lie on the left screen, which ends at 2560,
    // and 640 on the right one.
    app.main_window_fake.outer = { 800, 600 };
    EXPECT_EQ(nlohmann::json::parse(run("current_monitor", { { "label", "main" } }))["name"], "Right");
}

// Overlap decides first and distance only when no screen shows any of the window. At x 2000 an
// 800-wide window has 560 pixels on the left and 240 on the right. The window at 3000, 1200
// touches neither: it is 120 pixels below the right screen but 440 to the right of the left one,
// so the right is nearer.
TEST(MonitorFor, PicksTheScreenShowingMostOfTheWindowElseTheNearest)
{
    struct Case {
        char const* what;
        PhysicalPosition position;
        PhysicalSize size;
        char const* expected; // monitor name, "" for none
    };
    Case const cases[] = {
        { "inside the left screen", { 100, 100 }, { 800, 600 }, "Left" },
        { "inside the right screen", { 3000, 100 }, { 800, 600 }, "Right" },
        { "straddling, more on the left", { 2000, 0 }, { 800, 600 }, "Left" },
        { "straddling, more on the right", { 2400, 0 }, { 800, 600 }, "Right" },
        { "below the right screen, where no screen is", { 3000, 1200 }, { 800, 600 }, "Right" },
        { "far off to the left", { -5000, 200 }, { 800, 600 }, "Left" },
    };
    auto const monitors = two_screens();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto found = monitor_for(monitors, c.position, c.size);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, c.expected);
    }
    // With no monitors there is no nearest one either, so the result is empty and callers must
    // test it before use.
    EXPECT_FALSE(monitor_for({}, { 0, 0 }, { 100, 100 }));
}

}
}
