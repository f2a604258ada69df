// Random identifiers for new records.
#pragma once

#include <string>

namespace quorvel::util {

// A random version-4 UUID in lowercase hyphenated form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string new_uuid_v4();

}
