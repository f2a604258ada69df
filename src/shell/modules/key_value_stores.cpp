// Store files are read through util::read_small_file, which tells a missing file (an empty store)
// apart from one that cannot be read; they are written through util::write_file_atomically. The
// lock is held across file input and output: stores are small and the worker calls one at a time.
#include "shell/modules/key_value_stores.hpp"

#include "util/atomic_file.hpp"
#include "util/data_folder.hpp"
#include "util/json_nesting.hpp"
#include "util/safe_file.hpp"

#include <cstdio>

namespace quorvel::shell::modules {

namespace {

// Keeps named JSON objects in memory and moves them to and from files in one folder. A page first
// loads a store by name and gets an id; the other operations on a store take that id, look the
// store up and work on its values in memory. Changes set a flag that a successful write or a
// reload clears, and save_unsaved uses it to pick the stores to write. One mutex guards the whole
// map, and each public operation holds it from lookup to result.
tl::unexpected<Error> refuse_name(std::string_view why)
{
    return fail("invalid store name: " + std::string(why));
}

tl::unexpected<Error> not_loaded(std::uint64_t id)
{
    return fail("store not loaded: " + std::to_string(id));
}

}

VoidResult check_store_name(std::string_view name)
{
    if (name.empty())
        return refuse_name("the name is empty");
    if (name == "." || name == "..")
        return refuse_name("the name must be a file name");
    for (char c : name) {
        if (c == '/' || c == '\\')
            return refuse_name("the name must be a plain file name without folders");
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return refuse_name("the name contains a control character");
    }
    if (util::is_core_file_name(name))
        return refuse_name("the name belongs to the application's own files");
    return {};
}

KeyValueStores::KeyValueStores(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

Result<KeyValueStores::Loaded> KeyValueStores::load(std::string_view name)
{
    if (auto checked = check_store_name(name); !checked)
        return tl::unexpected(checked.error());
    // The search by name and the insertion below happen under one lock, so two loads of the same
    // name cannot open two stores over the same file.
    std::lock_guard lock(m_lock);
    for (auto const& [id, open] : m_stores) {
        if (open.name == name)
            return Loaded { id, open.kept_aside };
    }
    std::string file_name(name);
    std::string kept_aside;
    auto values = read_file(file_name);
    if (!values) {
        // A damaged file would fail every start the same way: it is kept aside for the user and
        // the store starts empty, with the page's defaults.
        auto aside = util::keep_aside(m_folder / file_name);
        // When the file cannot be moved aside, the caller gets the original read error and no
        // store is added, so a later load tries the file again.
        if (!aside)
            return tl::unexpected(values.error());
        std::fprintf(stderr, "[store] %s; kept it as %s and started the store empty\n", values.error().message.c_str(),
                     aside->filename().c_str());
        kept_aside = aside->filename().string();
        values = nlohmann::json::object();
    }
    // Ids start at 1 and are not reused, since stores are never taken out of the map.
    std::uint64_t id = m_next_id++;
    // The name of the kept copy is copied here and moved only in the return below; later loads of
    // this store need it too. The store starts as saved, so an untouched empty store is not
    // written by save_unsaved.
    m_stores.emplace(id, Store { std::move(file_name), std::move(*values), false, kept_aside });
    return Loaded { id, std::move(kept_aside) };
}

std::optional<std::uint64_t> KeyValueStores::find(std::string_view name) const
{
    std::lock_guard lock(m_lock);
    for (auto const& [id, open] : m_stores) {
        if (open.name == name)
            return id;
    }
    return std::nullopt;
}

Result<std::optional<nlohmann::json>> KeyValueStores::get(std::uint64_t id, std::string const& key) const
{
    std::lock_guard lock(m_lock);
    Store const* found = store(id);
    if (found == nullptr)
        return not_loaded(id);
    // A key that holds JSON null is found and returned as null; only an absent key gives the empty
    // optional.
    auto value = found->values.find(key);
    if (value == found->values.end())
        return std::optional<nlohmann::json> {};
    return std::optional<nlohmann::json> { *value };
}

VoidResult KeyValueStores::set(std::uint64_t id, std::string const& key, nlohmann::json value)
{
    std::lock_guard lock(m_lock);
    Store* found = store(id);
    if (found == nullptr)
        return not_loaded(id);
    // Adds the key or replaces its value. This relies on the values being an object, and the store
    // counts as changed even when the new value equals the old one.
    found->values[key] = std::move(value);
    found->unsaved = true;
    return {};
}

Result<bool> KeyValueStores::remove(std::uint64_t id, std::string const& key)
{
    std::lock_guard lock(m_lock);
    Store* found = store(id);
    if (found == nullptr)
        return not_loaded(id);
    bool existed = found->values.erase(key) > 0;
    if (existed)
        found->unsaved = true;
    return existed;
}

Result<bool> KeyValueStores::has(std::uint64_t id, std::string const& key) const
{
    std::lock_guard lock(m_lock);
    Store const* found = store(id);
    if (found == nullptr)
        return not_loaded(id);
    return found->values.contains(key);
}

Result<nlohmann::json> KeyValueStores::contents(std::uint64_t id) const
{
    std::lock_guard lock(m_lock);
    Store const* found = store(id);
    if (found == nullptr)
        return not_loaded(id);
    return found->values;
}

VoidResult KeyValueStores::clear(std::uint64_t id)
{
    std::lock_guard lock(m_lock);
    Store* found = store(id);
    if (found == nullptr)
        return not_loaded(id);
    // Clearing an empty store leaves the flag as it was: if its last key was just removed, that
    // change still waits to be written.
    if (!found->values.empty())
        found->unsaved = true;
    found->values = nlohmann::json::object();
    return {};
}

VoidResult KeyValueStores::reload(std::uint64_t id)
{
    std::lock_guard lock(m_lock);
    Store* found = store(id);
    if (found == nullptr)
        return not_loaded(id);
    // The file is read into a local first, so a failure returns before the store is touched.
    // Unlike load, this does not move a bad file aside.
    auto values = read_file(found->name);
    if (!values)
        return tl::unexpected(values.error());
    found->values = std::move(*values);
    found->unsaved = false;
    return {};
}

VoidResult KeyValueStores::save(std::uint64_t id)
{
    std::lock_guard lock(m_lock);
    Store* found = store(id);
    if (found == nullptr)
        return not_loaded(id);
    // An explicit save writes even when nothing is marked unsaved.
    return write_file(*found);
}

std::vector<Error> KeyValueStores::save_unsaved()
{
    std::lock_guard lock(m_lock);
    std::vector<Error> failures;
    for (auto& [id, open] : m_stores) {
        if (!open.unsaved)
            continue;
        if (auto written = write_file(open); !written)
            failures.push_back(written.error());
    }
    return failures;
}

// The caller must hold m_lock, and keep it for as long as it uses the pointer. Taking the lock
// here would deadlock, as the mutex is not recursive.
KeyValueStores::Store* KeyValueStores::store(std::uint64_t id)
{
    auto found = m_stores.find(id);
    return found == m_stores.end() ? nullptr : &found->second;
}

KeyValueStores::Store const* KeyValueStores::store(std::uint64_t id) const
{
    auto found = m_stores.find(id);
    return found == m_stores.end() ? nullptr : &found->second;
}

Result<nlohmann::json> KeyValueStores::read_file(std::string const& name) const
{
    // A file that is not a JSON object (another program's file, a damaged store) is refused
    // rather than treated as empty: the next save would otherwise replace it.
    auto text = util::read_small_file(m_folder / name, STORE_FILE_LIMIT);
    if (!text)
        return fail("failed to load store " + name + ": " + text.error().message);
    // The read has three outcomes: an error, no file, or text. Only the missing file becomes an
    // empty store; a file with empty text goes on to the parser and is refused as invalid JSON.
    if (!*text)
        return nlohmann::json::object();
    if (auto nesting = util::check_json_nesting(**text); !nesting)
        return fail("failed to load store " + name + ": " + nesting.error().message);
    // With exceptions turned off, the parser reports bad input as a discarded value, which the
    // next check turns into an error.
    auto values = nlohmann::json::parse(**text, nullptr, false);
    if (values.is_discarded())
        return fail("failed to load store " + name + ": the file is not valid JSON");
    if (!values.is_object())
        return fail("failed to load store " + name + ": the file does not hold a JSON object");
    return values;
}

VoidResult KeyValueStores::write_file(Store& store) const
{
    // Bytes that are not valid UTF-8 are written as the replacement character; the default handler
    // would throw instead. The values in memory keep the original bytes.
    std::string text = store.values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    // Refused here rather than at the next start, where a file past the limit would be kept aside
    // and the store opened empty.
    if (text.size() > STORE_FILE_LIMIT) {
        return fail("failed to save store " + store.name + ": the file would be " + std::to_string(text.size())
                    + " bytes, larger than the " + std::to_string(STORE_FILE_LIMIT) + " bytes a store file may hold");
    }
    if (auto written = util::write_file_atomically(m_folder / store.name, text); !written)
        return fail("failed to save store " + store.name + ": " + written.error().message);
    // Reached only after a successful write, so a store that failed keeps its flag and the next
    // save_unsaved tries it again.
    store.unsaved = false;
    return {};
}

}
