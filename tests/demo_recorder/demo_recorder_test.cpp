// The recorder against a fake ffmpeg: a small shell script first (and alone) on PATH that notes
// its arguments and then behaves like a recording ffmpeg, a failing one or a stubborn one.
#include "demo_recorder/demo_recorder.hpp"
#include "test_home.hpp"

#include "support/fake_window.hpp"
#include "support/scoped_env.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace quorvel::demo_recorder {
namespace {

using testing::TestHome;

// Script bodies; each runs after the arguments have been noted. "$last" is the output path.
constexpr char const* RECORDS = "printf 'video' > \"$last\"\ntrap 'exit 255' INT\nwhile :; do /bin/sleep 0.05; done\n";
// The trap sets the exit status to 255 when the interrupt arrives. A shell runs a trap only after
// its foreground command has ended, so the short sleep keeps the reaction quick; /bin/sleep needs
// its full path because PATH holds only the fake's folder.
constexpr char const* WRITES_NOTHING = "trap 'exit 255' INT\nwhile :; do /bin/sleep 0.05; done\n";
constexpr char const* WRITES_EMPTY_FILE = ": > \"$last\"\ntrap 'exit 255' INT\nwhile :; do /bin/sleep 0.05; done\n";
constexpr char const* EXITS_AT_ONCE = "exit 3\n";
constexpr char const* IGNORES_INTERRUPT = "printf 'video' > \"$last\"\ntrap '' INT\nwhile :; do /bin/sleep 0.05; done\n";

using quorvel::testing::ScopedEnv;

// Fixture whose members prepare the environment before each test body: the folder for the fake,
// then PATH, the capture device and DISPLAY. The recorder's state outlives a fixture, which is why
// the destructor stops what is still running.
class DemoRecorderTest : public ::testing::Test {
protected:
    DemoRecorderTest()
        : m_bin(TestHome::root() / ::testing::UnitTest::GetInstance()->current_test_info()->name())
    {
        std::filesystem::create_directories(m_bin);
        // Also clears away the plain file that one test puts in the place of the output folder,
        // which would make each later start fail.
        std::filesystem::remove_all(TestHome::videos());
    }

    // The destructor body runs before the members are destroyed, so PATH still points at the fake
    // while the recording is stopped. With nothing running the stop returns an error, which is
    // ignored.
    ~DemoRecorderTest() override
    {
        // Never leave a recording running into the next test.
        (void)stop_demo_recording_command();
        std::filesystem::remove_all(m_bin);
    }

    // Arguments are written one per line, replacing those of an earlier run. The empty loop over
    // the positional parameters leaves the final one in last, so the body can write to the output
    // path.
    void install_ffmpeg(char const* body)
    {
        auto script = m_bin / "ffmpeg";
        // The temporary stream is closed at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << arguments_file().string()
                              << "'\nfor last; do :; done\n"
                              << body;
        chmod(script.c_str(), 0755);
    }

    std::filesystem::path arguments_file() const { return m_bin / "arguments"; }

    // The arguments the fake was started with, or nullopt when it never ran.
    std::optional<std::vector<std::string>> recorded_arguments() const
    {
        // The redirection in the script creates this file before the body runs, so its absence
        // shows that the fake was not started.
        std::ifstream file(arguments_file());
        if (!file)
            return std::nullopt;
        std::vector<std::string> arguments;
        for (std::string line; std::getline(file, line);)
            arguments.push_back(line);
        return arguments;
    }

    // The whole vector is compared, order included, because ffmpeg applies options to the next
    // file named: those before -i describe the input, those after it the output.
    static std::vector<std::string> expected_arguments(std::string const& device, std::string const& filter,
                                                       std::string const& output)
    {
        return { "-y", "-f", "x11grab", "-framerate", "60", "-i", device, "-vf", filter, "-r", "60", "-c:v", "libx264",
            "-preset", "veryfast", "-crf", "18", output };
    }

    // Must stay declared before m_path, whose initialiser reads it; members are initialised in
    // this order.
    std::filesystem::path m_bin;
    ScopedEnv m_path { "PATH", m_bin.string() };
    ScopedEnv m_device { "QUORVEL_DEMO_CAPTURE_DEVICE", std::nullopt };
    ScopedEnv m_display { "DISPLAY", ":77" };
    // The recorded window: its frame partly off the left edge of a full-HD screen.
    quorvel::testing::FakeWindow m_window = quorvel::testing::FakeWindow::framed({ -20, 10 }, { 401, 300 }, { 1920, 1080 });
};

TEST_F(DemoRecorderTest, RecordsTheWindowIntoTheVideosFolderUntilStopped)
{
    install_ffmpeg(RECORDS);
    auto started = start_demo_recording_command(&m_window, "Launch Demo!");
    ASSERT_TRUE(started) << started.error().message;

    auto folder = (TestHome::videos() / "Quorvel Demos").string();
    // The label is reduced to launch-demo; date and time are matched by digit count alone, as the
    // clock is not fixed.
    EXPECT_TRUE(std::regex_match(*started, std::regex(folder + R"(/Quorvel-launch-demo-\d{8}-\d{6}\.mp4)"))) << *started;
    EXPECT_EQ(recorded_arguments(), expected_arguments(":77", "crop=400:300:0:10,format=yuv420p", *started));

    // The refused start leaves the first recording as it was: the stop below still returns its
    // path.
    auto second = start_demo_recording_command(&m_window, "other");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "Recording already in progress.");

    auto stopped = stop_demo_recording_command();
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_EQ(*stopped, *started);
    EXPECT_EQ(std::filesystem::file_size(*stopped), 5u);

