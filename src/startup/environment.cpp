// The process environment behind the Environment interface.

#include "startup/environment.hpp"

#include <cstdlib>

namespace quorvel::startup {

namespace {

// Passes reads and writes straight to getenv and setenv through one shared object with no state of
// its own, copying each value out because a later setenv may invalidate the pointer getenv
// returned.
class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override
    {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        return std::string(value);
    }

    void set(const std::string& name, const std::string& value) override
    {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
};

}

Environment& process_environment()
{
    static ProcessEnvironment environment;
    return environment;
}

}
