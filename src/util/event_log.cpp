// Appends to the event log with plain POSIX calls: a buffered stream could split one line into
// several writes and let another writer's line land in the middle of it.
#include "util/event_log.hpp"

#include "util/safe_file.hpp"
#include "util/time.hpp"

#include <unistd.h>

#include <string>
#include <system_error>

namespace quorvel::util {

void log_event(std::filesystem::path const& data_dir, std::string_view message) noexcept
{
    try {
        std::error_code ec;
        std::filesystem::create_directories(data_dir, ec);
        if (ec)
            return;

        std::string line = now_iso_string();
        line += " | ";
        line += message;
        line += '\n';

        auto const path = data_dir / EVENT_LOG_FILE_NAME;
        // Never through a link (a line could land in a file outside the data folder) and never
        // into a FIFO, whose open would block the caller.
        auto const opened = open_for_append(path);
        if (!opened)
            return;
        int const fd = *opened;
        // A short or failed write is deliberately ignored: the log must never stop its caller.
        [[maybe_unused]] auto const written = ::write(fd, line.data(), line.size());
        ::close(fd);
    } catch (...) {
        // Only allocation can throw here; losing one log line is the intended outcome.
    }
}

}
