// The reminder chime: decoded from the executable's own bytes and played through the default
// PulseAudio output on a detached thread, so the main thread never decodes or waits for audio.
// Every call has its own output, decoder and thread; chimes may overlap. Failures on the sound
// thread only reach the event log, never the user or the page.
#pragma once

#include "reminders/event_logger.hpp"
#include "util/result.hpp"

#include <span>

namespace quorvel::reminders {

// Playback level relative to the decoded level.
inline constexpr float REMINDER_VOLUME = 1.2f;

// Multiplies every sample by `volume` and clamps the result to [-1, 1], so a loud passage
// saturates instead of wrapping. A NaN sample becomes silence.
void apply_volume(std::span<float> samples, float volume);

// Logs "native reminder sound triggered", starts a detached thread that plays the chime and
// returns at once. The thread logs "native reminder sound completed" or "native reminder sound
// failed: " + the error of play_native_reminder_sound_inner() through its own copy of `log`.
// Error: "failed to spawn thread: " + cause when no thread could be started.
[[nodiscard]] VoidResult play_native_reminder_sound(EventLogger log);

// Plays the chime to its end on the calling thread (about 1.8 s). Errors:
//   "failed to init audio output: " + cause   (no sound server reachable)
//   "failed to create audio sink: " + cause   (the server refused the playback stream)
//   "failed to decode reminder sound: " + cause
//   "failed to play reminder sound: " + cause (the stream broke off while playing)
[[nodiscard]] VoidResult play_native_reminder_sound_inner();

}
