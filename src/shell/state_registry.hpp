// Managed state: one shared instance per type, registered before the event loop starts and never
// replaced. Lookups happen on any thread; registration only while the application is being built
// (before any other thread can look), so the registry itself needs no lock. Each state guards its
// own fields.
#pragma once

#include <cassert>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace quorvel::shell {

class StateRegistry {
public:
    // Registers `state` under its type. A type may be registered once.
    template<typename T>
    void manage(std::shared_ptr<T> state)
    {
        assert(state);
        assert(find<T>() == nullptr && "a managed state type is registered twice");
        m_states.emplace_back(std::type_index(typeid(T)), std::move(state));
    }

    // The instance of type T, or nullptr when none was registered.
    template<typename T>
    [[nodiscard]] T* find() const
    {
        for (auto const& [type, state] : m_states) {
            if (type == std::type_index(typeid(T)))
                return static_cast<T*>(state.get());
        }
        return nullptr;
    }

    // Registered types in registration order.
    [[nodiscard]] std::vector<std::type_index> types() const
    {
        std::vector<std::type_index> result;
        for (auto const& entry : m_states)
            result.push_back(entry.first);
        return result;
    }

private:
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> m_states;
};

}
