// Hands a URL to the desktop's opener (xdg-open), detached: the opener is started with an argument
// vector (never a shell line) and reaped by GLib; what it then does is not reported.
#pragma once

#include "util/result.hpp"

#include <string>
#include <string_view>

namespace quorvel::shell {

// Fails with the spawn error's text when the opener cannot be started. The caller decides which
// URLs may be opened; this checks nothing but that the text is not empty and has no NUL. A mailto
// address loses its attachment parameters first (without_mail_attachments).
[[nodiscard]] VoidResult open_with_system_opener(std::string_view url);

// `url` without the query parameters of a mailto address that mail clients read as files to
// attach ("attach", "attachment"; the name compared after percent-decoding, in any case): a link
// in a note or a page must never make the mail client attach a local file. A parameter whose name
// cannot be decoded goes too. Other parameters, their order and spelling, and every other URL
// stay exactly as given.
[[nodiscard]] std::string without_mail_attachments(std::string_view url);

}
