// A value behind a mutex that remembers when an operation ended abnormally (an exception left
// the scope) while holding it. Later holders see that broken mark and use a fixed fallback or
// refuse, rather than trust a value that may have been left half-changed. The mark stays set.
// Used by the quick-capture flags, the demo recorder's process-wide state and the reminder
// settings.
#pragma once

#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::util {

template<typename T>
class Guarded {
public:
    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }

    Guarded(Guarded const&) = delete;
    Guarded& operator=(Guarded const&) = delete;

    // Holds the lock for its lifetime. Leaving its scope by an exception sets the broken mark
    // before the lock is released.
    class Access {
    public:
        Access(Access const&) = delete;
        Access& operator=(Access const&) = delete;

        ~Access()
        {
            if (std::uncaught_exceptions() > m_exceptions_at_entry)
                m_owner.m_broken = true;
        }

        [[nodiscard]] bool broken() const { return m_owner.m_broken; }
        T& operator*() { return m_owner.m_value; }
        T* operator->() { return &m_owner.m_value; }

    private:
        friend class Guarded;

        explicit Access(Guarded& owner)
            : m_lock(owner.m_mutex)
            , m_owner(owner)
            , m_exceptions_at_entry(std::uncaught_exceptions())
        {
        }

        std::unique_lock<std::mutex> m_lock;
        Guarded& m_owner;
        int m_exceptions_at_entry; // exceptions already in flight when the lock was taken
    };

    [[nodiscard]] Access lock() { return Access(*this); }

    // A copy of the value, or nullopt when the mark is set.
    [[nodiscard]] std::optional<T> read() const
    {
        // Only the mutex and the mark change here, and both are mutable.
        Access access(const_cast<Guarded&>(*this));
        if (access.broken())
            return std::nullopt;
        return std::optional<T>(*access);
    }

    // Runs `change(value)` under the lock and returns true; returns false and changes nothing
    // when the mark is set. An exception from `change` sets the mark and propagates.
    template<typename Change>
    bool modify(Change&& change)
    {
        Access access(*this);
        if (access.broken())
            return false;
        std::forward<Change>(change)(*access);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    T m_value;                       // guarded by m_mutex
    mutable bool m_broken { false }; // guarded by m_mutex; set once, never cleared
};

}
