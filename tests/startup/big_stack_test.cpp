// The start-up thread: its stack, its name, what it hands back.

#include "startup/big_stack.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdexcept>
#include <string>

namespace {

// The task writes into the caller's local variables, and they are read as soon as the call
// returns. That holds only because the call waits for the thread to finish.
TEST(BigStack, RunsTheTaskOnAnotherThreadWithAnEightMebibyteStack)
{
    const pthread_t caller = ::pthread_self();
    bool other_thread = false;
    std::size_t stack_bytes = 0;
    // Linux limits a thread name to 16 bytes with its NUL; "startup-context" has 15 characters and
    // just fits.
    char name[16] = {};
    auto result = quorvel::startup::run_on_big_stack([&] {
        other_thread = !::pthread_equal(caller, ::pthread_self());
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            ::pthread_attr_getstacksize(&attributes, &stack_bytes);
            ::pthread_attr_destroy(&attributes);
        }
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
    });
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(other_thread);
    // At least, not exactly: the system may give more than was asked for.
    EXPECT_GE(stack_bytes, quorvel::startup::STARTUP_STACK_BYTES);
    EXPECT_EQ(std::string(name), "startup-context");
}

// An exception that left a thread's own function would end the process, so it has to be carried
// over and thrown again in the caller.
TEST(BigStack, AnExceptionOfTheTaskReachesTheCaller)
{
    EXPECT_THROW((void)quorvel::startup::run_on_big_stack([] { throw std::runtime_error("context failed"); }),
                 std::runtime_error);
}

TEST(BigStack, AThreadThatCannotStartIsReportedAndTheTaskNeverRuns)
{
    bool ran = false;
    // Half the address range can never be reserved as a stack, which forces the creation to fail.
    // The message names 8MiB whatever size was requested.
    auto result = quorvel::startup::detail::run_on_thread_with_stack(SIZE_MAX / 2, [&] { ran = true; });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "unable to create thread with 8MiB stack");
    EXPECT_FALSE(ran);
}

}
