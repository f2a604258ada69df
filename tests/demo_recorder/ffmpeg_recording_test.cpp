// A real recording: the real ffmpeg films a window-sized area of an X screen (CTest runs it on
// a private Xvfb) and ffprobe reads the file back. Proves that the argument vector, the crop
// and the interrupt-driven stop give a playable H.264 file.
#include "demo_recorder/demo_recorder.hpp"

#include "support/fake_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <glib.h>
#include <map>
#include <sstream>
#include <thread>

namespace quorvel::demo_recorder {
namespace {


// ffprobe's "key=value" lines for the first video stream and the container.
std::map<std::string, std::string> probe(std::string const& file)
{
    char const* arguments[] = { "ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
        "stream=codec_name,pix_fmt,width,height:format=duration", "-of", "default=noprint_wrappers=1",
        file.c_str(), nullptr };
    gchar* out = nullptr;
    gint status = 0;
    std::map<std::string, std::string> values;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(arguments), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
            nullptr, &status, nullptr))
        return values;
    std::istringstream lines(out ? out : "");
    g_free(out);
    for (std::string line; std::getline(lines, line);) {
        if (auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Whether ffmpeg has begun the file, waiting up to a minute for it.
bool wait_for_header(std::string const& file)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code error;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::file_size(file, error) > 0 && !error)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(FfmpegRecording, TwoSecondsOfTheWindowAreaPlayBackAsH264Yuv420p)
{
    if (!g_getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display; CTest runs it on a private Xvfb";

    // A window partly off the left edge of the 640×480 test screen.
    auto window = quorvel::testing::FakeWindow::framed({ -20, 10 }, { 331, 241 }, { 640, 480 });
    auto started = start_demo_recording_command(&window, "Real Take");
    ASSERT_TRUE(started) << started.error().message;
    // On a loaded machine ffmpeg can take seconds to open the screen and write the file's header;
    // the two seconds of film count from then, or the take may hold no frame at all.
    ASSERT_TRUE(wait_for_header(*started)) << "ffmpeg wrote nothing within 60 s";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto stopped = stop_demo_recording_command();
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_EQ(*stopped, *started);

    auto values = probe(*stopped);
    EXPECT_EQ(values["codec_name"], "h264");
    EXPECT_EQ(values["pix_fmt"], "yuv420p");
    EXPECT_EQ(values["width"], "330");
    EXPECT_EQ(values["height"], "240");
    EXPECT_GT(std::stod(values.count("duration") ? values["duration"] : "0"), 1.0);
}

}
}
