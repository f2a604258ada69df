/*
 * Checks how a Supabase client is built from two environment variables: the line printed for a bad
 * pair, whether a client exists, and which headers and user agent it carries. Each case sets the
 * variables through BackendEnvironment before the set-up reads them. The last test sends a real
 * curl request to OneRequestServer, which answers from its own thread; the test reads the request
 * through request(), which joins that thread first.
 */
#include "backend/supabase_client.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quorvel::backend {
namespace {

// The first test searches the printed text for a piece of this value, so a change here needs the
// same change there.
constexpr char const* KEY = "sb-anon-Zq8!secret-Key-7731";

// Sets or unsets both variables for one case and puts them back afterwards.
class BackendEnvironment {
public:
    BackendEnvironment(std::optional<std::string> const& url, std::optional<std::string> const& key)
    {
        set("SUPABASE_URL", url);
        set("SUPABASE_ANON_KEY", key);
    }
    ~BackendEnvironment()
    {
        unsetenv("SUPABASE_URL");
        unsetenv("SUPABASE_ANON_KEY");
    }
    // A copy would unset the variables in its destructor while the first object still relies on
    // them.
    BackendEnvironment(BackendEnvironment const&) = delete;
    BackendEnvironment& operator=(BackendEnvironment const&) = delete;

private:
    // An absent value unsets the variable, while an empty text sets it to nothing; the cases need
    // both. An existing value is overwritten, so the surrounding environment cannot change a
    // result.
    static void set(char const* name, std::optional<std::string> const& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
};

struct SetUpCase {
    char const* name;
    std::optional<std::string> url;
    std::optional<std::string> key;
    std::string printed; // after "[supabase] "; empty when the set-up succeeds
};

TEST(SupabaseSetUp, PrintsOneLineForEachMissingOrBadVariableAndNeverTheKey)
{
    std::string const missing_url = "missing SUPABASE_URL environment variable";
    std::string const missing_key = "missing SUPABASE_ANON_KEY environment variable";
    std::string const invalid = "invalid Supabase URL: ";
    std::vector<SetUpCase> const cases {
        { "neither set: sync is off", std::nullopt, std::nullopt, SYNC_OFF_NOTE },
        { "both blank: sync is off", " ", "\t", SYNC_OFF_NOTE },
        { "blank URL, no key: sync is off", "   ", std::nullopt, SYNC_OFF_NOTE },
        { "only the URL", "https://abc.supabase.co", std::nullopt, missing_key },
        { "only the key", std::nullopt, KEY, missing_url },
        { "URL not UTF-8, no key: meant to be set", "https://abc.supabase.co/\xFF", std::nullopt, missing_url },
        { "blank URL", " \t ", KEY, missing_url },
        { "empty URL", "", KEY, missing_url },
        { "blank key", "https://abc.supabase.co", "\u00A0 \n", missing_key },
        { "URL not UTF-8", "https://abc.supabase.co/\xFF", KEY, missing_url },
        { "key not UTF-8", "https://abc.supabase.co", "key\xC3", missing_key },
        { "bare host", "abc.supabase.co", KEY, invalid + "URI is not absolute, and no base URI was provided" },
        { "relative path", "/rest/v1", KEY, invalid + "URI is not absolute, and no base URI was provided" },
        { "no host", "https://", KEY, invalid + "URI ‘https://’ has no host" },
        { "blank inside the host", "https://abc supabase.co", KEY,
            invalid + "Host ‘abc supabase.co’ in URI holds a character no host name may contain" },
        { "port out of range", "https://abc.supabase.co:99999", KEY, invalid + "Port ‘99999’ in URI is out of range" },
        { "valid", "https://abc.supabase.co", KEY, "" },
        { "valid with spaces around", "  https://abc.supabase.co \n", KEY, "" },
        { "local development server", "http://127.0.0.1:54321", KEY, "" },
        { "IPv6 host", "http://[::1]:54321/", KEY, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BackendEnvironment environment(c.url, c.key);
        ::testing::internal::CaptureStderr();
        SupabaseState state = set_up_supabase_state();
        std::string printed = ::testing::internal::GetCapturedStderr();

        // The whole output is compared, so a second line would fail the case as well.
        EXPECT_EQ(printed, c.printed.empty() ? "" : "[supabase] " + c.printed + "\n");
        EXPECT_EQ(printed.find("Zq8!secret"), std::string::npos);
        EXPECT_EQ(state.client != nullptr, c.printed.empty());
        if (state.client) {
            // The URL is kept as it was given: in the case with spaces around it, the spaces are
            // still there.
            EXPECT_EQ(state.client->config().url, *c.url);
            EXPECT_EQ(state.client->config().anon_key, *c.key);
            EXPECT_EQ(state.client->http().user_agent(), "Quorvel Supabase Client");
        }
    }
}

TEST(SupabaseSetUp, DefaultHeadersCarryTheKeyOnlyWhenItIsAValidHeaderValue)
{
    struct Case {
        char const* name;
        std::string key;
        std::optional<std::string> authorization;
    };
    // The key is not trimmed, so " abc " gives two spaces after "Bearer". A tab and bytes above
    // 0x7F may stand in a header value; other control characters and 0x7F may not. "a\x1b" "b" is
    // split because \x1bb would be read as a single escape.
    std::vector<Case> const cases {
        { "plain", "abc.def", "Bearer abc.def" },
        { "untrimmed", " abc ", "Bearer  abc " },
        { "tab allowed", "a\tb", "Bearer a\tb" },
        { "non-ASCII allowed", "cl\xC3\xA9", "Bearer cl\xC3\xA9" },
        { "ends in a line feed", "abc\n", std::nullopt },
        { "carriage return", "a\rb", std::nullopt },
        { "escape", "a\x1b" "b", std::nullopt },
        { "delete", "a\x7F", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BackendEnvironment environment("https://abc.supabase.co", c.key);
        auto client = create_supabase_client_from_env();
        // A key that cannot be a header value does not stop the client from being created; it only
        // leaves the header list empty.
        ASSERT_TRUE(client) << client.error().message;
        HttpHeaders expected;
        if (c.authorization)
            expected.emplace_back("Authorization", *c.authorization);
        EXPECT_EQ((*client)->default_headers(), expected);
    }
}

// A one-shot HTTP server on the loopback interface that keeps the request it received.
class OneRequestServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // thread starts last, when the socket is already listening, so a client may connect before
    // accept is reached.
    OneRequestServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 1);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~OneRequestServer()
    {
        // Destroying a joinable std::thread ends the program, and the socket must stay open until
        // serve() is done with it. As accept blocks until a client connects, a test has to make
        // one connection.
        if (m_thread.joinable())
            m_thread.join();
        close(m_socket);
    }
    OneRequestServer(OneRequestServer const&) = delete;
    OneRequestServer& operator=(OneRequestServer const&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    // Waits until the request has been answered.
    std::string const& request()
    {
        // The check allows repeated calls and leaves nothing to join for the destructor. After the
        // join, m_request can be read without a lock.
        if (m_thread.joinable())
            m_thread.join();
        return m_request;
    }

private:
    void serve()
    {
        int connection = accept(m_socket, nullptr, nullptr);
        char buffer[4096];
        // A blank line ends the request headers. The search covers all the text so far, so an end
        // mark split over two reads is still found.
        while (m_request.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = read(connection, buffer, sizeof buffer);
            // Zero means that the client closed the connection, a negative value that the read
            // failed.
            if (got <= 0)
                break;
            m_request.append(buffer, static_cast<std::size_t>(got));
        }
        // A 204 reply has no body, so the client is finished once the headers arrive.
        std::string const reply = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)write(connection, reply.data(), reply.size());
        close(connection);
    }

    int m_socket;
    unsigned short m_port;
    std::string m_request;
    std::thread m_thread;
};

TEST(SupabaseSetUp, HttpClientSendsItsUserAgent)
{
    auto http = HttpClient::create(USER_AGENT);
    ASSERT_TRUE(http) << http.error().message;
    OneRequestServer server;
    CurlHandle request = (*http)->new_request();
    ASSERT_TRUE(request);
    std::string url = server.url();
    curl_easy_setopt(request.get(), CURLOPT_URL, url.c_str());
    // Turns proxies off for all hosts, so a proxy set in the environment cannot divert the
    // loopback request.
    curl_easy_setopt(request.get(), CURLOPT_NOPROXY, "*");
    ASSERT_EQ(curl_easy_perform(request.get()), CURLE_OK);
    // The line breaks on both sides make sure that the full header line matches, not a part of a
    // longer one.
    EXPECT_NE(server.request().find("\r\nUser-Agent: Quorvel Supabase Client\r\n"), std::string::npos);
}

}
}
