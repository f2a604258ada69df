// The global-shortcut module: system-wide key combinations whose handler runs on the main
// thread. This header is the whole interface the rest of the core sees; it must never include
// GTK or X11 headers. The X11 key grab lives in shell/gtk/global_shortcut.{hpp,cpp}.
#pragma once

#include "util/result.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quorvel::shell {

enum class ShortcutState {
    Pressed,
    Released,
};

struct ShortcutEvent {
    ShortcutState state;
    std::uint32_t timestamp; // the key event's server time in milliseconds, for focus requests
};

// Called on the main thread for every press and release of its accelerator, while the module
// holds its registry lock: a handler must not register or unregister shortcuts, and must not
// throw (it runs inside a GLib callback).
using ShortcutHandler = std::function<void(ShortcutEvent const&)>;

// Accelerators are texts such as "Ctrl+Shift+Space": modifiers and one key joined by "+".
//
// The public methods keep the registry (accelerator → handler) and its lock; backends only
// grab and release keys through the *_impl hooks, which are called with the lock held, and
// report key events through dispatch(). Register and unregister only on the main thread.
class GlobalShortcut {
public:
    virtual ~GlobalShortcut() = default;

    // Grabs `accelerator` system-wide and routes its key events to `handler`. Fails when it is
    // already registered here, when the text is not a known accelerator, or when the system
    // refuses the grab (another program holds the key); nothing is registered then.
    [[nodiscard]] VoidResult register_shortcut(std::string const& accelerator, ShortcutHandler handler)
    {
        std::lock_guard lock(m_registry_lock);
        if (m_handlers.contains(accelerator))
            return fail(accelerator + " is already registered");
        if (auto grabbed = grab_impl(accelerator); !grabbed)
            return grabbed;
        m_handlers.emplace(accelerator, std::move(handler));
        return {};
    }

    // Releases `accelerator`. Fails when it is not registered here or the release fails, and
    // then the registration stays.
    [[nodiscard]] VoidResult unregister_shortcut(std::string const& accelerator)
    {
        std::lock_guard lock(m_registry_lock);
        if (!m_handlers.contains(accelerator))
            return fail(accelerator + " is not registered");
        if (auto released = ungrab_impl(accelerator); !released)
            return released;
        m_handlers.erase(accelerator);
        return {};
    }

    [[nodiscard]] bool is_registered(std::string const& accelerator) const
    {
        std::lock_guard lock(m_registry_lock);
        return m_handlers.contains(accelerator);
    }

protected:
    // Backends: take or give up the system-wide grab. Called with the registry lock held.
    [[nodiscard]] virtual VoidResult grab_impl(std::string const& accelerator) = 0;
    [[nodiscard]] virtual VoidResult ungrab_impl(std::string const& accelerator) = 0;

    // Backends call this on the main thread for each key event of a grabbed accelerator. The
    // handler runs with the registry lock held; an accelerator no longer registered is ignored.
    void dispatch(std::string const& accelerator, ShortcutEvent const& event)
    {
        std::lock_guard lock(m_registry_lock);
        if (auto found = m_handlers.find(accelerator); found != m_handlers.end())
            found->second(event);
    }

private:
    mutable std::mutex m_registry_lock;
    std::map<std::string, ShortcutHandler> m_handlers; // guarded by m_registry_lock
};

// The platform's global-shortcut module. Create it on the main thread once the toolkit is
// initialised (the set-up hook). Without a usable display every registration fails, so the
// application goes on without shortcuts.
[[nodiscard]] std::unique_ptr<GlobalShortcut> create_global_shortcut();

}
