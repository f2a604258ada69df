// The hosted-backend client the native core sets up at start from SUPABASE_URL and
// SUPABASE_ANON_KEY. Nothing in the core reads it afterwards: the page syncs through its own
// client. The anon key must never appear in any message, log line or error text.
#pragma once

#include "backend/http_client.hpp"
#include "util/result.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::backend {

inline constexpr char const* USER_AGENT = "Quorvel Supabase Client";

struct SupabaseConfig {
    std::string url;      // SUPABASE_URL exactly as read (not trimmed)
    std::string anon_key; // SUPABASE_ANON_KEY exactly as read (not trimmed)
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Shared, immutable, usable from any thread.
class SupabaseClient {
public:
    SupabaseClient(SupabaseConfig config, std::unique_ptr<HttpClient> http)
        : m_config(std::move(config))
        , m_http(std::move(http))
    {
    }

    [[nodiscard]] SupabaseConfig const& config() const { return m_config; }
    [[nodiscard]] HttpClient const& http() const { return *m_http; }

    // The single header Authorization: "Bearer " + anon key, or no header at all when the key is
    // not a valid header value (see is_valid_header_value).
    [[nodiscard]] HttpHeaders default_headers() const;

private:
    SupabaseConfig const m_config;
    std::unique_ptr<HttpClient const> const m_http;
};

// Managed state: the client when the set-up succeeded, else null. Written once at start.
struct SupabaseState {
    std::shared_ptr<SupabaseClient const> client;
};

// False when `value` holds a byte 0x00-0x08, 0x0A-0x1F or 0x7F (tab, visible ASCII and bytes
// from 0x80 up are allowed).
[[nodiscard]] bool is_valid_header_value(std::string_view value);

// Builds the client from the environment. Errors, first failure wins:
// "missing SUPABASE_URL environment variable" (unset, not UTF-8, or blank after trimming),
// "missing SUPABASE_ANON_KEY environment variable" (likewise; the key is read before the URL
// is checked for blankness), "invalid Supabase URL: " + the URL parser's message,
// "failed to build Supabase HTTP client: " + cause.
[[nodiscard]] Result<std::shared_ptr<SupabaseClient const>> create_supabase_client_from_env();

// Printed at start when neither variable holds a value (unset or blank): sync is simply off.
inline constexpr char const* SYNC_OFF_NOTE = "sync is off: no hosted backend is set up (SUPABASE_URL and SUPABASE_ANON_KEY are unset)";

// For the application builder: when neither variable holds a value, prints "[supabase] " +
// SYNC_OFF_NOTE once and gives no client; otherwise create_supabase_client_from_env, printing a
// failure to standard error as "[supabase] " + error. Never fails.
[[nodiscard]] SupabaseState set_up_supabase_state();

}
