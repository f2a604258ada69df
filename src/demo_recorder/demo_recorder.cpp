// The recorder's process-wide state and its two commands. The state lives in a heap object that
// is never destroyed: at exit a running ffmpeg must be left alone, not killed by a destructor.
#include "demo_recorder/demo_recorder.hpp"

#include "demo_recorder/capture_area.hpp"
#include "demo_recorder/child_process.hpp"
#include "demo_recorder/recording_names.hpp"
#include "util/guarded.hpp"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <glib.h>
#include <system_error>
#include <thread>

namespace quorvel::demo_recorder {

namespace {

using util::Guarded;
using Clock = std::chrono::steady_clock;

std::string const START_FAILURE = "Failed to start ffmpeg (is it installed and on PATH?): ";
constexpr char const* FOLDER_NAME = "Quorvel Demos";

struct RecorderState {
    std::optional<ChildProcess> child;            // the running ffmpeg; absent when idle
    std::optional<std::filesystem::path> output;  // the file of the current or last recording
};

util::Guarded<RecorderState>& recorder_state()
{
    // Built on the first call; C++ makes that initialisation safe when several threads arrive
    // together.
    static auto* state = new util::Guarded<RecorderState>(RecorderState {});
    return *state;
}

std::string valid_utf8(std::filesystem::path const& path)
{
    // The GLib copy is freed when the function returns, after the std::string has taken its own
    // copy.
    g_autofree gchar* valid = g_utf8_make_valid(path.c_str(), -1);
    return std::string(valid);
}

std::tm local_now()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    // Writes into the caller's own buffer, unlike localtime, whose shared result another thread
    // could overwrite.
    localtime_r(&now, &local);
    return local;
}

}

Result<std::string> capture_device()
{
    if (char const* device = std::getenv("QUORVEL_DEMO_CAPTURE_DEVICE"))
        return std::string(device);
    char const* display = std::getenv("DISPLAY");
    if (display && *display)
        return std::string(display);
    return fail("Could not find a “Capture screen” device for ffmpeg (avfoundation).");
}

Result<std::string> recording_folder()
{
    char const* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
    std::filesystem::path base = (videos && *videos) ? videos : g_get_home_dir();
    if (base.empty())
        return fail("Could not resolve a videos directory.");
    return (base / FOLDER_NAME).string();
}

std::vector<std::string> ffmpeg_arguments(
    std::string const& device, std::string const& video_filter, std::string const& output)
{
    return { "-y", "-f", "x11grab", "-framerate", "60", "-i", device, "-vf", video_filter, "-r", "60", "-c:v",
        "libx264", "-preset", "veryfast", "-crf", "18", output };
}

Result<std::string> start_demo_recording_command(shell::Window* window, std::optional<std::string> const& label)
{
    auto state = recorder_state().lock();
    if (state.broken())
        return fail("Recorder state lock was poisoned.");
    // Only a stop clears the child, so a recording whose ffmpeg has ended by itself still counts
    // as in progress until stop is called.
    if (state->child)
        return fail("Recording already in progress.");

    auto folder = recording_folder();
    if (!folder)
        return tl::unexpected(folder.error());
    // With an error_code the call reports failure without throwing, and a folder that already
    // exists is not an error.
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error)
        return fail("Failed to create output folder: " + error.message());

    auto name = recording_file_name(slug_from_label(label), local_now());
    auto output = std::filesystem::path(*folder) / name;

    auto device = capture_device();
    if (!device)
        return tl::unexpected(device.error());

    // Stays empty without a window or when its geometry gives no area; the recording then covers
    // the whole screen instead of failing.
    std::optional<CaptureArea> area;
    if (window)
        area = capture_area_of(*window);

    auto command = ffmpeg_arguments(*device, video_filter(area), output.string());
    // The program name becomes element 0, which spawn looks up on PATH.
    command.insert(command.begin(), "ffmpeg");
    auto child = ChildProcess::spawn(command);
    if (!child)
        return fail(START_FAILURE + child.error().message);

    // An ffmpeg that cannot open the display or the encoder ends within moments; report that
    // now instead of a recording that is not happening.
    auto const deadline = Clock::now() + START_CHECK_TIME;
    // The child is checked before the deadline, so it gets one last look after the final sleep.
    // With 25 ms sleeps in a 500 ms window that makes about 20 checks.
    while (true) {
        auto ended = child->try_wait();
        if (!ended)
            return fail(START_FAILURE + ended.error().message);
        if (*ended)
            return fail(START_FAILURE + "ffmpeg " + **ended);
        if (Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    // The shared state changes only now. On the earlier returns the local child goes out of scope
    // and its destructor reaps whatever is still running, leaving the recorder as it was.
    state->child.emplace(std::move(*child));
    state->output = output;
    return valid_utf8(output);
}

Result<std::string> stop_demo_recording_command()
{
    auto state = recorder_state().lock();
    if (state.broken())
        return fail("Recorder state lock was poisoned.");
    if (!state->child)
        return fail("No recording in progress.");
    // Taken out first: whatever happens below, the next stop answers "No recording in progress."
    ChildProcess child = std::move(*state->child);
    // A moved-from optional still holds a value, so without this reset the next start would be
    // refused.
    state->child.reset();

    // SIGINT asks ffmpeg to end by itself and complete the MP4; a file cut off by SIGKILL may lack
    // the index that players need.
    child.interrupt();
    auto const deadline = Clock::now() + STOP_TIME_LIMIT;
    while (true) {
        auto ended = child.try_wait();
        if (!ended)
            return fail("Failed to wait for recorder process: " + ended.error().message);
        // How ffmpeg ended is not examined; the file check below decides whether the stop
        // succeeded.
        if (*ended)
            break;
        // Tested after try_wait, so a child that ended during the last sleep is not treated as
        // late. At 120 ms per sleep, the 5 s limit allows roughly 42 rounds before the kill.
        if (Clock::now() >= deadline) {
            child.kill_and_wait();
            break;
        }
        std::this_thread::sleep_for(STOP_POLL_INTERVAL);
    }

    if (!state->output)
        return fail("Recorder output path missing.");
    // The path is taken out as well, so a later stop cannot answer with this file again.
    std::filesystem::path output = std::move(*state->output);
    state->output.reset();

    std::error_code error;
    auto size = std::filesystem::file_size(output, error);
    // On failure file_size returns the largest possible value, not 0, so the error has to be
    // tested too.
    if (error || size == 0)
        return fail("Recording failed: ffmpeg wrote no video.");
    return valid_utf8(output);
}

}
