// Sets (or, with a null value, unsets) an environment variable for one test and puts the old
// value back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quorvel::testing {

class ScopedEnv {
public:
    ScopedEnv(std::string name, char const* value)
        : m_name(std::move(name))
    {
        // The old value is copied before the change, because setenv may invalidate the pointer
        // getenv returned. A variable set to an empty text is remembered as set.
        if (char const* old = std::getenv(m_name.c_str()))
            m_old = old;
        if (value != nullptr)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ScopedEnv(std::string name, std::string const& value)
        : ScopedEnv(std::move(name), value.c_str())
    {
    }
    // An empty optional unsets the variable.
    ScopedEnv(std::string name, std::optional<std::string> const& value)
        : ScopedEnv(std::move(name), value ? value->c_str() : nullptr)
    {
    }
    ~ScopedEnv()
    {
        // m_old is empty only when the variable was not set before, so it is then removed again.
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    // A copy would restore the old value a second time.
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}
