// Lookups and decompression on tables that the real generator built from fixture folders, and on
// the embedded table of the page itself.

#include "assets/assets.hpp"
#include "tools/asset_table_builder.hpp"

#include "support/temp_folder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace quorvel::assets::test {
// Only declared here. Name, namespace and parameter list must agree with the generated
// definitions, or the test does not link.
const AssetTable& fixture_table();
const AssetTable& table_without_index();
const AssetTable& empty_table();
}

namespace {

namespace fs = std::filesystem;
using quorvel::assets::Asset;
using quorvel::assets::AssetTable;

using quorvel::testing::read_file;

// Every file below `folder`, as the key the table must hold it under.
std::vector<std::string> keys_on_disk(const fs::path& folder)
{
    std::vector<std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            // Built piece by piece: g++ 12 at -O3 reports a false -Wrestrict for `"/" + text`
            // (GCC bug 105651).
            std::string key(1, '/');
            // The generic form uses forward slashes, so docs/index.html below the folder becomes
            // "/docs/index.html".
            key += entry.path().lexically_relative(folder).generic_string();
            keys.push_back(std::move(key));
        }
    // Directory iteration has no fixed order, while the table keeps its entries sorted by key.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Returns void because the ASSERT macros need that; a failed one leaves this function only, not
// the calling test.
void expect_table_holds_folder(const AssetTable& table, const fs::path& folder)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < table.entry_count; ++i)
        keys.emplace_back(table.entries[i].key);
    // Comparing the full lists catches a missing, an extra and a misplaced key at once.
    ASSERT_EQ(keys, keys_on_disk(folder));
    for (const auto& key : keys) {
        SCOPED_TRACE(key);
        const Asset* asset = quorvel::assets::find(table, key);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->key, key);
        // The leading slash has to go: joining a folder with an absolute path would discard the
        // folder.
        EXPECT_EQ(quorvel::assets::decompress(*asset), read_file(folder / key.substr(1)));
    }
}

TEST(AssetTable, HoldsEveryFileOfTheFolderDecompressedToItsExactBytes)
{
    expect_table_holds_folder(quorvel::assets::test::fixture_table(), QUORVEL_ASSET_FIXTURE_DIR);
}

// The page's own table is compared with the fixture's rules, not with web/build as it is when
// the test runs: a later page build writes a new build stamp into the folder.
TEST(AssetTable, EmbeddedTableFindsEveryEntryAndDecompressesIt)
{
    const auto entries = quorvel::assets::all();
    ASSERT_FALSE(entries.empty());
    for (const Asset& entry : entries) {
        SCOPED_TRACE(std::string(entry.key));
        // Compares addresses, so the lookup must return this very entry and not one that merely
        // looks the same.
        EXPECT_EQ(quorvel::assets::find(entry.key), &entry);
        EXPECT_EQ(entry.content_type, quorvel::tools::content_type_for(entry.key));
        // There is no source file to compare with here, so the recorded size stands in for the
        // content.
        EXPECT_EQ(quorvel::assets::decompress(entry).size(), entry.original_size);
    }
}

TEST(AssetTable, EmbeddedTableAnswersClientRoutesWithIndexHtmlAndServesItsStyleSheet)
{
    const Asset* index = quorvel::assets::find("/index.html");
    ASSERT_NE(index, nullptr);
    const std::string page = quorvel::assets::decompress(*index);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(page.rfind("<!doctype html>", 0), 0U);
    // None of these routes names a file, so each must end at the same index entry.
    for (const char* route : { "/", "/empty-states", "/auth/callback", "/picker-float/" }) {
        SCOPED_TRACE(route);
        EXPECT_EQ(quorvel::assets::resolve(route), index);
    }

    // The style sheet that index.html links to.
    const auto link = page.find("rel=\"stylesheet\"");
    ASSERT_NE(link, std::string::npos);
    // Goes back from the rel attribute to the nearest href before it, then skips the six
    // characters of href=" to reach the path. This relies on the page writing href ahead of rel.
    const auto href = page.rfind("href=\"", link) + 6;
    const std::string sheet_key = page.substr(href, page.find('"', href) - href);
    const Asset* sheet = quorvel::assets::resolve(sheet_key);
    ASSERT_NE(sheet, nullptr);
    // An unknown path would resolve to index.html, so a non-null result proves little; the key
    // shows that the sheet itself was found.
    EXPECT_EQ(sheet->key, sheet_key);
    EXPECT_EQ(sheet->content_type, "text/css");
    EXPECT_EQ(quorvel::assets::decompress(*sheet).size(), sheet->original_size);
}

