// The generator's parts: content types, the perfect-hash search and the checks on its input.

#include "tools/asset_table_builder.hpp"

#include "assets/asset_hash.hpp"
#include "support/temp_folder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using quorvel::tools::build_perfect_hash;

TEST(AssetTableBuilder, ContentTypeComesFromTheExtension)
{
    // The extension is what follows the last dot of the last path segment, in any case. A dot that
    // starts the name, ends it or sits in a folder name gives no extension, and an unknown one
    // such as "gz" falls back to application/octet-stream.
    const std::vector<std::pair<const char*, const char*>> cases {
        { "/index.html", "text/html" },
        { "/INDEX.HTML", "text/html" },
        { "/_app/immutable/entry/start.DsyM0EKO.js", "text/javascript" },
        { "/module.mjs", "text/javascript" },
        { "/_app/immutable/assets/app.BFQ5wgtz.css", "text/css" },
        { "/_app/version.json", "application/json" },
        { "/svelte.svg", "image/svg+xml" },
        { "/favicon.png", "image/png" },
        { "/favicon.ico", "image/x-icon" },
        { "/fonts/QuorvelMarkdownGhost.ttf", "font/ttf" },
        { "/fonts/dm-sans.woff", "font/woff" },
        { "/fonts/fraunces.woff2", "font/woff2" },
        { "/robots.txt", "text/plain" },
        { "/site.webmanifest", "application/manifest+json" },
        { "/archive.tar.gz", "application/octet-stream" },
        { "/LICENSE", "application/octet-stream" },
        { "/.hidden", "application/octet-stream" },
        { "/folder.css/file", "application/octet-stream" },
        { "/trailing.", "application/octet-stream" },
    };
    for (const auto& [path, type] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(quorvel::tools::content_type_for(path), type);
    }
}

// Distinct keys, but not in sorted order: "15838" for i = 2 sorts before "7919" for i = 1. The
// hash search therefore cannot lean on sorted input.
std::vector<std::string> numbered_keys(std::size_t count)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back("/_app/immutable/chunks/" + std::to_string(i * 7919) + ".js");
    return keys;
}

TEST(AssetTableBuilder, PerfectHashGivesEveryKeyItsOwnSlot)
{
    // Starts at a single key, the smallest table, and goes up to several hundred.
    for (std::size_t count : { 1U, 2U, 3U, 5U, 51U, 400U }) {
        SCOPED_TRACE(count);
        const auto keys = numbered_keys(count);
        auto hash = build_perfect_hash(keys);
        ASSERT_TRUE(hash) << hash.error().message;
        ASSERT_EQ(hash->slots.size(), count);
        ASSERT_EQ(hash->displacements.size(), quorvel::assets::detail::bucket_count_for(static_cast<std::uint32_t>(count)));

        std::set<std::uint32_t> used;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Repeats a lookup by hand: hash the key with the found seed, split the hash, then let
            // the displacement of its bucket choose the slot. The slot must hold the index of that
            // same key.
            const auto m = static_cast<std::uint32_t>(count);
            const auto kh = quorvel::assets::detail::split_hash(
                quorvel::assets::detail::hash_key(keys[i], hash->seed), static_cast<std::uint32_t>(hash->displacements.size()), m);
            const auto slot = quorvel::assets::detail::slot_for(kh, hash->displacements[kh.bucket], m);
            EXPECT_EQ(hash->slots[slot], i);
            used.insert(slot);
        }
        // As many different slots as keys means that none is shared and none stays empty: 51 keys
        // fill exactly 51 slots.
        EXPECT_EQ(used.size(), count);
    }
}

TEST(AssetTableBuilder, PerfectHashIsTheSameForTheSameKeys)
{
    const auto keys = numbered_keys(51);
    auto first = build_perfect_hash(keys);
    auto second = build_perfect_hash(keys);
    ASSERT_TRUE(first && second);
    // Seed, displacements and slots are compared one by one, so a search that found another valid
    // table would still fail here.
    EXPECT_EQ(first->seed, second->seed);
    EXPECT_EQ(first->displacements, second->displacements);
    EXPECT_EQ(first->slots, second->slots);
}

