// The plain native dialog that tells the user why start-up stopped, shown before the process
// ends: a desktop start has no terminal whose standard error anyone reads.
#pragma once

#include "shell/app.hpp"

#include <chrono>

typedef struct _GtkWindow GtkWindow;

namespace quorvel::shell::gtk {

// Shows `notice` in a modal error dialog titled with its heading, with one Close button (the
// default, so Return closes it too), and returns once it is closed: by the user, or by itself
// after `give_up_after`, so that a session nobody watches (a virtual display in a script) still
// ends. `parent`: the window it belongs to (it may be hidden), or null. Main thread only; runs a
// nested main loop meanwhile.
void show_start_failure_dialog(StartFailureNotice const& notice, GtkWindow* parent, std::chrono::seconds give_up_after);

}
