/*
 * Checks, case by case, which addresses normalize_external_url lets through and in what form they
 * come back. The text is trimmed and parsed, then its scheme is compared with http, https and
 * mailto, so a refusal tells an unreadable address from a readable one with another scheme.
 */
#include "app/commands/external_url.hpp"

#include <gtest/gtest.h>

using quorvel::commands::normalize_external_url;

// The result is the parsed form, not the input: the host becomes lower case, an empty path becomes
// "/", and port 80 vanishes because it is the default for http, while 8443 stays.
TEST(ExternalUrl, AllowsWebAndMailAddressesInNormalisedForm)
{
    struct Case {
        const char* input;
        const char* opened;
    };
    const Case cases[] = {
        { "  https://example.com/docs?q=1#top \t", "https://example.com/docs?q=1#top" },
        { "HTTPS://Example.COM", "https://example.com/" },
        { "http://example.com:80/a", "http://example.com/a" },
        { "https://example.com:8443", "https://example.com:8443/" },
        { "mailto:someone@example.com", "mailto:someone@example.com" },
        { "\u00a0https://example.com/x\u3000", "https://example.com/x" },
        // The same White_Space set as task titles: vertical tab and next line included.
        { "\v\u0085https://example.com/y\u0085\v", "https://example.com/y" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        auto result = normalize_external_url(c.input);
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(*result, c.opened);
    }
}

TEST(ExternalUrl, RefusesOtherSchemesAndNonUrls)
{
    struct Case {
        const char* input;
        const char* error_start;
    };
    const Case cases[] = {
        { "tel:+15551234", "blocked external url scheme" },
        { "file:///etc/passwd", "blocked external url scheme" },
        { "ftp://example.com/", "blocked external url scheme" },
        { "javascript:alert(1)", "blocked external url scheme" },
        { "example.com", "invalid external url: " },
        { "/relative/path", "invalid external url: " },
        { "", "invalid external url: " },
        { "https://", "invalid external url: " },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        auto result = normalize_external_url(c.input);
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error().message.rfind(c.error_start, 0), 0u) << result.error().message;
    }
}
