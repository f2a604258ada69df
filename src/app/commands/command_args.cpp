// The reading rules of command arguments. The texts name the command and the key so that the
// page's console shows which call was malformed; the value itself is shown cut short, because a
// payload can be large.
#include "app/commands/command_args.hpp"

#include <limits>

namespace quorvel::commands {

namespace {

// Turns one key of a request's JSON payload into a typed C++ value or an error text. The readers
// start with find(): a null pointer becomes the missing() error for a required key and an empty
// optional for an optional one, which treats JSON null the same way. The typed readers then test
// the value's kind before converting it, so nothing is coerced, and report a mismatch through
// wrong_kind(), which builds on invalid(). Reading changes no state, so keys can be read in any
// order.
constexpr std::size_t SHOWN_VALUE_LIMIT = 64;

std::string shown_value(const nlohmann::json& value)
{
    // The replace handler substitutes invalid UTF-8 in the value; the default handler would throw
    // while the error text is being built.
    auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The limit counts bytes of the JSON text, quotes included. A string of 70 plain letters dumps
    // to 72 bytes, so the opening quote and 63 letters are shown before the ellipsis.
    if (text.size() > SHOWN_VALUE_LIMIT)
        text = text.substr(0, SHOWN_VALUE_LIMIT) + "…";
    return text;
}

}

std::string describe_json_kind(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return "boolean";
    case nlohmann::json::value_t::string:
        return "string";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer";
    case nlohmann::json::value_t::number_float:
        return "floating point number";
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

CommandArgs::CommandArgs(std::string_view command, const nlohmann::json& payload)
    : m_command(command)
    , m_payload(payload)
{
}

// Null means the key is absent; a key holding JSON null gives a valid pointer to a null value. The
// readers rely on this difference. The pointer refers into the borrowed payload.
const nlohmann::json* CommandArgs::find(std::string_view key) const
{
    if (!m_payload.is_object())
        return nullptr;
    auto it = m_payload.find(key);
    return it == m_payload.end() ? nullptr : &*it;
}

Error CommandArgs::missing(std::string_view key) const
{
    return Error { "command " + std::string(m_command) + " missing required key " + std::string(key) };
}

Error CommandArgs::invalid(std::string_view key, std::string_view description) const
{
    return Error { "invalid args `" + std::string(key) + "` for command `" + std::string(m_command) + "`: " + std::string(description) };
}

// For the number 5 where text() wants a string, the description reads "invalid type: integer 5,
// expected a string".
Error CommandArgs::wrong_kind(std::string_view key, const nlohmann::json& value, std::string_view expected) const
{
    return invalid(key, "invalid type: " + describe_json_kind(value) + " " + shown_value(value) + ", expected " + std::string(expected));
}

Result<std::string> CommandArgs::text(std::string_view key) const
{
    auto const* value = find(key);
    if (!value)
        return tl::unexpected(missing(key));
    if (!value->is_string())
        return tl::unexpected(wrong_kind(key, *value, "a string"));
    return value->get<std::string>();
}

Result<std::optional<std::string>> CommandArgs::optional_text(std::string_view key) const
{
    auto const* value = find(key);
    if (!value || value->is_null())
        return std::optional<std::string> {};
    if (!value->is_string())
        return tl::unexpected(wrong_kind(key, *value, "a string"));
    return std::optional<std::string> { value->get<std::string>() };
}

Result<bool> CommandArgs::boolean(std::string_view key) const
{
    auto const* value = find(key);
    if (!value)
        return tl::unexpected(missing(key));
    if (!value->is_boolean())
        return tl::unexpected(wrong_kind(key, *value, "a boolean"));
    return value->get<bool>();
}

Result<std::optional<bool>> CommandArgs::optional_boolean(std::string_view key) const
{
    auto const* value = find(key);
    if (!value || value->is_null())
        return std::optional<bool> {};
    if (!value->is_boolean())
        return tl::unexpected(wrong_kind(key, *value, "a boolean"));
    return std::optional<bool> { value->get<bool>() };
}

// The JSON library stores integers as signed or unsigned and is_number_integer() is true for both,
// hence the separate branches.
Result<std::optional<std::int64_t>> CommandArgs::optional_integer(std::string_view key) const
{
    auto const* value = find(key);
    if (!value || value->is_null())
        return std::optional<std::int64_t> {};
    if (value->is_number_integer() && !value->is_number_unsigned())
        return std::optional<std::int64_t> { value->get<std::int64_t>() };
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        // Compared as unsigned, before the cast, so a large number cannot turn negative:
        // 9223372036854775807 is accepted and 9223372036854775808 is an error.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::optional<std::int64_t> { static_cast<std::int64_t>(number) };
        return tl::unexpected(invalid(key, "invalid value: integer " + shown_value(*value) + ", expected i64"));
    }
    return tl::unexpected(wrong_kind(key, *value, "i64"));
}

// An empty array gives an empty list. The first element that is not a string fails the whole read,
// and the error shows that element rather than the array.
Result<std::vector<std::string>> CommandArgs::text_list(std::string_view key) const
{
    auto const* value = find(key);
    if (!value)
        return tl::unexpected(missing(key));
    if (!value->is_array())
        return tl::unexpected(wrong_kind(key, *value, "a sequence"));
    std::vector<std::string> texts;
    texts.reserve(value->size());
    for (auto const& element : *value) {
        if (!element.is_string())
            return tl::unexpected(wrong_kind(key, element, "a string"));
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

Result<nlohmann::json> CommandArgs::any(std::string_view key) const
{
    auto const* value = find(key);
    if (!value)
        return tl::unexpected(missing(key));
    return *value;
}

Result<std::optional<nlohmann::json>> CommandArgs::optional_any(std::string_view key) const
{
    auto const* value = find(key);
    if (!value || value->is_null())
        return std::optional<nlohmann::json> {};
    return std::optional<nlohmann::json> { *value };
}

// Returns a pointer into the payload instead of a copy as any() does, so it must not be used after
// the payload is gone. On success it is never a null pointer, though the value it points to may be
// JSON null.
Result<const nlohmann::json*> CommandArgs::required_value(std::string_view key) const
{
    auto const* value = find(key);
    if (!value)
        return tl::unexpected(missing(key));
    return value;
}

}
