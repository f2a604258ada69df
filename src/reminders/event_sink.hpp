// Delivers a core event to every window of the page. The shell implements it; tests record.
#pragma once

#include "util/result.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace quorvel::reminders {

class EventSink {
public:
    virtual ~EventSink() = default;

    // Sends `payload` (its key order kept) as the event `name`. Error: the cause only.
    [[nodiscard]] virtual VoidResult emit(std::string const& name, nlohmann::ordered_json const& payload) = 0;
};

}
