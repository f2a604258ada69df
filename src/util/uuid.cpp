// Version-4 identifiers from libuuid's random generator (the kernel's random source).
#include "util/uuid.hpp"

#include <uuid.h>

namespace quorvel::util {

std::string new_uuid_v4()
{
    uuid_t raw;
    uuid_generate_random(raw);
    char text[37];
    uuid_unparse_lower(raw, text);
    return std::string(text, 36);
}

}
