// Lookup in the generated perfect-hash table, the request-path fallbacks and decompression.

#include "assets/assets.hpp"

#include "assets/asset_hash.hpp"

#include <brotli/decode.h>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <optional>

namespace quorvel::assets {

namespace {

// Percent-decoding through GLib; nullopt for a bad escape or an encoded NUL, which no key holds.
std::optional<std::string> percent_decode(std::string_view path)
{
    const std::string owned(path);
    // The null last argument forbids no extra characters, so an encoded slash (%2F) decodes to a
    // plain "/" and then counts as a path separator.
    g_autofree gchar* decoded = g_uri_unescape_segment(owned.data(), owned.data() + owned.size(), nullptr);
    if (!decoded)
        return std::nullopt;
    return std::string(decoded);
}

}

const Asset* find(const AssetTable& table, std::string_view key)
{
    // An empty table has no slots, and the hash arithmetic below would take a remainder by zero.
    if (table.entry_count == 0)
        return nullptr;
    const auto slot_count = static_cast<std::uint32_t>(table.entry_count);
    const auto hash = detail::split_hash(detail::hash_key(key, table.seed), table.bucket_count, slot_count);
    const Asset& candidate = table.entries[table.slots[detail::slot_for(hash, table.displacements[hash.bucket], slot_count)]];
    // An unknown key also lands on some slot, so only this comparison tells a hit from a miss.
    return candidate.key == key ? &candidate : nullptr;
}

const Asset* resolve(const AssetTable& table, std::string_view request_path)
{
    static constexpr std::string_view index = "/index.html";
    std::optional<std::string> path = percent_decode(request_path);
    if (!path)
        return find(table, index);
    // Drops a single slash: "/docs/" becomes "/docs", "/" becomes empty and gets the index page,
    // and "/docs//" still ends in one.
    if (!path->empty() && path->back() == '/')
        path->pop_back();
    if (path->empty())
        return find(table, index);
    // Every key starts with "/", so "docs" is looked up as "/docs".
    if (path->front() != '/')
        path->insert(path->begin(), '/');

    // For "/docs" the order is "/docs", "/docs.html", "/docs/index.html", then "/index.html"; a
    // real file therefore wins over a page of the same name.
    if (const Asset* exact = find(table, *path))
        return exact;
    if (const Asset* page = find(table, *path + ".html"))
        return page;
    if (const Asset* folder = find(table, *path + "/index.html"))
        return folder;
    return find(table, index);
}

const Asset* find(std::string_view key)
{
    return find(detail::embedded_table(), key);
}

const Asset* resolve(std::string_view request_path)
{
    return resolve(detail::embedded_table(), request_path);
}

std::span<const Asset> all()
{
    const AssetTable& table = detail::embedded_table();
    return { table.entries, table.entry_count };
}

std::string decompress(const Asset& asset)
{
    std::string out(asset.original_size, '\0');
    size_t out_size = out.size();
    // out_size goes in as the buffer's capacity and comes back as the bytes written: a stream
    // longer than original_size fails to decode, and a shorter one is caught by the size
    // comparison.
    if (BrotliDecoderDecompress(asset.size, asset.data, &out_size, reinterpret_cast<uint8_t*>(out.data()))
            != BROTLI_DECODER_RESULT_SUCCESS
        || out_size != asset.original_size) {
        std::fprintf(stderr, "embedded asset %.*s is damaged; the executable must be rebuilt\n",
                     static_cast<int>(asset.key.size()), asset.key.data());
        std::abort();
    }
    return out;
}

}
