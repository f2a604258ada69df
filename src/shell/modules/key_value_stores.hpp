// The key-value store module's files: one JSON object per store, kept in one folder (the data
// directory) under a plain file name. Names are confined to that folder; a refused name changes
// nothing. Values live in memory between saves; a save replaces the file atomically, so a failed
// save leaves the old file whole and the values still in memory.
//
// Thread-safe: the module's commands run on the shell's worker, the exit write on the main thread.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::shell::modules {

// Error "invalid store name: ..." unless `name` is a plain file name: not empty, not "." or "..",
// without "/" or "\" (so neither absolute nor reaching into another folder), without NUL or
// other control characters, and not one of the core's own files (util::is_core_file_name).
[[nodiscard]] VoidResult check_store_name(std::string_view name);

// The largest store file, in bytes, for writing and reading alike: a save that would write more is
// refused, so every file a save wrote is read back at the next start. The notes workspace is kept
// as JSON text inside the file (each quote escaped once more), so a page of about 100 characters a
// line takes about 200 bytes a line; 64 MiB holds some 300,000 such lines.
inline constexpr std::size_t STORE_FILE_LIMIT = 64 * 1024 * 1024;

class KeyValueStores {
public:
    // `folder` must exist; it is where every store file lives.
    explicit KeyValueStores(std::filesystem::path folder);

    struct Loaded {
        std::uint64_t id;
        // The file name under which this process kept the store's unreadable file aside, or empty.
        std::string kept_aside;
    };

    // Opens the store of file `name` and returns its resource id; the same name gives the same id
    // (and the values in memory, saved or not) for the life of the process. A missing file opens
    // an empty store. A file that cannot be read as a store (not a regular file, a link, larger
    // than STORE_FILE_LIMIT, not a JSON object, nested too deep) is renamed aside
    // (util::keep_aside, told on standard error) and an empty store opened; every load of the name
    // names that copy, so a page loaded again can still tell the user. Errors: the name check's;
    // "failed to load store <name>: <cause>" when such a file cannot be moved aside.
    [[nodiscard]] Result<Loaded> load(std::string_view name);
    // The id of a store already opened under `name`, or nothing.
    [[nodiscard]] std::optional<std::uint64_t> find(std::string_view name) const;

    // Every operation below fails with "store not loaded: <id>" for an id that load never gave.

    // The key's value, or nothing when the store has no such key.
    [[nodiscard]] Result<std::optional<nlohmann::json>> get(std::uint64_t id, std::string const& key) const;
    [[nodiscard]] VoidResult set(std::uint64_t id, std::string const& key, nlohmann::json value);
    // Whether the key existed.
    [[nodiscard]] Result<bool> remove(std::uint64_t id, std::string const& key);
    [[nodiscard]] Result<bool> has(std::uint64_t id, std::string const& key) const;
    // All keys and values, as one JSON object.
    [[nodiscard]] Result<nlohmann::json> contents(std::uint64_t id) const;
    // Removes every key (the file changes on the next save).
    [[nodiscard]] VoidResult clear(std::uint64_t id);
    // Replaces the values in memory with the file's (an empty store when the file is missing),
    // dropping unsaved changes. A file that cannot be read as a store is an error here (left as
    // it is) and leaves the values in memory as they were.
    [[nodiscard]] VoidResult reload(std::uint64_t id);
    // Writes the store's file now. Error "failed to save store <name>: <cause>", among them the
    // file being larger than STORE_FILE_LIMIT; the old file is then whole and the values stay in
    // memory, still marked unsaved.
    [[nodiscard]] VoidResult save(std::uint64_t id);

    // Writes every store that has changes not yet saved; one failure does not stop the others.
    // Returns the failures' errors, in no particular order.
    [[nodiscard]] std::vector<Error> save_unsaved();

private:
    struct Store {
        std::string name;      // plain file name inside m_folder
        nlohmann::json values; // always an object
        bool unsaved = false;  // values differ from what was last read or written
        std::string kept_aside; // the name of the unreadable file kept aside at load, or empty
    };

    [[nodiscard]] Store* store(std::uint64_t id);
    [[nodiscard]] Store const* store(std::uint64_t id) const;
    [[nodiscard]] Result<nlohmann::json> read_file(std::string const& name) const;
    [[nodiscard]] VoidResult write_file(Store& store) const;

    std::filesystem::path const m_folder;
    mutable std::mutex m_lock;
    std::map<std::uint64_t, Store> m_stores; // guarded by m_lock
    std::uint64_t m_next_id = 1;             // guarded by m_lock
};

}
