// The shape of the embedded asset table. The table itself is C++ source written at build time by
// tools/asset_table_gen from the page's build folder; this header is all that source and its
// readers share. Nothing here decompresses or looks anything up (see assets.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::assets {

// One file of the page's build folder.
struct Asset {
    std::string_view key;          // "/" + the file's path inside the build folder, '/'-separated
    std::string_view content_type; // MIME type chosen from the extension, without parameters
    const unsigned char* data;     // the file's bytes as one raw brotli stream
    std::size_t size;              // length of the brotli stream in bytes
    std::size_t original_size;     // length of the file itself in bytes
};

// A table with a minimal perfect hash over its keys (see asset_hash.hpp for the scheme).
// Invariants, guaranteed by the generator: every key is unique, `slots[slot_for(key)]` is the
// index of that key's entry in `entries`, and `entries` is sorted by key.
struct AssetTable {
    const Asset* entries;
    std::size_t entry_count;
    const std::uint32_t* displacements; // one per bucket
    std::uint32_t bucket_count;         // 0 only for an empty table
    const std::uint32_t* slots;         // slot -> entry index; entry_count slots
    std::uint64_t seed;                 // seed of the key hash that made the hash perfect
};

}
