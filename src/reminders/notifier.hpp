// Shows a desktop notification for a reminder. The check runs on the main thread, which also
// paints the window, so an implementation must never wait for the notification server there: it
// sends the request and reports the outcome later.
#pragma once

#include "util/result.hpp"

#include <functional>
#include <string>

namespace quorvel::reminders {

// Receives the outcome of one notification: success, or the cause only (the check adds its own
// prefix). Called exactly once, possibly before show() returns, on the thread that called show()
// (from its GLib main context).
using NotificationDone = std::function<void(VoidResult)>;

class Notifier {
public:
    virtual ~Notifier() = default;

    // Asks for `title` with `body` to be shown and returns without waiting for the answer.
    virtual void show(std::string const& title, std::string const& body, NotificationDone done) = 0;
};

}
