// Where a core event goes: to every window of the page. The application is one; the features
// (reminders, quick capture) take this interface so that they and their tests never need the
// whole application or GTK.
#pragma once

#include "util/result.hpp"

#include <nlohmann/json.hpp>
#include <string_view>

namespace quorvel::shell {

class EventSink {
public:
    virtual ~EventSink() = default;

    // Sends `event` with `payload` (its key order kept) on the main thread. Error: the cause only.
    [[nodiscard]] virtual VoidResult emit(std::string_view event, nlohmann::ordered_json const& payload) = 0;
};

}
