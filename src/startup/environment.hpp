// Access to environment variables through one small interface, so start-up logic can be tested on
// a table of variables instead of the process's own environment.
#pragma once

#include <optional>
#include <string>

namespace quorvel::startup {

class Environment {
public:
    virtual ~Environment() = default;
    // The variable's value; nullopt when it is not set (a variable set to "" is set).
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    virtual void set(const std::string& name, const std::string& value) = 0;
};

// The process environment (getenv/setenv). setenv is not thread-safe: set variables only before
// any other thread starts.
Environment& process_environment();

}
