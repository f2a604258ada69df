/*
 * Takes shared ownership of the four states the commands work on and asserts that none is null,
 * because the accessors dereference them without a check.
 */
#include "app/commands/command_context.hpp"

#include <cassert>

namespace quorvel::commands {

CommandContext::CommandContext(std::shared_ptr<app::AppPaths const> paths,
                               std::shared_ptr<reminders::ReminderConfig> reminders,
                               std::shared_ptr<quick_capture::QuickCaptureState> quick_capture,
                               std::shared_ptr<quick_capture::ShellHost> quick_capture_host)
    : m_paths(std::move(paths))
    , m_reminders(std::move(reminders))
    , m_quick_capture(std::move(quick_capture))
    , m_quick_capture_host(std::move(quick_capture_host))
{
    // Tests the members, since the moves above have left the parameters empty.
    assert(m_paths && m_reminders && m_quick_capture && m_quick_capture_host);
}

}
