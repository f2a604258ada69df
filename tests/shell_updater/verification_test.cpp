// Version precedence, the trusted comment's version token and the manifest reader, on the edge
// cases that decide whether an update is offered at all.
#include "shell/updater/manifest.hpp"
#include "shell/updater/updater.hpp"
#include "shell/updater/version_order.hpp"

#include <gtest/gtest.h>

namespace quorvel::shell::updater {
namespace {

// Parses test input that is expected to be valid. A fatal assertion cannot be used in a function
// that returns a value, so a failure is recorded and an empty version is returned.
util::Version version(std::string_view text)
{
    auto parsed = util::parse_version(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : util::Version {};
}

// Each pair is compared both ways round, which catches an order that is right in one direction
// only. Dotted parts that are numbers compare by value, so beta.2 comes before beta.11 although
// the text would sort the other way.
TEST(VersionOrder, FollowsSemanticVersionPrecedence)
{
    struct Case {
        char const* older;
        char const* newer;
    };
    Case const cases[] = {
        { "0.6.15", "0.6.16" },
        { "0.6.15", "0.7.0" },
        { "0.9.99", "1.0.0" },
        { "0.6.9", "0.6.10" },               // numbers, not text
        { "1.0.0-alpha", "1.0.0" },          // a release ranks above its pre-release
        { "1.0.0-alpha", "1.0.0-alpha.1" },  // a longer list wins when the shared part is equal
        { "1.0.0-alpha.1", "1.0.0-alpha.beta" }, // numbers rank below words
        { "1.0.0-beta.2", "1.0.0-beta.11" },
        { "1.0.0-rc.1", "1.0.0" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
        EXPECT_EQ(compare_versions(version(c.older), version(c.newer)), std::strong_ordering::less);
        EXPECT_EQ(compare_versions(version(c.newer), version(c.older)), std::strong_ordering::greater);
    }
    // Build metadata after the plus sign takes no part in the order, so two builds of 1.2.3 rank
    // as equal and neither counts as newer.
    EXPECT_EQ(compare_versions(version("1.2.3+build.7"), version("1.2.3+other")), std::strong_ordering::equal);
}

// The comment is split at blanks and tabs, and one piece must equal version:0.7.0 exactly. A plain
// text search would also accept version:0.7.01, version:0.7.0-rc.1 and xversion:0.7.0, which
// contain it.
TEST(TrustedComment, MustNameTheVersionAsAWholeToken)
{
    struct Case {
        char const* comment;
        bool names;
    };
    Case const cases[] = {
        { "version:0.7.0", true },
        { "timestamp:1765000000\tfile:quorvel\tversion:0.7.0", true },
        { "release version:0.7.0 linux", true },
        { "version:0.7.01", false },
        { "version:0.7.0-rc.1", false },
        { "xversion:0.7.0", false },
        { "timestamp:1765000000\tfile:quorvel", false },
        { "", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(trusted_comment_names_version(c.comment, "0.7.0"), c.names);
    }
}

// An entry is read only for the platform asked for, so a manifest holding just another platform is
// refused with the name of the wanted one.
TEST(Manifest, ReadsThePlatformEntryAndRefusesIncompleteOnes)
{
    // "c2lnbmF0dXJl" is base64 of "signature".
    struct Case {
        char const* text;
        char const* error; // nullptr: accepted
    };
    // The second row has a JSON newline escape in the middle of its base64, and the line break is
    // skipped when decoding. An empty signature gets the same error as an absent one, and a
    // leading v makes the version invalid.
    Case const cases[] = {
        { R"({"version":"0.7.0","platforms":{"linux-test":{"url":"https://h/q","signature":"c2lnbmF0dXJl"}}})", nullptr },
        { R"({"version":"0.7.0","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{"linux-test":{"url":"https://h/q","signature":"c2ln\nbmF0dXJl"}}})", nullptr },
        { "not json", "not a JSON object" },
        { R"({"platforms":{}})", "no \"version\"" },
        { R"({"version":"v0.7.0","platforms":{}})", "invalid version text: v0.7.0" },
        { R"({"version":"0.7.0","notes":7,"platforms":{}})", "\"notes\" is not a string" },
        { R"({"version":"0.7.0","platforms":{"darwin-aarch64":{}}})", "no release for linux-test" },
        { R"({"version":"0.7.0","platforms":{"linux-test":{"url":"http://h/q","signature":"c2lnbmF0dXJl"}}})", "no https \"url\"" },
        { R"({"version":"0.7.0","platforms":{"linux-test":{"url":"https://h/q"}}})", "has no \"signature\"" },
        { R"({"version":"0.7.0","platforms":{"linux-test":{"url":"https://h/q","signature":""}}})", "has no \"signature\"" },
        { R"({"version":"0.7.0","platforms":{"linux-test":{"url":"https://h/q","signature":"c2ln*"}}})", "is not base64" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto release = parse_manifest(c.text, "linux-test");
        if (c.error == nullptr) {
            ASSERT_TRUE(release) << release.error().message;
            EXPECT_EQ(release->version_text, "0.7.0");
            EXPECT_EQ(release->url, "https://h/q");
            // The reader hands on the decoded text, not the base64 from the manifest.
            EXPECT_EQ(release->signature, "signature");
        } else {
            ASSERT_FALSE(release);
            // Every refusal starts with the same prefix; the row's text only has to occur
            // somewhere in the message.
            EXPECT_EQ(release.error().message.rfind("invalid update manifest: ", 0), 0U) << release.error().message;
            EXPECT_NE(release.error().message.find(c.error), std::string::npos) << release.error().message;
        }
    }
}

// Configuration errors come from creation, before any check is made. They are matched in full,
// unlike the manifest's.
TEST(Updater, RefusesAnUnusableConfiguration)
{
    struct Case {
        std::vector<std::string> endpoints;
        std::string key;
        char const* error;
    };
    // The first row has neither endpoints nor a key and reports the endpoints, so those are
    // examined first. The third key decodes properly but has too few lines, which separates bad
    // base64 from bad content.
    Case const cases[] = {
        { {}, "", "no updater endpoints configured" },
        { { "https://h/latest.json" }, "not base64!", "invalid updater public key (pubkey): not base64" },
        // base64 of "hello\n": one line, not a key file.
        { { "https://h/latest.json" }, "aGVsbG8K", "invalid updater public key (pubkey): not a minisign public-key file" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.error);
        UpdaterSettings settings;
        settings.endpoints = c.endpoints;
        settings.public_key = c.key;
        // The path plays no part here, since every row is refused because of its settings.
        auto updater = Updater::create(settings, "0.6.15", "/nonexistent/quorvel");
        ASSERT_FALSE(updater);
        EXPECT_EQ(updater.error().message, c.error);
    }
}

}
}
