// A value behind its own lock, with a broken mark: once an operation has failed abnormally (an
// exception) while holding the lock, the value may be half-changed and is never trusted again.
// Readers then fall back to a value of their own; writers are refused.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::reminders {

template<typename T>
class GuardedValue {
public:
    explicit GuardedValue(T initial)
        : m_value(std::move(initial))
    {
    }

    // A copy of the value, or nullopt when the lock is broken.
    std::optional<T> read() const
    {
        std::lock_guard const lock(m_mutex);
        if (m_broken)
            return std::nullopt;
        return guarded([this] { return std::optional<T>(m_value); });
    }

    // Runs `change(value)` under the lock and returns true; returns false and changes nothing
    // when the lock is broken. An exception from `change` breaks the lock and propagates.
    template<typename Change>
    bool modify(Change&& change)
    {
        std::lock_guard const lock(m_mutex);
        if (m_broken)
            return false;
        guarded([&] { std::forward<Change>(change)(m_value); });
        return true;
    }

    bool is_broken() const
    {
        std::lock_guard const lock(m_mutex);
        return m_broken;
    }

private:
    // Runs `work` with the lock held (by the caller); marks the lock broken when it throws.
    template<typename Work>
    auto guarded(Work&& work) const
    {
        try {
            return std::forward<Work>(work)();
        } catch (...) {
            m_broken = true;
            throw;
        }
    }

    mutable std::mutex m_mutex;
    mutable bool m_broken { false };  // set once, never cleared
    T m_value;
};

}
