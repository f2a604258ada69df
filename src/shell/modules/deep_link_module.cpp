// The handler entry is compared with what is on disk before anything is written, so a normal
// start costs one small read. It is hidden from application menus (NoDisplay): it exists to
// receive links, not to be launched by hand.
#include "shell/modules/deep_link_module.hpp"

#include "shell/app.hpp"
#include "util/ascii.hpp"

#include <cstdio>

namespace quorvel::shell::modules {

namespace {

// Announces the app as the handler of its URL schemes and passes incoming links to the page.
// Initialisation writes a desktop entry that names the schemes and the executable; when a second
// launch hands over its arguments, the ones that match a scheme are emitted as one event. Both
// halves use the same scheme list, put in lower case by the constructor.
bool starts_with_scheme(std::string_view url, std::string_view scheme)
{
    // The length test comes first so that the index stays in range. For the scheme "abc", "ABC:x"
    // passes, while "abcd:x" fails because its fourth character is not a colon.
    return url.size() > scheme.size() && url[scheme.size()] == ':'
        && util::equals_ignoring_ascii_case(url.substr(0, scheme.size()), scheme);
}

bool has_control_character(std::string_view text)
{
    for (char c : text) {
        // Without the cast, the bytes of non-ASCII UTF-8 text would be negative where char is
        // signed and would count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

}

std::vector<std::string> deep_link_urls(std::vector<std::string> const& arguments,
                                        std::vector<std::string> const& schemes)
{
    std::vector<std::string> urls;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string const& argument = arguments[i];
        if (has_control_character(argument))
            continue;
        for (auto const& scheme : schemes) {
            if (starts_with_scheme(argument, scheme)) {
                urls.push_back(argument);
                // One match is enough: a scheme listed twice must not add the same URL twice.
                break;
            }
        }
    }
    return urls;
}

std::string scheme_handler_entry(std::string_view product_name, std::filesystem::path const& executable,
                                 std::vector<std::string> const& schemes)
{
    std::string mime_types;
    for (auto const& scheme : schemes)
        mime_types += "x-scheme-handler/" + scheme + ";";
    // The %u stays outside the quoted argument, because quote_exec_argument doubles each percent
    // sign and the desktop would then no longer replace it with the URL.
    return application_entry_header(product_name)
        + "Exec=" + quote_exec_argument(executable.string()) + " %u\n"
        + "Terminal=false\n"
          "NoDisplay=true\n"
          "MimeType=" + mime_types + "\n";
}

DeepLinkModule::DeepLinkModule(std::vector<std::string> schemes, std::filesystem::path executable)
    : m_schemes(std::move(schemes))
    , m_executable(std::move(executable))
{
    for (auto& scheme : m_schemes)
        scheme = util::ascii_lower(scheme);
}

VoidResult DeepLinkModule::initialise(App& app)
{
    if (m_executable.empty()) {
        std::fprintf(stderr, "[deep-link] failed to register the URL scheme: the executable path is unknown\n");
        return {};
    }
    auto path = data_home() / "applications" / entry_file_name(app.context().identifier);
    auto entry = scheme_handler_entry(app.context().product_name, m_executable, m_schemes);
    if (auto written = write_entry_if_changed(path, entry); !written)
        std::fprintf(stderr, "[deep-link] failed to register the URL scheme: %s\n", written.error().message.c_str());
    return {};
}

void DeepLinkModule::on_second_instance(App& app, std::vector<std::string> const& arguments)
{
    auto urls = deep_link_urls(arguments, m_schemes);
    // A second launch without a link sends no event, so the page never receives an empty list.
    if (urls.empty())
        return;
    app.emit(DEEP_LINK_EVENT, nlohmann::ordered_json(urls));
}

}
