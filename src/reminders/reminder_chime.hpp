// The reminder chime as the executable carries it: a short MP3 (44.1 kHz stereo, about 1.8 s)
// compiled into read-only data from assets/reminder-chime.mp3. Nothing reads it from disk.
#pragma once

#include <span>

namespace quorvel::reminders {

// The chime's MP3 bytes; valid for the life of the process.
std::span<unsigned char const> reminder_chime_mp3();

}
