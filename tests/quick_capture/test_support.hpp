// Fakes of the application around quick capture: a global-shortcut module that records grabs
// and can refuse or throw, and a host that collects emitted events around the shared fake main
// window. Plus a temporary data directory (the shared TempFolder).
#pragma once

#include "quick_capture/quick_capture_host.hpp"
#include "shell/global_shortcut.hpp"
#include "support/fake_window.hpp"
#include "support/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::quick_capture::testing {

using TemporaryFolder = quorvel::testing::TempFolder;
using quorvel::testing::write_file;

inline void write_text(std::filesystem::path const& path, std::string const& text)
{
    write_file(path, text);
}

inline std::optional<std::string> read_text(std::filesystem::path const& path)
{
    return quorvel::testing::read_file_if_any(path);
}

class FakeShortcuts final : public shell::GlobalShortcut {
public:
    int grabs = 0;
    int ungrabs = 0;
    std::optional<std::string> refuse_grab;   // error cause of the next grabs
    std::optional<std::string> refuse_ungrab; // error cause of the next ungrabs
    bool throw_on_grab = false;

    // What the X11 backend does when the key combination is pressed or released.
    void key(std::string const& accelerator, shell::ShortcutState state, std::uint32_t time)
    {
        dispatch(accelerator, shell::ShortcutEvent { state, time });
    }

private:
    VoidResult grab_impl(std::string const&) override
    {
        if (throw_on_grab)
            throw std::runtime_error("grab exploded");
        if (refuse_grab)
            return fail(*refuse_grab);
        ++grabs;
        return {};
    }
    VoidResult ungrab_impl(std::string const&) override
    {
        if (refuse_ungrab)
            return fail(*refuse_ungrab);
        ++ungrabs;
        return {};
    }
};

class FakeHost final : public QuickCaptureHost {
public:
    explicit FakeHost(std::filesystem::path data_dir)
        : m_data_dir(std::move(data_dir))
    {
    }

    FakeShortcuts shortcuts;
    quorvel::testing::FakeWindow window;
    bool has_window = true;
    std::optional<std::string> refuse_emit;
    std::vector<std::pair<std::string, std::string>> events; // name, compact payload

    shell::Window* main_window() override { return has_window ? &window : nullptr; }
    VoidResult emit(std::string_view event, nlohmann::ordered_json const& payload) override
    {
        if (refuse_emit)
            return fail(*refuse_emit);
        events.emplace_back(std::string(event), payload.dump());
        return {};
    }
    shell::GlobalShortcut& global_shortcuts() override { return shortcuts; }
    std::filesystem::path data_dir() const override { return m_data_dir; }

private:
    std::filesystem::path m_data_dir;
};

}