    auto again = stop_demo_recording_command();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "No recording in progress.");
}

TEST_F(DemoRecorderTest, DeviceAndCropFollowTheEnvironmentAndTheWindow)
{
    struct Case {
        char const* name;
        std::optional<std::string> device_variable;
        std::optional<std::string> display;
        bool position_fails;
        bool screen_fails;
        bool has_window;
        std::string input;
        std::string filter;
    };
    // A set device variable is used as it stands, even when empty; DISPLAY counts only when it is
    // unset. If the window, its position or the screen size is missing, the crop is left out and
    // the whole input is filmed. Width 401 becomes 400 and x = -20 becomes 0.
    std::vector<Case> const cases {
        { "device variable wins", "2", ":77", false, false, true, "2", "crop=400:300:0:10,format=yuv420p" },
        { "device variable verbatim", " :1.0+10,10 ", std::nullopt, false, false, true, " :1.0+10,10 ",
            "crop=400:300:0:10,format=yuv420p" },
        { "empty device variable", "", ":77", false, false, true, "", "crop=400:300:0:10,format=yuv420p" },
        { "display", std::nullopt, ":5.0", false, false, true, ":5.0", "crop=400:300:0:10,format=yuv420p" },
        { "position unknown", std::nullopt, ":77", true, false, true, ":77", "format=yuv420p" },
        { "screen unknown", std::nullopt, ":77", false, true, true, ":77", "format=yuv420p" },
        { "no window", std::nullopt, ":77", false, false, false, ":77", "format=yuv420p" },
    };
    install_ffmpeg(RECORDS);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv device("QUORVEL_DEMO_CAPTURE_DEVICE", c.device_variable);
        ScopedEnv display("DISPLAY", c.display);
        // The window is shared by the rounds, so a failure set by an earlier case has to go.
        m_window.failures.clear();
        if (c.position_fails)
            m_window.failures["outer_position"] = "window gone";
        if (c.screen_fails)
            m_window.failures["screen_size"] = "no screen";

        auto started = start_demo_recording_command(c.has_window ? &m_window : nullptr, std::nullopt);
        ASSERT_TRUE(started) << started.error().message;
        EXPECT_EQ(recorded_arguments(), expected_arguments(c.input, c.filter, *started));
        EXPECT_TRUE(stop_demo_recording_command());
    }
}

TEST_F(DemoRecorderTest, FailedStartsLeaveTheRecorderIdle)
{
    struct Case {
        char const* name;
        std::optional<char const*> ffmpeg; // nullopt: none on PATH
        std::optional<std::string> display;
        std::string error;
        bool ffmpeg_ran;
    };
    // Unlike the device variable, an empty DISPLAY counts as none. The device is looked up before
    // ffmpeg is launched, so the first two cases leave no arguments behind.
    std::vector<Case> const cases {
        { "no display", RECORDS, std::nullopt, "Could not find a “Capture screen” device for ffmpeg (avfoundation).",
            false },
        { "empty display", RECORDS, "", "Could not find a “Capture screen” device for ffmpeg (avfoundation).", false },
        { "ffmpeg missing", std::nullopt, ":77",
            "Failed to start ffmpeg (is it installed and on PATH?): No such file or directory", false },
        { "ffmpeg ends at once", EXITS_AT_ONCE, ":77",
            "Failed to start ffmpeg (is it installed and on PATH?): ffmpeg exited with status 3", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_bin / "ffmpeg");
        // A leftover file would look like a run of ffmpeg in the cases that expect none.
        std::filesystem::remove(arguments_file());
        if (c.ffmpeg)
            install_ffmpeg(*c.ffmpeg);
        ScopedEnv display("DISPLAY", c.display);

        auto started = start_demo_recording_command(&m_window, "x");
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().message, c.error);
        EXPECT_EQ(recorded_arguments().has_value(), c.ffmpeg_ran);

        auto stopped = stop_demo_recording_command();
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().message, "No recording in progress.");
    }
}

// A missing file and one of zero bytes give the same error. The second stop shows that the failed
// one has already given up the recording.
TEST_F(DemoRecorderTest, StopWithoutAVideoFileFailsAndEndsTheRecording)
{
    for (char const* body : { WRITES_NOTHING, WRITES_EMPTY_FILE }) {
        SCOPED_TRACE(body);
        install_ffmpeg(body);
        ASSERT_TRUE(start_demo_recording_command(&m_window, "x"));

        auto stopped = stop_demo_recording_command();
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().message, "Recording failed: ffmpeg wrote no video.");
        EXPECT_EQ(stop_demo_recording_command().error().message, "No recording in progress.");
    }
}

TEST_F(DemoRecorderTest, FolderThatCannotBeCreatedStopsTheStartBeforeFfmpeg)
{
    install_ffmpeg(RECORDS);
    std::filesystem::create_directories(TestHome::videos());
    std::ofstream(TestHome::videos() / "Quorvel Demos") << "a file in the way";

    auto started = start_demo_recording_command(&m_window, "x");
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().message.starts_with("Failed to create output folder: ")) << started.error().message;
    EXPECT_FALSE(recorded_arguments());
}

// The fake writes its bytes before it starts to ignore the signal, so there is a video to return;
// having to be killed does not turn the result into an error.
TEST_F(DemoRecorderTest, FfmpegIgnoringTheInterruptIsKilledAndTheFileStillReturned)
{
    install_ffmpeg(IGNORES_INTERRUPT);
    auto started = start_demo_recording_command(&m_window, "stubborn");
    ASSERT_TRUE(started);
    auto stopped = stop_demo_recording_command();
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_EQ(*stopped, *started);
}

}
}
