// Store files are read with plain POSIX calls so that a missing file (an empty store) is told
// apart from one that cannot be read; they are written through util::write_file_atomically. The
// lock is held across file input and output: stores are small and the worker calls one at a time.
#include "shell/modules/key_value_stores.hpp"

#include "util/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

namespace quorvel::shell::modules {

namespace {

tl::unexpected<Error> refuse_name(std::string_view why)
{
    return fail("invalid store name: " + std::string(why));
}

tl::unexpected<Error> not_loaded(std::uint64_t id)
{
    return fail("store not loaded: " + std::to_string(id));
}

std::string system_message(int error_number)
{
    return std::generic_category().message(error_number);
}

// The whole file, nothing when it does not exist, or the system's error text.
Result<std::optional<std::string>> read_whole_file(std::filesystem::path const& path)
{
    // O_NONBLOCK so that a FIFO in the store's place cannot stall the worker; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string> {};
        return fail(system_message(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            int error_number = errno;
            ::close(fd);
            return fail(system_message(error_number));
        }
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return std::optional<std::string> { std::move(text) };
}

// "20261217-094329": the UTC second, for the names of files kept aside.
std::string file_stamp(std::chrono::system_clock::time_point instant)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
    std::tm utc {};
    ::gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &utc);
    return text;
}

// Renames `from` to `to` unless `to` exists. Falls back to a checked rename on file systems
// without RENAME_NOREPLACE.
bool rename_without_replacing(std::filesystem::path const& from, std::filesystem::path const& to, int& error_number)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    error_number = errno;
    if (error_number != EINVAL && error_number != ENOSYS)
        return false;
    std::error_code exists_error;
    if (std::filesystem::exists(to, exists_error)) {
        error_number = EEXIST;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error_number = errno;
    return false;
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
    return {};
}

KeyValueStores::KeyValueStores(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

Result<std::uint64_t> KeyValueStores::load(std::string_view name)
{
    if (auto checked = check_store_name(name); !checked)
        return tl::unexpected(checked.error());
    std::lock_guard lock(m_lock);
    for (auto const& [id, open] : m_stores) {
        if (open.name == name)
            return id;
    }
    std::string file_name(name);
    auto text = read_text(file_name);
    if (!text)
        return tl::unexpected(text.error());
    auto values = *text ? parse_store(file_name, **text) : nlohmann::json::object();
    if (!values) {
        // Never written over: the unreadable file is kept under a name that says so, and the
        // store starts empty. When it cannot be moved, the load fails and the file stays.
        auto aside = set_aside(file_name);
        if (!aside)
            return tl::unexpected(values.error());
        std::fprintf(stderr, "[store] %s; kept it as %s and opened an empty store\n", values.error().message.c_str(),
            aside->c_str());
        values = nlohmann::json::object();
    }
    std::uint64_t id = m_next_id++;
    m_stores.emplace(id, Store { std::move(file_name), std::move(*values), false });
    return id;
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

Result<std::optional<std::string>> KeyValueStores::read_text(std::string const& name) const
{
    auto text = read_whole_file(m_folder / name);
    if (!text)
        return fail("failed to load store " + name + ": " + text.error().message);
    return text;
}

Result<nlohmann::json> KeyValueStores::parse_store(std::string const& name, std::string const& text)
{
    auto values = nlohmann::json::parse(text, nullptr, false);
    if (values.is_discarded())
        return fail("failed to load store " + name + ": the file is not valid JSON");
    if (!values.is_object())
        return fail("failed to load store " + name + ": the file does not hold a JSON object");
    return values;
}

Result<nlohmann::json> KeyValueStores::read_file(std::string const& name) const
{
    // A file that is not a JSON object (another program's file, a damaged store) is refused
    // rather than treated as empty: the next save would otherwise replace it.
    auto text = read_text(name);
    if (!text)
        return tl::unexpected(text.error());
    if (!*text)
        return nlohmann::json::object();
    return parse_store(name, **text);
}

Result<std::string> KeyValueStores::set_aside(std::string const& name) const
{
    std::filesystem::path const original(name);
    std::string const base = original.stem().string() + ".unreadable-" + file_stamp(std::chrono::system_clock::now());
    std::string const extension = original.extension().string();
    int error_number = 0;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string aside = base + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + extension;
        if (rename_without_replacing(m_folder / name, m_folder / aside, error_number))
            return aside;
        if (error_number != EEXIST)
            break;
    }
    std::fprintf(stderr, "[store] failed to keep %s aside: %s\n", name.c_str(), system_message(error_number).c_str());
    return fail(system_message(error_number));
}

VoidResult KeyValueStores::write_file(Store& store) const
{
    std::string text = store.values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    if (auto written = util::write_file_atomically(m_folder / store.name, text); !written)
        return fail("failed to save store " + store.name + ": " + written.error().message);
    store.unsaved = false;
    return {};
}

}
