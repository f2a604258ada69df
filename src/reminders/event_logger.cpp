// The app's reminder logger: a thin closure over the shared event log.
#include "reminders/event_logger.hpp"

#include "util/event_log.hpp"

#include <utility>

namespace quorvel::reminders {

EventLogger events_log_in(std::filesystem::path data_dir)
{
    return [data_dir = std::move(data_dir)](std::string_view message) {
        util::log_event(data_dir, message);
    };
}

}
