// The quoting follows the desktop entry rules for the Exec key: a quoted argument may hold any
// character except that `"`, `` ` ``, `$` and `\` need a backslash, and the general backslash
// escape of string values is undone before the Exec value is split into arguments, so each of
// those backslashes is written twice in the file.
#include "shell/modules/desktop_entry.hpp"

#include "util/atomic_file.hpp"
#include "util/safe_file.hpp"

#include <glib.h>

#include <cstdlib>
#include <system_error>

namespace quorvel::shell::modules {

namespace {

// An entry this program writes is a few hundred bytes; anything past this is not one of ours.
constexpr std::size_t DESKTOP_ENTRY_LIMIT = 64 * 1024;

std::filesystem::path home_folder()
{
    char const* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return home;
    return g_get_home_dir();
}

std::filesystem::path base_folder(char const* variable, std::filesystem::path const& fallback_below_home)
{
    char const* value = std::getenv(variable);
    if (value != nullptr && *value == '/')
        return value;
    return home_folder() / fallback_below_home;
}

}

std::string escape_entry_value(std::string_view value)
{
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string quote_exec_argument(std::string_view argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escape_entry_value(quoted);
}

std::string application_entry_header(std::string_view product_name)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + escape_entry_value(product_name) + "\n";
}

std::string entry_file_name(std::string_view application_id)
{
    constexpr std::string_view SUFFIX = ".desktop";
    std::string name(application_id);
    if (!application_id.ends_with(SUFFIX))
        name += SUFFIX;
    return name;
}

std::filesystem::path config_home()
{
    return base_folder("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path data_home()
{
    return base_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

Result<bool> write_entry_if_changed(std::filesystem::path const& path, std::string_view text)
{
    // Whatever cannot be read (missing, a folder or a FIFO in its place, far larger than an
    // entry) counts as different; the write then says what is wrong or replaces it. A link is
    // read through, as the desktop reads it.
    auto current = util::read_small_file(path, DESKTOP_ENTRY_LIMIT, util::Links::Follow);
    if (current && *current && **current == text)
        return false;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return fail(error.message());
    if (auto written = util::write_file_atomically(path, text); !written)
        return tl::unexpected(written.error());
    return true;
}

}
