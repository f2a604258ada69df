// PulseAudio's simple API opens the connection and the playback stream in one call; its error
// code tells which of the two failed. The stream takes float samples at the chime's own rate
// and channel count, and the server converts them to the device's as they play.
#include "reminders/reminder_sound.hpp"

#include "reminders/mp3_decoder.hpp"
#include "reminders/reminder_chime.hpp"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::reminders {

namespace {

struct SimpleDeleter {
    void operator()(pa_simple* stream) const { pa_simple_free(stream); }
};

// Errors that mean the sound server itself could not be reached or talked to, as opposed to
// a server that refused the playback stream.
bool is_output_error(int code)
{
    switch (code) {
    case PA_ERR_ACCESS:
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_PROTOCOL:
    case PA_ERR_TIMEOUT:
    case PA_ERR_AUTHKEY:
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_INVALIDSERVER:
    case PA_ERR_VERSION:
        return true;
    default:
        return false;
    }
}

void reminder_sound_thread(EventLogger const& log)
{
    auto const played = play_native_reminder_sound_inner();
    if (played)
        log("native reminder sound completed");
    else
        log("native reminder sound failed: " + played.error().message);
}

}

void apply_volume(std::span<float> samples, float volume)
{
    for (float& sample : samples) {
        float const scaled = sample * volume;
        sample = std::isnan(scaled) ? 0.0f : std::clamp(scaled, -1.0f, 1.0f);
    }
}

VoidResult play_native_reminder_sound(EventLogger log)
{
    log("native reminder sound triggered");
    try {
        std::thread([log = std::move(log)] { reminder_sound_thread(log); }).detach();
    } catch (std::system_error const& error) {
        return fail(std::string("failed to spawn thread: ") + error.what());
    }
    return {};
}

VoidResult play_native_reminder_sound_inner()
{
    pa_sample_spec const format {
        PA_SAMPLE_FLOAT32NE,
        static_cast<uint32_t>(Mp3Decoder::RATE),
        static_cast<uint8_t>(Mp3Decoder::CHANNELS),
    };
    int error = 0;
    std::unique_ptr<pa_simple, SimpleDeleter> const stream(pa_simple_new(
        nullptr, "Quorvel", PA_STREAM_PLAYBACK, nullptr, "Reminder", &format, nullptr, nullptr, &error));
    if (!stream) {
        return fail(std::string(is_output_error(error) ? "failed to init audio output: " : "failed to create audio sink: ")
            + pa_strerror(error));
    }

    auto decoder = Mp3Decoder::open(reminder_chime_mp3());
    if (!decoder)
        return fail("failed to decode reminder sound: " + decoder.error().message);

    std::vector<float> chunk(8192);
    for (;;) {
        auto const count = decoder->read(chunk);
        if (!count)
            return fail("failed to decode reminder sound: " + count.error().message);
        if (*count == 0)
            break;
        std::span<float> const samples(chunk.data(), *count);
        apply_volume(samples, REMINDER_VOLUME);
        if (pa_simple_write(stream.get(), samples.data(), samples.size_bytes(), &error) < 0)
            return fail(std::string("failed to play reminder sound: ") + pa_strerror(error));
    }
    if (pa_simple_drain(stream.get(), &error) < 0)
        return fail(std::string("failed to play reminder sound: ") + pa_strerror(error));
    return {};
}

}
