// The demo recorder: films the area of the app window to an MP4 file by running ffmpeg (x11grab
// input, libx264 output) as a child process, and stops it with an interrupt so the file is
// finished properly. One recording at a time for the whole process.
//
// States of the process-wide recorder: Idle (no child) → start succeeds → Recording (child and
// output path kept) → stop → Idle. A failed start leaves the state as it was; a stop always
// leaves it Idle. Both commands hold the recorder's lock from their first step to their last,
// so they never interleave. A recording still running at exit is neither stopped nor waited
// for. Never reports a recording that is not happening: a start whose ffmpeg ends at once fails,
// and a stop checks that a non-empty file was written.
#pragma once

#include "shell/window.hpp"
#include "util/result.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::demo_recorder {

// How long a start watches the new ffmpeg before reporting success, and the stop's patience.
inline constexpr std::chrono::milliseconds START_CHECK_TIME { 500 };
inline constexpr std::chrono::milliseconds STOP_POLL_INTERVAL { 120 };
inline constexpr std::chrono::seconds STOP_TIME_LIMIT { 5 };

// The capture device: QUORVEL_DEMO_CAPTURE_DEVICE verbatim when set (even empty), else $DISPLAY
// when set and not empty. Error: "Could not find a “Capture screen” device for ffmpeg
// (avfoundation)."
[[nodiscard]] Result<std::string> capture_device();

// The folder recordings go to: the XDG videos folder, else the home folder, joined with
// "Quorvel Demos". Error: "Could not resolve a videos directory."
[[nodiscard]] Result<std::string> recording_folder();

// ffmpeg's argument vector after the program name, in order: -y -f x11grab -framerate 60
// -i <device> -vf <filter> -r 60 -c:v libx264 -preset veryfast -crf 18 <output>.
[[nodiscard]] std::vector<std::string> ffmpeg_arguments(
    std::string const& device, std::string const& video_filter, std::string const& output);

// Command start_demo_recording_command. `window` is the calling window (null: no crop), read for
// its frame and screen only; `label`
// names the file. Answers the output path (bytes that are not UTF-8 replaced). Errors:
// "Recorder state lock was poisoned.", "Recording already in progress.", "Could not resolve a
// videos directory.", "Failed to create output folder: " + cause, the capture_device error,
// "Failed to start ffmpeg (is it installed and on PATH?): " + cause (also when ffmpeg ends
// within START_CHECK_TIME: "ffmpeg exited with status N"). Blocks the caller for
// START_CHECK_TIME on success.
[[nodiscard]] Result<std::string> start_demo_recording_command(
    shell::Window* window, std::optional<std::string> const& label);

// Command stop_demo_recording_command. Interrupts ffmpeg, waits for it (polling every
// STOP_POLL_INTERVAL; after STOP_TIME_LIMIT it is killed) and answers the file's path. Errors:
// "Recorder state lock was poisoned.", "No recording in progress.", "Failed to wait for
// recorder process: " + cause, "Recorder output path missing.", "Recording failed: ffmpeg wrote
// no video." (no file, or an empty one).
[[nodiscard]] Result<std::string> stop_demo_recording_command();

}
