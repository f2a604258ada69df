// A joined pthread with a chosen stack size: std::thread cannot set one.

#include "startup/big_stack.hpp"

#include <exception>
#include <pthread.h>

namespace quorvel::startup {

namespace {

// Runs a task on a pthread whose stack size the caller picks, and blocks until it ends. The task
// pointer and the exception slot live on the caller's stack, which works because the join comes
// before the function returns. An exception must not leave the thread's entry function, so it is
// parked in the slot and rethrown after the join.
struct ThreadWork {
    const std::function<void()>* task;
    std::exception_ptr thrown;
};

void* run_work(void* argument)
{
    auto* work = static_cast<ThreadWork*>(argument);
    ::pthread_setname_np(::pthread_self(), "startup-context");
    try {
        (*work->task)();
    } catch (...) {
        work->thrown = std::current_exception();
    }
    return nullptr;
}

}

namespace detail {

VoidResult run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& task)
{
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return fail("unable to create thread with 8MiB stack");
    ThreadWork work { &task, nullptr };
    pthread_t thread;
    // A size the system refuses, such as one below its minimum, skips pthread_create altogether,
    // so the task never runs.
    const bool started = ::pthread_attr_setstacksize(&attributes, stack_bytes) == 0
        && ::pthread_create(&thread, &attributes, run_work, &work) == 0;
    ::pthread_attr_destroy(&attributes);
    if (!started)
        return fail("unable to create thread with 8MiB stack");
    // A joinable thread we created ourselves: joining cannot fail.
    ::pthread_join(thread, nullptr);
    if (work.thrown)
        std::rethrow_exception(work.thrown);
    return {};
}

}

VoidResult run_on_big_stack(const std::function<void()>& task)
{
    return detail::run_on_thread_with_stack(STARTUP_STACK_BYTES, task);
}

}
