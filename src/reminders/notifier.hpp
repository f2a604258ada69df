// Shows a desktop notification for a reminder. The check calls it on the main thread, so an
// implementation must bound how long it waits.
#pragma once

#include "util/result.hpp"

#include <string>

namespace quorvel::reminders {

class Notifier {
public:
    virtual ~Notifier() = default;

    // Shows `title` with `body`. Error: the cause only (the check adds its own prefix).
    [[nodiscard]] virtual VoidResult show(std::string const& title, std::string const& body) = 0;
};

}
