// Runs one piece of start-up work on its own thread with a large stack and waits for it, as the
// application context is built at start.
#pragma once

#include "util/result.hpp"

#include <cstddef>
#include <functional>

namespace quorvel::startup {

inline constexpr std::size_t STARTUP_STACK_BYTES = 8 * 1024 * 1024;

// Runs `task` to its end on a new thread (named "startup-context") with an 8 MiB stack; the
// calling thread blocks until it has finished. An exception thrown by `task` is rethrown on the
// calling thread after the join. Error "unable to create thread with 8MiB stack" when the thread
// cannot be started; `task` has not run then.
[[nodiscard]] VoidResult run_on_big_stack(const std::function<void()>& task);

namespace detail {
// The same with any stack size; `run_on_big_stack` is this with STARTUP_STACK_BYTES.
[[nodiscard]] VoidResult run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& task);
}

}
