// Parsing and loading `.env` files. Nothing here reports an error: a `.env` that cannot be read or
// parsed must never stop start-up.

#include "startup/env_file.hpp"

#include "util/safe_file.hpp"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace quorvel::startup {

namespace fs = std::filesystem;

namespace {

// Turns `.env` text into name/value entries and copies the permitted ones into an Environment.
// Text is cut into lines, each line is split at its "=", and the value is read according to its
// quoting; a line that fails a step yields nullopt and is dropped alone. Loading walks the entries
// in file order and sets a variable only when it is not set yet. Precedence therefore comes from
// order alone: the file loaded first wins.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim_left(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view trim_right(std::string_view text)
{
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool is_name_start(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool is_name_char(char c)
{
    return is_name_start(c) || (c >= '0' && c <= '9');
}

// What may follow a closing quote: nothing, blanks, or blanks and a comment.
bool only_comment_left(std::string_view rest)
{
    rest = trim_left(rest);
    return rest.empty() || rest.front() == '#';
}

// Expects leading blanks to be gone, since the first character picks the form. nullopt rejects the
// whole line, while an empty string is a valid value: `NAME=` gives an entry with an empty value.
std::optional<std::string> parse_value(std::string_view text)
{
    if (text.empty())
        return std::string();

    if (text.front() == '\'') {
        const auto close = text.find('\'', 1);
        if (close == std::string_view::npos || !only_comment_left(text.substr(close + 1)))
            return std::nullopt;
        // `close` counts from the opening quote: for 'ab' it is 3, and substr(1, 2) gives ab.
        return std::string(text.substr(1, close - 1));
    }

    if (text.front() == '"') {
        std::string value;
        for (std::size_t i = 1; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"')
                return only_comment_left(text.substr(i + 1)) ? std::optional(value) : std::nullopt;
            if (c != '\\') {
                value += c;
                continue;
            }
            // Steps onto the escaped character; a backslash at the very end has nothing to escape
            // and rejects the line.
            if (++i == text.size())
                return std::nullopt;
            switch (text[i]) {
            case 'n': value += '\n'; break;
            case 'r': value += '\r'; break;
            case 't': value += '\t'; break;
            case '"':
            case '\\':
            case '$': value += text[i]; break;
            default: return std::nullopt;
            }
        }
        return std::nullopt; // no closing quote: values never span lines
    }

    // Unquoted: a "#" starts a comment only after a blank, so "a#b" keeps its "#".
    std::size_t end = text.size();
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '#' && is_blank(text[i - 1])) {
            end = i;
            break;
        }
    }
    // For `a b  # note` the "#" is at index 5, so five characters are kept and trimming leaves `a
    // b`.
    return std::string(trim_right(text.substr(0, end)));
}

std::optional<EnvEntry> parse_line(std::string_view line)
{
    line = trim_left(line);
    // The blank is part of the match, so `export=1` still reads as a variable named export.
    if (line.substr(0, 7) == "export " || line.substr(0, 7) == "export\t")
        line = trim_left(line.substr(7));
    if (line.empty() || !is_name_start(line.front()))
        return std::nullopt;
    std::size_t name_end = 1;
    while (name_end < line.size() && is_name_char(line[name_end]))
        ++name_end;
    std::string_view rest = trim_left(line.substr(name_end));
    if (rest.empty() || rest.front() != '=')
        return std::nullopt;
    auto value = parse_value(trim_left(rest.substr(1)));
    // A NUL would cut the value short once it is handed to setenv as a C string.
    if (!value || value->find('\0') != std::string::npos)
        return std::nullopt;
    return EnvEntry { std::string(line.substr(0, name_end)), std::move(*value) };
}

}

std::vector<EnvEntry> parse_env_text(std::string_view text)
{
    // Drops a UTF-8 byte order mark, which would otherwise stand before the first name and cause
    // that line to be rejected.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    std::vector<EnvEntry> entries;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // On the last line npos + 1 would wrap to 0 and return the same text again without end, so
        // the text is emptied explicitly.
        text = newline == std::string_view::npos ? std::string_view {} : text.substr(newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view content = trim_left(line);
        if (content.empty() || content.front() == '#')
            continue;
        if (auto entry = parse_line(line))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

bool load_env_file(const fs::path& file, Environment& environment)
{
    // A link is followed: a `.env` beside the program or in a project folder is the user's own.
    const auto text = util::read_small_file(file, ENV_FILE_LIMIT, util::Links::Follow);
    if (!text || !*text)
        return false;

    for (const auto& entry : parse_env_text(**text)) {
        const bool wanted = std::find(ENV_FILE_VARIABLES.begin(), ENV_FILE_VARIABLES.end(), entry.name)
            != ENV_FILE_VARIABLES.end();
        if (!wanted || environment.get(entry.name))
            continue;
        // Skipping leaves the name unset, so a later line or a later file can still supply it.
        if (entry.value.size() > ENV_VALUE_LIMIT) {
            std::fprintf(stderr, "[env] ignoring %s from %s: the value is longer than %zu bytes\n", entry.name.c_str(),
                         file.c_str(), ENV_VALUE_LIMIT);
            continue;
        }
        environment.set(entry.name, entry.value);
    }
    return true;
}

void load_env_files(const std::optional<fs::path>& executable_dir, const fs::path& working_dir,
                    Environment& environment)
{
    if (executable_dir && !executable_dir->empty())
        load_env_file(*executable_dir / ".env", environment);

    std::error_code ec;
    // The climb needs an absolute path: a relative one such as `a` has an empty parent, which
    // would end the search after one folder.
    fs::path folder = fs::absolute(working_dir, ec);
    if (ec || working_dir.empty())
        return;
    for (;;) {
        const fs::path candidate = folder / ".env";
        // The nearest regular file ends the search even if loading it fails. A folder named `.env`
        // does not, and the climb goes on.
        if (fs::is_regular_file(candidate, ec)) {
            load_env_file(candidate, environment);
            return;
        }
        // The root is its own parent, so this comparison is what stops the loop at `/`.
        if (!folder.has_parent_path() || folder.parent_path() == folder)
            return;
        folder = folder.parent_path();
    }
}

}
