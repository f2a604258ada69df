// The desktop opener. The URL is one argument of the vector, so nothing in it is ever read by a
// shell. Without G_SPAWN_DO_NOT_REAP_CHILD GLib double-forks and the opener is reparented, so no
// zombie is left and no SIGCHLD handling is needed.
#include "shell/system_opener.hpp"

#include "util/ascii.hpp"

#include <glib.h>

#include <algorithm>
#include <string>

namespace quorvel::shell {

namespace {

// Whether the query parameter `parameter` ("name=value" or "name") asks a mail client to attach
// a file.
bool names_an_attachment(std::string_view parameter)
{
    std::string const name(parameter.substr(0, parameter.find('=')));
    g_autofree char* decoded = g_uri_unescape_string(name.c_str(), nullptr);
    if (decoded == nullptr)
        return true;
    return util::equals_ignoring_ascii_case(decoded, "attach") || util::equals_ignoring_ascii_case(decoded, "attachment");
}

}

std::string without_mail_attachments(std::string_view url)
{
    constexpr std::string_view SCHEME = "mailto:";
    if (url.size() < SCHEME.size() || !util::equals_ignoring_ascii_case(url.substr(0, SCHEME.size()), SCHEME))
        return std::string(url);
    auto const fragment_start = std::min(url.find('#'), url.size());
    auto const query_start = url.substr(0, fragment_start).find('?');
    if (query_start == std::string_view::npos)
        return std::string(url);

    std::string result(url.substr(0, query_start));
    std::string_view query = url.substr(query_start + 1, fragment_start - query_start - 1);
    char separator = '?';
    while (true) {
        auto const end = std::min(query.find('&'), query.size());
        std::string_view const parameter = query.substr(0, end);
        if (!names_an_attachment(parameter)) {
            result += separator;
            result += parameter;
            separator = '&';
        }
        if (end == query.size())
            break;
        query.remove_prefix(end + 1);
    }
    result += url.substr(fragment_start);
    return result;
}

VoidResult open_with_system_opener(std::string_view url)
{
    if (url.empty() || url.find('\0') != std::string_view::npos)
        return fail("invalid URL");
    std::string opener = "xdg-open";
    std::string argument = without_mail_attachments(url);
    char* argv[] = { opener.data(), argument.data(), nullptr };
    g_autoptr(GError) error = nullptr;
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL
                                          | G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL);
    if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, &error))
        return fail(error->message);
    return {};
}

}