TEST(AssetTable, FindMatchesWholeKeysOnly)
{
    const AssetTable& table = quorvel::assets::test::fixture_table();
    // Unlike resolve, find does not trim slashes, ignore case or fall back to index.html.
    for (const char* key : { "/style", "style.css", "/style.css/", "/STYLE.CSS", "/style.cssx", "", "/" }) {
        SCOPED_TRACE(key);
        EXPECT_EQ(quorvel::assets::find(table, key), nullptr);
    }
    // Shows that the exact key is present, so the misses above come from their spelling.
    ASSERT_NE(quorvel::assets::find(table, "/style.css"), nullptr);
}

// A request and the result expected for it. In ResolveFollowsTheLookupOrder `key` is the key of
// the asset found; EntriesCarryTheContentTypeOfTheirExtension puts the expected content type
// there.
struct ResolveCase {
    const char* request;
    const char* key;
};

TEST(AssetTable, ResolveFollowsTheLookupOrder)
{
    // Percent escapes are decoded before a trailing slash is dropped: "/docs%2F" becomes "/docs/"
    // and ends at "/docs/index.html". A broken escape or a wrong case matches no file and falls
    // back to "/index.html". An encoded NUL counts as part of the key, so "/style.css%00" does not
    // find the style sheet.
    const std::vector<ResolveCase> cases {
        { "", "/index.html" },
        { "/", "/index.html" },
        { "/index.html", "/index.html" },
        { "/style.css", "/style.css" },
        { "/style.css/", "/style.css" },
        { "/empty-states", "/index.html" },
        { "/empty-states/", "/index.html" },
        { "/auth/callback", "/index.html" },
        { "/about", "/about.html" },
        { "/about/", "/about.html" },
        { "/docs", "/docs/index.html" },
        { "/docs/", "/docs/index.html" },
        { "/_app/immutable/start.js", "/_app/immutable/start.js" },
        { "/hello%20world.txt", "/hello world.txt" },
        { "/%68ello%20world%2Etxt", "/hello world.txt" },
        { "/hello world.txt", "/hello world.txt" },
        { "/%61bout", "/about.html" },
        { "/docs%2F", "/docs/index.html" },
        { "/style.css%", "/index.html" },
        { "/style%zz.css", "/index.html" },
        { "/style.css%00", "/index.html" },
        { "/STYLE.CSS", "/index.html" },
        { "/../index.html", "/index.html" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const Asset* asset = quorvel::assets::resolve(quorvel::assets::test::fixture_table(), c.request);
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->key, c.key);
    }
}

TEST(AssetTable, ResolveFindsNothingOnlyWithoutIndexHtml)
{
    // Exact keys still work in this table, but the fallback has no index.html to return.
    const AssetTable& table = quorvel::assets::test::table_without_index();
    const Asset* script = quorvel::assets::resolve(table, "/immutable/start.js");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->key, "/immutable/start.js");
    EXPECT_EQ(quorvel::assets::resolve(table, "/"), nullptr);
    EXPECT_EQ(quorvel::assets::resolve(table, "/empty-states"), nullptr);

    // With no entries at all, both lookups must answer null.
    const AssetTable& empty = quorvel::assets::test::empty_table();
    EXPECT_EQ(empty.entry_count, 0U);
    EXPECT_EQ(quorvel::assets::find(empty, "/index.html"), nullptr);
    EXPECT_EQ(quorvel::assets::resolve(empty, "/"), nullptr);
}

TEST(AssetTable, EntriesCarryTheContentTypeOfTheirExtension)
{
    const std::vector<ResolveCase> cases {
        { "/index.html", "text/html" },
        { "/style.css", "text/css" },
        { "/_app/immutable/start.js", "text/javascript" },
        { "/empty.json", "application/json" },
        { "/hello world.txt", "text/plain" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Uses find, because resolve could return index.html in place of a missing file and hide
        // the gap.
        const Asset* asset = quorvel::assets::find(quorvel::assets::test::fixture_table(), c.request);
        ASSERT_NE(asset, nullptr);
        // In these cases `key` holds the content type.
        EXPECT_EQ(asset->content_type, c.key);
    }
}

}
