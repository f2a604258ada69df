// Reading and writing quick-capture.json. A settings file that cannot be understood never
// turns the feature off: the shortcut is the point of the feature, so doubt means on.
#include "quick_capture/quick_capture_state.hpp"

#include "util/atomic_file.hpp"
#include "util/json_nesting.hpp"
#include "util/safe_file.hpp"

#include <optional>
#include <system_error>

namespace quorvel::quick_capture {

// The constructor loads the flag from disk into memory, and is_enabled and info then answer from
// that guarded copy without going back to the file. persist_enabled writes the value it is given
// and leaves the copy in memory alone, so code that changes the flag has to update both.
// settings_path must stay declared ahead of enabled in the struct, because members initialise in
// declaration order and the flag is read through that path.
QuickCaptureState::QuickCaptureState(std::filesystem::path const& data_dir)
    : settings_path(data_dir / SETTINGS_FILE_NAME)
    , enabled(read_enabled_setting(settings_path))
    , registered(false)
{
}

nlohmann::ordered_json QuickCaptureInfo::to_json() const
{
    nlohmann::ordered_json reply;
    reply["enabled"] = enabled;
    reply["accelerator"] = accelerator;
    reply["display_label"] = display_label;
    reply["platform"] = platform;
    return reply;
}

bool read_enabled_setting(std::filesystem::path const& settings_path)
{
    // A FIFO, a device, a link or a huge file in the settings' place counts as unreadable.
    constexpr std::size_t SETTINGS_LIMIT = 64 * 1024;
    auto text = util::read_small_file(settings_path, SETTINGS_LIMIT);
    // The result wraps an optional, so both layers are tested before the text is dereferenced.
    if (!text || !*text || !util::check_json_nesting(**text))
        return true;

    auto parsed = nlohmann::json::parse(**text, nullptr, /* allow_exceptions */ false);
    if (parsed.is_discarded() || !parsed.is_object())
        return true;
    auto found = parsed.find("enabled");
    // The type check keeps get<bool> from throwing; {"enabled": 0} therefore reads as on.
    if (found == parsed.end() || !found->is_boolean())
        return true;
    return found->get<bool>();
}

VoidResult persist_enabled(QuickCaptureState const& state, bool value)
{
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(state.settings_path.parent_path(), error);
    if (error)
        return fail("failed to prepare quick capture settings: " + error.message());

    std::string text;
    try {
        nlohmann::ordered_json settings;
        settings["enabled"] = value;
        text = settings.dump(2);
    } catch (nlohmann::json::exception const& e) {
        return fail(std::string("failed to serialize quick capture settings: ") + e.what());
    }

    if (auto written = util::write_file_atomically(state.settings_path, text); !written)
        return fail("failed to persist quick capture settings: " + written.error().message);
    return {};
}

bool is_enabled(QuickCaptureState& state)
{
    auto access = state.enabled.lock();
    // The broken mark is tested first, so the value behind a broken lock is not read.
    return access.broken() || *access;
}

QuickCaptureInfo info(QuickCaptureState& state)
{
    return QuickCaptureInfo { is_enabled(state), state.accelerator, state.display_label, state.platform };
}

}
