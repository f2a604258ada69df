// The blocking HTTP client the hosted-backend client carries: libcurl with the client's user
// agent. Nothing in the core sends requests through it yet; it opens no connection until used.
#pragma once

#include "util/result.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

typedef void CURL;

namespace quorvel::backend {

struct CurlHandleDeleter {
    void operator()(CURL* handle) const noexcept;
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;

// Immutable once built, so one client may be shared by every thread: each request gets its own
// libcurl handle (libcurl handles must not be used by two threads at once).
class HttpClient {
public:
    // Initialises libcurl (once per process) and prepares the request settings. The error is
    // libcurl's description of what failed.
    [[nodiscard]] static Result<std::unique_ptr<HttpClient>> create(std::string user_agent);

    ~HttpClient();
    HttpClient(HttpClient const&) = delete;
    HttpClient& operator=(HttpClient const&) = delete;

    [[nodiscard]] std::string const& user_agent() const { return m_user_agent; }

    // A new libcurl handle carrying this client's settings, for one request on one thread; null
    // when libcurl is out of memory.
    [[nodiscard]] CurlHandle new_request() const;

private:
    HttpClient(std::string user_agent, CURL* settings);

    std::string m_user_agent;
    mutable std::mutex m_settings_lock; // libcurl does not promise concurrent duplication
    CURL* m_settings;                   // owned; guarded by m_settings_lock; never performed
};

}
