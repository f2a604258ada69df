// Wording: every error names what failed in words the settings panel recognises — time-outs and
// connection failures carry "network error", a missing feed "404 not found", a build without a
// usable configuration "not configured" or "pubkey" — and never those words otherwise.
#include "shell/updater/updater.hpp"

#include "shell/updater/install.hpp"
#include "shell/updater/version_order.hpp"

namespace quorvel::shell::updater {

namespace {

// Turns a fetch failure into the cause that check and download_and_install put after their own
// prefix. `what` names the thing being fetched; `limit` is used for TooLarge alone and must be the
// limit the fetch ran with, or the message gives a wrong number.
std::string describe(FetchError const& error, std::string_view what, std::size_t limit)
{
    switch (error.kind) {
    case FetchFailure::Network:
        return "network error: " + error.message;
    case FetchFailure::HttpStatus:
        if (error.status == 404)
            return "the update server answered 404 not found for the " + std::string(what);
        return "the update server answered HTTP " + std::to_string(error.status) + " for the " + std::string(what);
    case FetchFailure::TooLarge:
        return "the " + std::string(what) + " is larger than " + std::to_string(limit) + " bytes";
    case FetchFailure::Cancelled:
        return "the application is shutting down";
    }
    // Reached only when `kind` matches none of the cases, since each of them returns.
    return "unknown failure";
}

}

// Compares whole tokens, so a longer version that merely begins with the wanted one does not
// match. For "timestamp:5", a tab and "version:1.2.0", the first token ends at 11, `start` becomes
// 12, and the rest equals the wanted text for version 1.2.0; a token "version:1.2.0-rc.1" would
// not.
bool trusted_comment_names_version(std::string_view trusted_comment, std::string_view version)
{
    std::string const wanted = "version:" + std::string(version);
    std::size_t start = 0;
    // `start` may equal the size after a trailing separator; substr then gives an empty token,
    // which cannot match because `wanted` holds at least "version:".
    while (start <= trusted_comment.size()) {
        auto end = trusted_comment.find_first_of(" \t", start);
        if (trusted_comment.substr(start, end == std::string_view::npos ? end : end - start) == wanted)
            return true;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Checks everything an Updater relies on before one exists. The constructor is private, so the
// other methods can count on at least one endpoint, a parsed key, a parsed version and a non-empty
// executable path.
Result<Updater> Updater::create(UpdaterSettings settings, std::string_view current_version,
                                std::filesystem::path executable)
{
    if (settings.endpoints.empty())
        return fail("no updater endpoints configured");
    auto key = MinisignPublicKey::from_config(settings.public_key);
    if (!key)
        return tl::unexpected(key.error());
    auto current = util::parse_version(current_version);
    if (!current)
        return tl::unexpected(current.error());
    if (executable.empty())
        return fail("the executable's path is unknown");
    if (!https_ready())
        return fail("the network library could not be initialised");
    // The version is kept twice: parsed for comparing, and as the original text for the user agent
    // and current_version().
    return Updater(std::move(settings), std::move(*key), std::move(*current), std::string(current_version),
                   std::move(executable));
}

Updater::Updater(UpdaterSettings settings, MinisignPublicKey key, util::Version current, std::string current_text,
                 std::filesystem::path executable)
    : m_settings(std::move(settings))
    , m_key(std::move(key))
    , m_current(std::move(current))
    , m_current_text(std::move(current_text))
    , m_executable(std::move(executable))
{
}

// Limits shared by the manifest request and the download. total_timeout is not set here: check
// adds one for the small manifest, while a download of unknown length is bounded by the stall
// timeout from the settings.
FetchLimits Updater::limits(std::size_t max_bytes) const
{
    FetchLimits limits;
    limits.max_bytes = max_bytes;
    limits.max_redirects = m_settings.max_redirects;
    limits.connect_timeout = m_settings.connect_timeout;
    limits.stall_timeout = m_settings.download_stall_timeout;
    limits.ca_file = m_settings.ca_file;
    limits.user_agent = "Quorvel/" + m_current_text + " updater";
    return limits;
}

Result<std::optional<Release>> Updater::check(std::atomic<bool> const* cancel) const
{
    // `this->` is needed because the local variable hides the method of the same name.
    FetchLimits limits = this->limits(m_settings.manifest_limit);
    limits.total_timeout = m_settings.manifest_timeout;
    std::string last_failure;
    for (auto const& endpoint : m_settings.endpoints) {
        auto manifest = https_get(endpoint, limits, {}, cancel);
        if (!manifest) {
            last_failure = describe(manifest.error(), "update manifest", m_settings.manifest_limit);
            if (manifest.error().kind == FetchFailure::Cancelled)
                break;
            // Only a failed fetch moves on to the next endpoint. The first manifest that arrives
            // decides the result, even when it cannot be parsed or offers nothing newer.
            continue;
        }
        auto release = parse_manifest(*manifest, m_settings.platform);
        if (!release)
            return fail("failed to check for updates: " + release.error().message);
        // An equal or older version gives an empty optional, which is a success and not an error.
        // With 1.4.0 running, an offered 1.4.0-rc.1 ranks lower and is ignored.
        if (compare_versions(release->version, m_current) <= 0)
            return std::optional<Release>();
        return std::optional<Release>(std::move(*release));
    }
    // Reached when every endpoint failed or the check was cancelled. create() refuses an empty
    // endpoint list, so `last_failure` has been set by then.
    return fail("failed to check for updates: " + last_failure);
}

VoidResult Updater::download_and_install(Release const& release, DownloadObserver const& observer,
                                         std::atomic<bool> const* cancel) const
{
    auto failed = [](std::string const& cause) { return fail("failed to install update: " + cause); };

    // `finished` is not handed to the fetch; it is called below, once https_get has returned the
    // complete body.
    FetchObserver fetch_observer { observer.started, observer.chunk };
    auto file = https_get(release.url, limits(m_settings.download_limit), fetch_observer, cancel);
    if (!file)
        return failed(describe(file.error(), "update file", m_settings.download_limit));
    if (observer.finished)
        observer.finished();

    // The signature is checked over the same buffer that is installed further down, so the bytes
    // cannot change between the check and the install.
    auto trusted = verify_minisign(*file, release.signature, m_key);
    if (!trusted)
        return failed("signature check failed: " + trusted.error().message);
    // The manifest itself is not signed, so the signed comment must say which version the file
    // is; otherwise an older signed release could be offered as a newer one.
    if (!trusted_comment_names_version(*trusted, release.version_text))
        return failed("signature check failed: the signed file is not version " + release.version_text);

    // Last look at the flag before the executable is replaced; a cancel that arrives later no
    // longer stops the install.
    if (cancel != nullptr && cancel->load())
        return failed("the application is shutting down");
    if (auto installed = install_executable(m_executable, *file); !installed)
        return failed(installed.error().message);
    return {};
}

}
