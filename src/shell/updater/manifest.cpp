/*
 * Turns the update feed's JSON text into a Release for one platform, stopping at the first field
 * that is missing or of the wrong kind. The top-level fields are read before the platform's entry,
 * so a bad version is reported even when the platform has no release. The signature is only
 * decoded here, not checked against a release file.
 */
#include "shell/updater/manifest.hpp"

#include <nlohmann/json.hpp>
#include "shell/updater/minisign.hpp"


namespace quorvel::shell::updater {

namespace {

tl::unexpected<Error> invalid(std::string const& what)
{
    return fail("invalid update manifest: " + what);
}

// A missing key and an explicit null both give an empty optional, while any other value that is
// not a string fails the whole manifest. An empty string stays a present value.
Result<std::optional<std::string>> optional_text(nlohmann::json const& object, char const* key)
{
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return invalid(std::string("\"") + key + "\" is not a string");
    return std::optional<std::string>(found->get<std::string>());
}

}

std::string_view platform_key()
{
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

Result<Release> parse_manifest(std::string_view text, std::string_view platform)
{
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, which
    // the next test catches.
    nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return invalid("not a JSON object");

    auto version = manifest.find("version");
    if (version == manifest.end() || !version->is_string())
        return invalid("no \"version\"");
    auto parsed = util::parse_version(version->get<std::string>());
    if (!parsed)
        return invalid(parsed.error().message);

    Release release;
    release.version = std::move(*parsed);
    // Keeps the feed's own spelling beside the parsed form.
    release.version_text = version->get<std::string>();
    auto notes = optional_text(manifest, "notes");
    if (!notes)
        return tl::unexpected(notes.error());
    release.notes = std::move(*notes);
    auto date = optional_text(manifest, "pub_date");
    if (!date)
        return tl::unexpected(date.error());
    release.pub_date = std::move(*date);

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return invalid("no \"platforms\" object");
    auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end() || !entry->is_object())
        return invalid("no release for " + std::string(platform));
    auto url = entry->find("url");
    if (url == entry->end() || !url->is_string() || !url->get<std::string>().starts_with("https://"))
        return invalid("the " + std::string(platform) + " release has no https \"url\"");
    release.url = url->get<std::string>();
    auto signature = entry->find("signature");
    // An empty string would decode successfully to no bytes, so it has to be refused before
    // decoding.
    if (signature == entry->end() || !signature->is_string() || signature->get<std::string>().empty())
        return invalid("the " + std::string(platform) + " release has no \"signature\"");
    // Line breaks and blanks inside the text are skipped, as base64 tools wrap long lines.
    auto signature_text = decode_base64(signature->get<std::string>(), " \t\r\n");
    if (!signature_text)
        return invalid("the " + std::string(platform) + " release's \"signature\" is not base64");
    release.signature = std::move(*signature_text);
    return release;
}

}
