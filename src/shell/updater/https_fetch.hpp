// One bounded https GET with libcurl, for the update manifest and the release file: https only
// (redirects too, and only a few of them), the peer's certificate and host name always checked,
// a size limit on the body, a connect time-out, and either a whole-request time-out or a stall
// time-out. The body is kept in memory: nothing is written anywhere until the caller has checked
// it. Blocking; call it from a worker thread, never the main thread.
#pragma once

#include "util/result.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::shell::updater {

struct FetchLimits {
    std::size_t max_bytes = 0;                     // a larger body is refused
    long max_redirects = 5;
    std::chrono::milliseconds connect_timeout { 15000 };
    std::chrono::milliseconds total_timeout { 0 }; // 0: none (then the stall time-out bounds it)
    std::chrono::seconds stall_timeout { 30 };     // less than one byte a second for this long fails
    // Certificate authorities to trust instead of the system's (test builds point this at their
    // own test authority; verification itself is never switched off). Empty: the system's.
    std::string ca_file;
    std::string user_agent;
};

// What the caller hears while the body arrives (on the fetching thread).
struct FetchObserver {
    // Once, before the first chunk: the announced length, when the server sent one.
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    // Each chunk's length, in order.
    std::function<void(std::size_t chunk_length)> chunk;
};

// What kind of failure, for the caller's wording.
enum class FetchFailure {
    Network,   // no connection, TLS or certificate failure, time-out, a transfer cut short
    HttpStatus,// the server answered with an error status (see status)
    TooLarge,  // the body exceeds max_bytes
    Cancelled, // `cancel` was set
};

struct FetchError {
    FetchFailure kind;
    long status = 0;     // for HttpStatus
    std::string message; // libcurl's description for Network
};

// Initialises libcurl for the process. curl_global_init is not thread-safe, so call this once on
// the main thread before any transfer runs on another thread; later calls only report the result.
[[nodiscard]] bool https_ready();

[[nodiscard]] tl::expected<std::string, FetchError> https_get(std::string const& url, FetchLimits const& limits,
                                                              FetchObserver const& observer = {},
                                                              std::atomic<bool> const* cancel = nullptr);

}
