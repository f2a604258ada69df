// Records which thread is the main one (the thread that runs the backend's event loop).
#pragma once

namespace quorvel::shell::gtk {

// Called once by the backend on the main thread before the event loop starts.
void mark_main_thread();

}
