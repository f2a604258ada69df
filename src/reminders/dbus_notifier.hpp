// Reminder notifications on Linux desktops: org.freedesktop.Notifications on the session bus,
// called over GDBus. The call is synchronous and the check runs on the main thread, so every
// call waits at most CALL_TIMEOUT for the notification server's answer.
#pragma once

#include "reminders/notifier.hpp"

#include <chrono>
#include <string>

namespace quorvel::reminders {

class DbusNotifier final : public Notifier {
public:
    static constexpr std::chrono::milliseconds CALL_TIMEOUT { 2000 };

    // `app_name` is the sender name the notification server shows.
    explicit DbusNotifier(std::string app_name = "Quorvel");

    // Sends Notify(app_name, 0, "", title, body, [], {}, -1). Texts that are not UTF-8 are
    // repaired (U+FFFD), since D-Bus refuses them. Error: the cause only (no session bus, no
    // notification server, no answer within CALL_TIMEOUT).
    [[nodiscard]] VoidResult show(std::string const& title, std::string const& body) override;

private:
    std::string m_app_name;
};

}
