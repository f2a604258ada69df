// Builds the embedded asset table from the page's build folder: reads every file, compresses it
// as one raw brotli stream, finds a perfect hash over the keys and writes the table as C++ source.
// Runs at build time only; the program itself never links this.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::tools {

struct SourceFile {
    std::string key;   // "/" + path inside the folder, '/'-separated
    std::string bytes; // the file's contents
};

// Every regular file below `folder` (links followed), sorted by key so that the same folder
// always gives the same table. Errors: the folder is missing or not a folder, an entry that is
// neither file nor folder, a file that cannot be read.
[[nodiscard]] Result<std::vector<SourceFile>> collect_files(const std::filesystem::path& folder);

// The MIME type served for a path, chosen from its extension (letter case ignored);
// "application/octet-stream" for anything unknown.
std::string_view content_type_for(std::string_view path);

// One raw brotli stream of `bytes` at the highest quality, checked by decompressing it again.
[[nodiscard]] Result<std::string> compress(std::string_view bytes);

struct PerfectHash {
    std::uint64_t seed = 0;
    std::vector<std::uint32_t> displacements; // one per bucket
    std::vector<std::uint32_t> slots;         // slot -> index into the key list
};

// A minimal perfect hash over `keys` in the scheme of assets/asset_hash.hpp: every key lands in
// its own slot, and slots[slot of keys[i]] == i. The search tries seeds in a fixed order, so the
// same keys always give the same result. Errors: a key given twice, or no seed found.
[[nodiscard]] Result<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys);

// True when `stream` is one brotli stream that decompresses to exactly `bytes`.
bool stream_holds(std::string_view stream, std::string_view bytes);

// The streams of the previous run, by key, with the bytes each was made from. A file whose bytes
// are unchanged reuses its stream (after stream_holds checks it), so an unchanged page is not
// compressed again at every build; quality-11 compression is the slow part of the generator.
struct CachedStream {
    std::string bytes;
    std::string stream;
};
using StreamCache = std::map<std::string, CachedStream>;

// An empty cache when the file is missing or not a cache this generator wrote.
StreamCache read_stream_cache(const std::filesystem::path& path);
[[nodiscard]] VoidResult write_stream_cache(const std::filesystem::path& path, const StreamCache& cache);

// C++ source that defines `const quorvel::assets::AssetTable& <function_name>()` for `files`
// (which must be sorted by key and unique, as collect_files returns them). `function_name` is a
// qualified name such as "quorvel::assets::detail::embedded_table". `cache` is read for streams
// to reuse and left holding exactly the streams of `files`.
[[nodiscard]] Result<std::string> generate_source(const std::vector<SourceFile>& files,
                                                  std::string_view function_name, StreamCache& cache);

// Writes `text` to `path` unless the file already holds exactly that text, so that an unchanged
// table is not compiled again. Writes to a temporary file beside it and renames it into place.
[[nodiscard]] VoidResult write_if_changed(const std::filesystem::path& path, std::string_view text);

}
