// Reading the build folder, compressing, the perfect-hash search and the C++ text of the table.
// The output must depend on nothing but the folder's contents: no paths, times or host details.

#include "tools/asset_table_builder.hpp"

#include "assets/asset_hash.hpp"
#include "util/ascii.hpp"
#include "util/safe_file.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace quorvel::tools {

namespace fs = std::filesystem;

namespace {

// The whole file, of any size, followed through a link (the build folder is the build's own).
Result<std::string> read_file(const fs::path& path)
{
    auto bytes = util::read_small_file(path, std::numeric_limits<std::size_t>::max(), util::Links::Follow);
    if (!bytes)
        return fail("cannot read " + path.string() + ": " + bytes.error().message);
    if (!*bytes)
        return fail("cannot open " + path.string());
    return std::move(**bytes);
}

// A C++ string literal holding exactly `text`. Octal escapes take at most three digits, so unlike
// hex escapes they can never swallow a following character.
std::string cpp_string_literal(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u >= 0x20 && u < 0x7f) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", u);
            out += escaped;
        }
    }
    out += '"';
    return out;
}

bool is_identifier(std::string_view part)
{
    if (part.empty() || std::isdigit(static_cast<unsigned char>(part.front())))
        return false;
    return std::all_of(part.begin(), part.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

}

Result<std::vector<SourceFile>> collect_files(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return fail("not a folder: " + folder.string());

    std::vector<SourceFile> files;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec);
    if (ec)
        return fail("cannot list " + folder.string() + ": " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            return fail("cannot list " + folder.string() + ": " + ec.message());
        const fs::path& path = it->path();
        if (it->is_directory(ec))
            continue;
        if (!it->is_regular_file(ec))
            return fail("neither a file nor a folder: " + path.string());
        auto bytes = read_file(path);
        if (!bytes)
            return tl::unexpected(bytes.error());
        files.push_back({ "/" + path.lexically_relative(folder).generic_string(), std::move(*bytes) });
    }
    if (ec)
        return fail("cannot list " + folder.string() + ": " + ec.message());

    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
    return files;
}

