// Reading an on/off switch from an environment variable's text (see the header).

#include "util/switch_text.hpp"

namespace quorvel::util {

bool is_switched_on(std::optional<std::string_view> value)
{
    if (!value)
        return false;
    if (*value == "1")
        return true;
    constexpr std::string_view TRUE_TEXT = "true";
    if (value->size() != TRUE_TEXT.size())
        return false;
    for (std::size_t i = 0; i < TRUE_TEXT.size(); ++i) {
        char c = (*value)[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != TRUE_TEXT[i])
            return false;
    }
    return true;
}

}
