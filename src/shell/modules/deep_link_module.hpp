// The deep-link module ("deep-link"): registers the app's URL schemes with the desktop through a
// desktop entry ($XDG_DATA_HOME/applications/<application id>.desktop with
// MimeType=x-scheme-handler/<scheme>;) and hands the URLs a second launch was given to the page as
// the event "deep-link://new-url" with the list of URLs. It offers the page no command: the query
// of a pending link is not granted. URLs are never printed or logged; they may carry sign-in
// tokens.
#pragma once

#include "shell/modules/desktop_entry.hpp"
#include "shell/module.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::shell::modules {

inline constexpr std::string_view DEEP_LINK_EVENT = "deep-link://new-url";

// The arguments after argv[0] that are URLs of one of `schemes`: they start with a scheme (any
// letter case) followed by ":", and hold no control character. In their order, unchanged.
[[nodiscard]] std::vector<std::string> deep_link_urls(std::vector<std::string> const& arguments,
                                                      std::vector<std::string> const& schemes);

// The handler entry for `schemes`, starting `executable` with the URL as its one argument.
[[nodiscard]] std::string scheme_handler_entry(std::string_view product_name, std::filesystem::path const& executable,
                                               std::vector<std::string> const& schemes);

class DeepLinkModule final : public Module {
public:
    DeepLinkModule(std::vector<std::string> schemes, std::filesystem::path executable);

    [[nodiscard]] std::string_view name() const override { return "deep-link"; }

    // Writes the handler entry when it is missing or differs (a failure is printed as
    // "[deep-link] failed to register the URL scheme: <cause>" and the module goes on).
    [[nodiscard]] VoidResult initialise(App& app) override;
    void on_second_instance(App& app, std::vector<std::string> const& arguments) override;

private:
    std::vector<std::string> m_schemes;
    std::filesystem::path m_executable;
};

}
