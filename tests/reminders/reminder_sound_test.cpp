// The reminder chime: the volume scaling, the embedded MP3 decoded from memory, and playback on
// its own thread against no sound server and against a private PulseAudio server with a null
// sink (started by the fixture, so the test never touches the machine's own sound).
#include "reminders/mp3_decoder.hpp"
#include "reminders/reminder_chime.hpp"
#include "reminders/reminder_sound.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "test_daemon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvel::reminders {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quorvel::testing::TempFolder;
using quorvel::testing::ScopedEnv;
using testing::TestDaemon;

TEST(ApplyVolume, ScalesAndClampsEverySample)
{
    struct Case {
        float input;
        float expected;
    };
    std::vector<Case> const cases {
        { 0.0f, 0.0f },
        { 0.5f, 0.6f },
        { -0.5f, -0.6f },
        { 0.8f, 0.96f },
        { 0.85f, 1.0f },   // 1.02 saturates
        { -0.9f, -1.0f },  // -1.08 saturates
        { 1.0f, 1.0f },
        { -1.0f, -1.0f },
        { 3.0f, 1.0f },    // a broken decoder's overshoot still saturates
        { std::numeric_limits<float>::infinity(), 1.0f },
        { -std::numeric_limits<float>::infinity(), -1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    std::vector<float> samples;
    for (auto const& c : cases)
        samples.push_back(c.input);

    apply_volume(samples, REMINDER_VOLUME);

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("input " + std::to_string(cases[i].input));
        EXPECT_NEAR(samples[i], cases[i].expected, 1e-6f);
    }
}

TEST(ReminderChime, DecodesFromMemoryToAboutOnePointEightSecondsOfStereo)
{
    auto const audio = decode_mp3(reminder_chime_mp3());
    ASSERT_TRUE(audio) << audio.error().message;

    EXPECT_EQ(audio->rate, 44100);
    EXPECT_EQ(audio->channels, 2);
    double const seconds = static_cast<double>(audio->samples.size()) / audio->channels / audio->rate;
    EXPECT_NEAR(seconds, 1.8, 0.05);

    // Audible, and loud passages stay below full scale even at the playback volume.
    float peak = 0.0f;
    for (float sample : audio->samples)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak * REMINDER_VOLUME, 1.0f);
}

TEST(ReminderChime, BytesThatHoldNoMp3FailToDecode)
{
    auto const chime = reminder_chime_mp3();
    std::vector<unsigned char> const noise(4096, 0x5a);
    std::vector<unsigned char> const tag_only(chime.begin(), chime.begin() + 45);
    for (auto const& bytes : { noise, tag_only, std::vector<unsigned char> {} }) {
        SCOPED_TRACE("buffer of " + std::to_string(bytes.size()) + " bytes");
        auto const audio = decode_mp3(bytes);
        ASSERT_FALSE(audio);
        EXPECT_FALSE(audio.error().message.empty());
    }
}

// Collects log lines from any thread and lets the test wait for a number of them. The lines
// live in shared state, so a sound thread that outlasts a failed test writes to valid memory.
class LogLines {
public:
    EventLogger logger() const
    {
        return [shared = m_shared](std::string_view message) {
            std::lock_guard lock(shared->mutex);
            shared->lines.emplace_back(message);
            shared->changed.notify_all();
        };
    }

    // The lines once there are at least `count`, or whatever arrived within `limit`.
    std::vector<std::string> wait_for(std::size_t count, std::chrono::seconds limit = 20s) const
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->changed.wait_for(lock, limit, [&] { return m_shared->lines.size() >= count; });
        return m_shared->lines;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Shared> m_shared { std::make_shared<Shared>() };
};

TEST(PlayNativeReminderSound, WithoutASoundServerLogsTheFailureAfterReturning)
{
    TempFolder const folder;
    ScopedEnv const server("PULSE_SERVER", "unix:" + (folder / "no-server-here").string());
    LogLines log;

    auto const started = play_native_reminder_sound(log.logger());
    ASSERT_TRUE(started) << started.error().message;

    auto const lines = log.wait_for(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "native reminder sound triggered");
    EXPECT_TRUE(lines[1].starts_with("native reminder sound failed: failed to init audio output: ")) << lines[1];
}

// A PulseAudio server of the test's own with one null sink, listening on a socket in a
// temporary folder, so the test never touches the machine's own sound.
class NullSinkServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_socket = m_folder / "native";
        std::string const folder = m_folder.path().string();
        std::string const problem = m_server.start(
            { "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no", "-F",
                "/dev/null", "--log-target=stderr", "--log-level=error", "--load=module-null-sink sink_name=quorvel_test",
                "--load=module-native-protocol-unix auth-anonymous=1 socket=" + m_socket.string() },
            { "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder, "XDG_CONFIG_HOME=" + folder, "PATH=/usr/bin:/bin" },
            m_socket);
        ASSERT_EQ(problem, "");
    }

    void TearDown() override { m_server.stop(); }

    std::string server() const { return "unix:" + m_socket.string(); }

private:
    TempFolder m_folder; // declared before the server, so it goes after it
    fs::path m_socket;
    TestDaemon m_server;
};

TEST_F(NullSinkServer, TheChimePlaysToItsEnd)
{
    ScopedEnv const scope("PULSE_SERVER", server());
    auto const played = play_native_reminder_sound_inner();
    EXPECT_TRUE(played) << played.error().message;
}

TEST_F(NullSinkServer, OverlappingChimesBothComplete)
{
    ScopedEnv const scope("PULSE_SERVER", server());
    LogLines log;

    ASSERT_TRUE(play_native_reminder_sound(log.logger()));
    ASSERT_TRUE(play_native_reminder_sound(log.logger()));

    auto const lines = log.wait_for(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "native reminder sound triggered"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "native reminder sound completed"), 2);
}

}
}
