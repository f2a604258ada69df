// Reminder notifications on Linux desktops: org.freedesktop.Notifications on the session bus,
// called over GDBus without blocking. The answer arrives through the calling thread's GLib main
// context, at most CALL_TIMEOUT after the call.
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

    // Sends Notify(app_name, 0, "", title, body, [], {}, -1) and returns at once. Texts that are
    // not UTF-8 are repaired (U+FFFD), since D-Bus refuses them. `done` gets the outcome from the
    // caller's thread-default main context, so that context must be running (the app's main
    // loop): success, or the cause only (no session bus, no notification server, no answer
    // within CALL_TIMEOUT).
    void show(std::string const& title, std::string const& body, NotificationDone done) override;

private:
    std::string m_app_name;
};

}
