// The updater's work without the shell: check the feed for a newer release, then download it,
// verify its minisign signature and install it over the executable captured at start. Plain C++
// (libcurl, libsodium); the module in updater_module.hpp puts it in front of the page.
//
// An install goes through these states, each only after the one before it succeeded:
//   downloading (body in memory, within the size limit) → verified (key id, Ed25519 over the file
//   or its BLAKE2b-512 hash, trusted comment naming this version) → installed (atomic rename over
//   the executable). Nothing is written anywhere before "verified".
#pragma once

#include "util/version.hpp"
#include "shell/updater/https_fetch.hpp"
#include "shell/updater/manifest.hpp"
#include "shell/updater/minisign.hpp"
#include "util/result.hpp"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::shell::updater {

struct UpdaterSettings {
    std::vector<std::string> endpoints; // https URLs of the manifest, tried in order
    std::string public_key;             // base64 of the minisign public-key file
    std::string platform { platform_key() };
    std::size_t manifest_limit = 64 * 1024;
    std::size_t download_limit = 256 * 1024 * 1024;
    long max_redirects = 5;
    std::chrono::milliseconds connect_timeout { 15000 };
    std::chrono::milliseconds manifest_timeout { 20000 };  // the whole manifest request
    std::chrono::seconds download_stall_timeout { 30 };    // no byte for this long ends a download
    std::string ca_file;                // test builds only: their own certificate authority
};

// What an install reports while it downloads (on the installing thread), in this order: started
// once, chunk for each piece, finished once the whole file is in memory (before verification).
struct DownloadObserver {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::size_t chunk_length)> chunk;
    std::function<void()> finished;
};

class Updater {
public:
    // Fails with "no updater endpoints configured" without an endpoint, with the public key's
    // error ("invalid updater public key (pubkey): ...") or with the current version's.
    [[nodiscard]] static Result<Updater> create(UpdaterSettings settings, std::string_view current_version,
                                                std::filesystem::path executable);

    // The release the feed offers when it is newer than this build, else nothing. The endpoints
    // are tried in order; the last failure is returned when none answers. Errors begin
    // "failed to check for updates: " followed by the cause.
    [[nodiscard]] Result<std::optional<Release>> check(std::atomic<bool> const* cancel = nullptr) const;

    // Downloads `release`, verifies it and installs it over the executable. Errors begin "failed to
    // install update: "; after any error the executable is unchanged.
    [[nodiscard]] VoidResult download_and_install(Release const& release, DownloadObserver const& observer,
                                                  std::atomic<bool> const* cancel = nullptr) const;

    [[nodiscard]] std::string const& current_version() const { return m_current_text; }
    [[nodiscard]] std::filesystem::path const& executable() const { return m_executable; }

private:
    Updater(UpdaterSettings settings, MinisignPublicKey key, util::Version current, std::string current_text,
            std::filesystem::path executable);

    [[nodiscard]] FetchLimits limits(std::size_t max_bytes) const;

    UpdaterSettings m_settings;
    MinisignPublicKey m_key;
    util::Version m_current;
    std::string m_current_text;
    std::filesystem::path m_executable;
};

// Whether the trusted comment names `version` as one of its tokens "version:<version>" (tokens
// are separated by blanks or tabs, as minisign's own "timestamp:... file:..." are).
[[nodiscard]] bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view version);

}
