/*
 * Checks when a Guarded value counts as broken: an exception must pass out of the scope holding
 * the lock. Each test locks again afterwards to read the flag.
 */
#include "util/guarded.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace quorvel::util {
namespace {

TEST(Guarded, ExceptionLeavingTheLockedScopeMarksTheValueBroken)
{
    Guarded<int> value(1);
    EXPECT_THROW(
        {
            auto access = value.lock();
            *access = 2;
            throw std::runtime_error("half-way");
        },
        std::runtime_error);

    auto access = value.lock();
    EXPECT_TRUE(access.broken());
}

TEST(Guarded, ExceptionCaughtInsideTheLockedScopeLeavesTheValueSound)
{
    Guarded<int> value(1);
    {
        auto access = value.lock();
        try {
            throw std::runtime_error("handled");
        } catch (std::runtime_error const&) {
            *access = 3;
        }
    }
    auto access = value.lock();
    EXPECT_FALSE(access.broken());
    EXPECT_EQ(*access, 3);
}

TEST(Guarded, LockTakenWhileAnotherExceptionUnwindsIsNotBlamedForIt)
{
    Guarded<int> value(1);
    struct TakesLockWhenDestroyed {
        Guarded<int>& value;
        // The temporary lock is taken and released while the exception is already in flight. The
        // number of uncaught exceptions is 1 at both moments, so merely asking whether one is
        // active would wrongly mark the value broken.
        ~TakesLockWhenDestroyed() { *value.lock() = 4; }
    };
    try {
        TakesLockWhenDestroyed guard { value };
        throw std::runtime_error("unrelated");
    } catch (std::runtime_error const&) {
    }
    auto access = value.lock();
    EXPECT_FALSE(access.broken());
    EXPECT_EQ(*access, 4);
}

}
}
