// Handing work to the main thread, which owns the event loop, the windows and the web views.
#pragma once

#include <functional>

namespace quorvel::shell {

// Runs `work` on the main thread at the loop's next idle moment; callable from any thread. Work
// queued after the loop has ended never runs. `work` must not throw.
void dispatch(std::function<void()> work);

// Whether the caller is on the main thread (the thread that owns the default main context).
[[nodiscard]] bool on_main_thread();

}