std::string_view content_type_for(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> types { {
        { "css", "text/css" },
        { "gif", "image/gif" },
        { "htm", "text/html" },
        { "html", "text/html" },
        { "ico", "image/x-icon" },
        { "jpeg", "image/jpeg" },
        { "jpg", "image/jpeg" },
        { "js", "text/javascript" },
        { "json", "application/json" },
        { "map", "application/json" },
        { "mjs", "text/javascript" },
        { "mp3", "audio/mpeg" },
        { "otf", "font/otf" },
        { "png", "image/png" },
        { "svg", "image/svg+xml" },
        { "ttf", "font/ttf" },
        { "txt", "text/plain" },
        { "wasm", "application/wasm" },
        { "wav", "audio/wav" },
        { "webmanifest", "application/manifest+json" },
        { "webp", "image/webp" },
        { "woff", "font/woff" },
        { "woff2", "font/woff2" },
        { "xml", "application/xml" },
    } };
    static_assert(std::is_sorted(types.begin(), types.end()));

    const auto name_start = path.find_last_of('/');
    const std::string_view name = name_start == std::string_view::npos ? path : path.substr(name_start + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return "application/octet-stream";
    const std::string extension = util::ascii_lower(name.substr(dot + 1));
    const auto found = std::lower_bound(types.begin(), types.end(), extension,
                                        [](const auto& entry, const std::string& ext) { return entry.first < ext; });
    if (found == types.end() || found->first != extension)
        return "application/octet-stream";
    return found->second;
}

Result<std::string> compress(std::string_view bytes)
{
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    if (out.empty())
        return fail("file too large to compress");
    size_t out_size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const uint8_t*>(bytes.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return fail("brotli compression failed");
    out.resize(out_size);

    // The program trusts its table, so a stream that does not give back the file exactly must
    // never get into it.
    if (!stream_holds(out, bytes))
        return fail("brotli stream does not decompress to its file");
    return out;
}

bool stream_holds(std::string_view stream, std::string_view bytes)
{
    // One byte of room beyond the file, so a stream holding more than the file cannot pass.
    std::string check(bytes.size() + 1, '\0');
    size_t check_size = check.size();
    return BrotliDecoderDecompress(stream.size(), reinterpret_cast<const uint8_t*>(stream.data()), &check_size,
                                   reinterpret_cast<uint8_t*>(check.data()))
        == BROTLI_DECODER_RESULT_SUCCESS
        && check_size == bytes.size() && std::string_view(check.data(), check_size) == bytes;
}

namespace {

constexpr std::string_view CACHE_MAGIC = "quorvel-asset-streams-1\n";

void put_text(std::string& out, std::string_view text)
{
    const std::uint64_t size = text.size();
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(text);
}

bool take_text(std::string_view& in, std::string& text)
{
    std::uint64_t size = 0;
    if (in.size() < sizeof size)
        return false;
    std::memcpy(&size, in.data(), sizeof size);
    in.remove_prefix(sizeof size);
    if (size > in.size())
        return false;
    text.assign(in.substr(0, size));
    in.remove_prefix(size);
    return true;
}

}

StreamCache read_stream_cache(const fs::path& path)
{
    auto text = read_file(path);
    if (!text || std::string_view(*text).substr(0, CACHE_MAGIC.size()) != CACHE_MAGIC)
        return {};
    std::string_view in = std::string_view(*text).substr(CACHE_MAGIC.size());
    StreamCache cache;
    while (!in.empty()) {
        std::string key;
        CachedStream entry;
        if (!take_text(in, key) || !take_text(in, entry.bytes) || !take_text(in, entry.stream))
            return {};
        cache.emplace(std::move(key), std::move(entry));
    }
    return cache;
}

VoidResult write_stream_cache(const fs::path& path, const StreamCache& cache)
{
    std::string out(CACHE_MAGIC);
    for (const auto& [key, entry] : cache) {
        put_text(out, key);
        put_text(out, entry.bytes);
        put_text(out, entry.stream);
    }
    return write_if_changed(path, out);
}

Result<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys)
{
    if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size())
        return fail("a key is given twice");
    if (keys.empty())
        return PerfectHash {};
    if (keys.size() > 0xffff)
        return fail("too many keys");

    const auto slot_count = static_cast<std::uint32_t>(keys.size());
    const std::uint32_t bucket_count = assets::detail::bucket_count_for(slot_count);
    const std::uint64_t displacement_limit = std::uint64_t { slot_count } * slot_count;

    for (std::uint64_t seed = 0; seed < 1000; ++seed) {
        std::vector<assets::detail::KeyHash> hashes;
        std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
        for (std::uint32_t i = 0; i < slot_count; ++i) {
            hashes.push_back(assets::detail::split_hash(assets::detail::hash_key(keys[i], seed), bucket_count,
                                                        slot_count));
            buckets[hashes.back().bucket].push_back(i);
        }

        // Largest buckets first, while most slots are still free; ties by bucket number so the
        // order never depends on the sort implementation.
        std::vector<std::uint32_t> order(bucket_count);
        std::iota(order.begin(), order.end(), 0U);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return buckets[a].size() > buckets[b].size();
        });

        PerfectHash result { seed, std::vector<std::uint32_t>(bucket_count, 0),
                             std::vector<std::uint32_t>(slot_count, 0) };
        std::vector<bool> taken(slot_count, false);
        bool placed_all = true;
        for (std::uint32_t bucket : order) {
            const auto& members = buckets[bucket];
            if (members.empty())
                continue;
            bool placed = false;
            std::vector<std::uint32_t> slots(members.size());
            for (std::uint64_t k = 0; k < displacement_limit && !placed; ++k) {
                placed = true;
                for (std::size_t j = 0; j < members.size() && placed; ++j) {
                    slots[j] = assets::detail::slot_for(hashes[members[j]], static_cast<std::uint32_t>(k), slot_count);
                    placed = !taken[slots[j]] && std::find(slots.begin(), slots.begin() + j, slots[j]) == slots.begin() + j;
                }
                if (placed) {
                    result.displacements[bucket] = static_cast<std::uint32_t>(k);
                    for (std::size_t j = 0; j < members.size(); ++j) {
                        taken[slots[j]] = true;
                        result.slots[slots[j]] = members[j];
                    }
                }
            }
            if (!placed) {
                placed_all = false;
                break;
            }
        }
        if (placed_all)
            return result;
    }
    return fail("no perfect hash found for these keys");
}

