// The text of a reminder notification. Always English, whatever locale the process runs in
// (GTK switches the C library to the user's locale at start-up, so strftime is not used).
#pragma once

#include "reminders/instant.hpp"

#include <string>

namespace quorvel::reminders {

// "Due " + the due instant in the machine's local time zone (TZ is honoured, also when it
// changes while the process runs) as "Mon DD, YYYY HH:MM", e.g. "Due Jan 05, 2026 14:30".
std::string format_reminder_body(Instant due);

}