TEST(AssetTableBuilder, RefusesDuplicateKeysUnsortedFilesAndBadNames)
{
    // Equal keys hash alike under every seed, so no search could part them. The two copies are
    // kept apart to show that the check does not look at neighbours only.
    EXPECT_FALSE(build_perfect_hash({ "/a", "/b", "/a" }));

    quorvel::tools::StreamCache cache;
    const std::vector<quorvel::tools::SourceFile> unsorted { { "/b", "b" }, { "/a", "a" } };
    EXPECT_FALSE(quorvel::tools::generate_source(unsorted, "ns::table", cache));

    const std::vector<quorvel::tools::SourceFile> files { { "/a", "a" } };
    // Each part between "::" must be a C++ identifier, so an empty part, a leading digit, a stray
    // colon, a hyphen and a blank are all refused.
    for (const char* name : { "", "ns::", "::table", "ns::1table", "ns:::table", "ns::ta-ble", "a b" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(quorvel::tools::generate_source(files, name, cache));
    }
    // A name without a namespace is accepted, which also shows that the file list was not what
    // failed above.
    EXPECT_TRUE(quorvel::tools::generate_source(files, "table", cache));
}

TEST(AssetTableBuilder, GeneratedSourceDependsOnlyOnTheFilesWithOrWithoutCache)
{
    // The first key needs escaping in a C++ literal, and the second file consists of NUL bytes.
    const std::vector<quorvel::tools::SourceFile> files { { "/a \"quoted\"\\name\n", "x" }, { "/b", std::string(3, '\0') } };
    quorvel::tools::StreamCache cache { { "/gone.js", { "old", "old stream" } } };
    auto first = quorvel::tools::generate_source(files, "ns::table", cache);
    ASSERT_TRUE(first);
    // The line feed becomes a three-digit octal escape. Such an escape ends after three digits, so
    // a digit that follows in the key cannot be drawn into it.
    EXPECT_NE(first->find(R"("/a \"quoted\"\\name\012")"), std::string::npos);
    // The cache now holds just the two files of this run: their streams were added and the entry
    // of a file that is gone was dropped.
    ASSERT_EQ(cache.size(), 2U);
    EXPECT_EQ(cache.count("/gone.js"), 0U);

    // This run starts with the cache filled by the first one and must give the same text.
    auto second = quorvel::tools::generate_source(files, "ns::table", cache);
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, *second);

    // A cached stream that does not give back the file is never used.
    quorvel::tools::StreamCache wrong { { "/b", { std::string(3, '\0'), "\x0b\x01\x80xyz\x03" } } };
    // The cached bytes equal the file, so only a check of the stream itself can turn this entry
    // down.
    auto third = quorvel::tools::generate_source(files, "ns::table", wrong);
    ASSERT_TRUE(third);
    EXPECT_EQ(*first, *third);
    // The bad entry has been replaced by a stream that does hold the file.
    EXPECT_TRUE(quorvel::tools::stream_holds(wrong.at("/b").stream, std::string(3, '\0')));
}

TEST(AssetTableBuilder, StreamHoldsOnlyTheExactBytes)
{
    auto stream = quorvel::tools::compress("hello");
    ASSERT_TRUE(stream);
    EXPECT_TRUE(quorvel::tools::stream_holds(*stream, "hello"));
    // A prefix, a longer text, one of equal length and the empty text: neither a matching start
    // nor a matching size is enough.
    for (const char* other : { "hell", "hello!", "jello", "" }) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(quorvel::tools::stream_holds(*stream, other));
    }
    // A stream that lacks its last byte is refused too.
    EXPECT_FALSE(quorvel::tools::stream_holds(stream->substr(0, stream->size() - 1), "hello"));
}

TEST(AssetTableBuilder, StreamCacheSurvivesAWriteAndIgnoresDamage)
{
    namespace fs = std::filesystem;
    const quorvel::testing::TempFolder folder;
    const fs::path path = folder / "stream-cache";
    // The second entry has NUL bytes and an empty stream, which a format built on terminators or
    // non-empty fields would lose.
    const quorvel::tools::StreamCache cache { { "/a", { "bytes", "stream" } }, { "/b", { std::string(2, '\0'), "" } } };
    ASSERT_TRUE(quorvel::tools::write_stream_cache(path, cache));
    const auto read = quorvel::tools::read_stream_cache(path);
    ASSERT_EQ(read.size(), 2U);
    EXPECT_EQ(read.at("/a").bytes, "bytes");
    EXPECT_EQ(read.at("/a").stream, "stream");
    EXPECT_EQ(read.at("/b").bytes, std::string(2, '\0'));

    // Cut short: the whole cache is dropped rather than half read.
    fs::resize_file(path, fs::file_size(path) - 3);
    EXPECT_TRUE(quorvel::tools::read_stream_cache(path).empty());
    fs::remove(path);
    // A file that does not exist reads as an empty cache, not as an error.
    EXPECT_TRUE(quorvel::tools::read_stream_cache(path).empty());
}

}