Result<std::string> generate_source(const std::vector<SourceFile>& files, std::string_view function_name,
                                    StreamCache& cache)
{
    const auto split = function_name.rfind("::");
    const std::string_view name_space = split == std::string_view::npos ? "" : function_name.substr(0, split);
    const std::string_view function = split == std::string_view::npos ? function_name : function_name.substr(split + 2);
    if (!is_identifier(function))
        return fail("not a function name: " + std::string(function_name));
    for (std::size_t start = 0; split != std::string_view::npos;) {
        const auto next = name_space.find("::", start);
        if (!is_identifier(name_space.substr(start, next == std::string_view::npos ? next : next - start)))
            return fail("not a function name: " + std::string(function_name));
        if (next == std::string_view::npos)
            break;
        start = next + 2;
    }

    std::vector<std::string> keys;
    for (const auto& file : files)
        keys.push_back(file.key);
    if (!std::is_sorted(keys.begin(), keys.end()))
        return fail("files are not sorted by key");
    auto hash = build_perfect_hash(keys);
    if (!hash)
        return tl::unexpected(hash.error());

    std::ostringstream out;
    out << "// Generated by asset_table_gen from the page's build folder; do not edit.\n"
           "#include \"assets/asset_table.hpp\"\n\n"
           "namespace {\n\n";

    StreamCache streams;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::optional<std::string> stream;
        if (const auto cached = cache.find(files[i].key); cached != cache.end()
            && cached->second.bytes == files[i].bytes && stream_holds(cached->second.stream, files[i].bytes))
            stream = std::move(cached->second.stream);
        if (!stream) {
            auto compressed = compress(files[i].bytes);
            if (!compressed)
                return tl::unexpected(Error { files[i].key + ": " + compressed.error().message });
            stream = std::move(*compressed);
        }
        out << "// " << cpp_string_literal(files[i].key) << "\n"
            << "constexpr unsigned char data_" << i << "[] = {";
        for (std::size_t b = 0; b < stream->size(); ++b) {
            out << (b % 24 == 0 ? "\n" : "") << static_cast<unsigned>(static_cast<unsigned char>((*stream)[b])) << ",";
        }
        out << "\n};\n\n";
        streams[files[i].key] = CachedStream { files[i].bytes, std::move(*stream) };
    }
    cache = std::move(streams);

    if (files.empty()) {
        out << "}\n\n";
    } else {
        out << "constexpr quorvel::assets::Asset entries[] = {\n";
        for (std::size_t i = 0; i < files.size(); ++i) {
            out << "    { " << cpp_string_literal(files[i].key) << ", "
                << cpp_string_literal(content_type_for(files[i].key)) << ", data_" << i << ", sizeof data_" << i
                << ", " << files[i].bytes.size() << "U },\n";
        }
        out << "};\n\nconstexpr std::uint32_t displacements[] = {";
        for (std::size_t b = 0; b < hash->displacements.size(); ++b)
            out << (b % 16 == 0 ? "\n    " : " ") << hash->displacements[b] << "U,";
        out << "\n};\n\nconstexpr std::uint32_t slots[] = {";
        for (std::size_t s = 0; s < hash->slots.size(); ++s)
            out << (s % 16 == 0 ? "\n    " : " ") << hash->slots[s] << "U,";
        out << "\n};\n\n}\n\n";
    }

    if (!name_space.empty())
        out << "namespace " << name_space << " {\n\n";
    out << "const quorvel::assets::AssetTable& " << function << "()\n{\n    static constexpr quorvel::assets::AssetTable table {\n";
    if (files.empty())
        out << "        nullptr, 0, nullptr, 0, nullptr, " << hash->seed << "ULL,\n";
    else
        out << "        entries, " << files.size() << ", displacements, " << hash->displacements.size()
            << ", slots, " << hash->seed << "ULL,\n";
    out << "    };\n    return table;\n}\n";
    if (!name_space.empty())
        out << "\n}\n";
    return out.str();
}

VoidResult write_if_changed(const fs::path& path, std::string_view text)
{
    if (auto existing = read_file(path); existing && *existing == text)
        return {};

    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    const fs::path temporary = path.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            fs::remove(temporary, ec);
            return fail("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return fail("cannot replace " + path.string() + ": " + ec.message());
    }
    return {};
}

}
