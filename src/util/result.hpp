// The result type of every fallible operation of the native core: a value, or an Error whose
// message is the exact text the user (or the page) receives.
#pragma once

#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace quorvel {

struct Error {
    std::string message;
};

template<typename T>
using Result = tl::expected<T, Error>;

// For operations that return nothing on success.
using VoidResult = tl::expected<void, Error>;

inline tl::unexpected<Error> fail(std::string message)
{
    return tl::unexpected<Error>(Error { std::move(message) });
}

}
