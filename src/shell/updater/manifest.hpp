// The update feed's manifest (`latest.json`): the newest release's version, its notes and date,
// and per platform the https URL of the release file and the text of its minisign signature. The
// form is described in README.md ("Publishing an update").
#pragma once

#include "util/version.hpp"
#include "util/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::shell::updater {

struct Release {
    util::Version version;
    std::string version_text;
    std::optional<std::string> notes;    // "notes"
    std::optional<std::string> pub_date; // "pub_date"
    std::string url;                     // the platform entry's "url"
    std::string signature;               // the .minisig file's text (decoded from base64)
};

// This build's platform key: "linux-" and the machine, e.g. "linux-x86_64", "linux-aarch64".
[[nodiscard]] std::string_view platform_key();

// Reads the manifest for `platform`. Errors begin "invalid update manifest: " (not JSON, no
// semantic "version", a field of the wrong kind, no entry for the platform, an entry without an
// https "url" or without a "signature" that decodes from base64).
[[nodiscard]] Result<Release> parse_manifest(std::string_view text, std::string_view platform);

}
