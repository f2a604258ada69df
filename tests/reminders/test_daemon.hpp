// Test helper for servers the tests start themselves (a sound server, a message bus): a child
// process that is ready once its socket accepts connections. Only the child's own pid is ever
// signalled.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quorvel::reminders::testing {

class TestDaemon {
public:
    TestDaemon() = default;
    TestDaemon(TestDaemon const&) = delete;
    TestDaemon& operator=(TestDaemon const&) = delete;
    ~TestDaemon() { stop(); }

    // Starts `arguments` (the program is looked up on PATH) with `environment` (NAME=value
    // entries; the test's own environment when empty) and waits up to 30 s for `socket` to
    // accept connections. Returns an empty text on success, else what went wrong.
    std::string start(std::vector<std::string> arguments, std::vector<std::string> environment,
        std::filesystem::path const& socket);

    // Terminates the child and waits for it.
    void stop();

private:
    pid_t m_pid { -1 };
};

}
