// Reads the arguments of one page request. Each reader looks its key up in the payload object and
// accepts exactly one kind of JSON value; a payload that is not an object has no keys. The first
// failing read ends the request with the text it returns, so a command never runs half-read.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::commands {

class CommandArgs {
public:
    // Borrows both; they must outlive this reader.
    CommandArgs(std::string_view command, const nlohmann::json& payload);

    // A JSON string, the empty string included. Missing, null or any other kind: error.
    [[nodiscard]] Result<std::string> text(std::string_view key) const;
    // A JSON string; missing or null is absent.
    [[nodiscard]] Result<std::optional<std::string>> optional_text(std::string_view key) const;
    [[nodiscard]] Result<bool> boolean(std::string_view key) const;
    [[nodiscard]] Result<std::optional<bool>> optional_boolean(std::string_view key) const;
    // A JSON integer in the signed 64-bit range; 1.0, 1e2 and anything above 2^63-1 are refused.
    [[nodiscard]] Result<std::optional<std::int64_t>> optional_integer(std::string_view key) const;
    // A JSON array whose every element is a string.
    [[nodiscard]] Result<std::vector<std::string>> text_list(std::string_view key) const;
    // Any JSON value, null included; only a missing key is an error.
    [[nodiscard]] Result<nlohmann::json> any(std::string_view key) const;
    // Any JSON value but null; missing or null is absent.
    [[nodiscard]] Result<std::optional<nlohmann::json>> optional_any(std::string_view key) const;

    // The raw value under a required key that some other reader (the task reader) interprets.
    // Only a missing key is an error here; the caller reports any other problem (null included) with
    // `invalid(key, description)`.
    [[nodiscard]] Result<const nlohmann::json*> required_value(std::string_view key) const;

    // The argument error for a value of the wrong kind: names the key and the command, then the
    // reader's description of the problem.
    [[nodiscard]] Error invalid(std::string_view key, std::string_view description) const;

private:
    [[nodiscard]] const nlohmann::json* find(std::string_view key) const;
    [[nodiscard]] Error missing(std::string_view key) const;
    [[nodiscard]] Error wrong_kind(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

    std::string_view m_command;
    const nlohmann::json& m_payload;
};

// "a string", "an integer", ... as used in the reader's descriptions.
std::string describe_json_kind(const nlohmann::json& value);

}
