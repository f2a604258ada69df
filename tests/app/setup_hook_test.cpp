#include "app/setup_hook.hpp"

#include "../shell/fake_app.hpp"

#include <gtest/gtest.h>

namespace quorvel::app {
namespace {

using shell::testing::FakeApp;
using shell::testing::test_context;

TEST(UpdaterSwitch, OnlyOneOrTrueInAnyCaseSwitchesItOff)
{
    struct Case {
        std::optional<std::string_view> value;
        bool off;
    };
    Case const cases[] = {
        { "1", true },     { "true", true },   { "TRUE", true },    { "tRuE", true },
        { std::nullopt, false }, { "", false }, { "0", false },     { "yes", false },
        { "true ", false }, { " true", false }, { "1 ", false },    { "truee", false },
        { "t\xc3\xbcre", false }, { "\xff\xfe", false }, { "11", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value ? std::string(*c.value) : "<unset>");
        EXPECT_EQ(updater_switched_off(c.value), c.off);
    }
}

TEST(SetupHook, PinsTheMainWindowAndReportsThatVibrancyIsNotAvailable)
{
    FakeApp app;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(setup_hook(app));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.window.on_top);
    EXPECT_EQ(printed, "[window] failed to apply vibrancy: not supported on this platform\n");
}

TEST(SetupHook, PrintsAFailedPinAndGoesOn)
{
    FakeApp app;
    app.window.pin_failure = "window manager refused";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(setup_hook(app));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "[window] failed to enable always-on-top by default: window manager refused\n"
              "[window] failed to apply vibrancy: not supported on this platform\n");
}

TEST(SetupHook, WithoutAMainWindowSucceedsWithoutTouchingAnyWindow)
{
    FakeApp app({}, test_context(), /*with_window=*/false);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(setup_hook(app));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(app.window.on_top);
}

}
}
