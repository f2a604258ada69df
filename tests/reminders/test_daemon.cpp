#include "test_daemon.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quorvel::reminders::testing {

namespace {

std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Whether a server accepts connections on the Unix socket at `path`. The socket file appears
// when the server binds it, a moment before it listens, and a client that connects in between
// is refused.
bool accepts_connections(std::filesystem::path const& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::string const text = path.string();
    if (text.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    int const probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    bool const connected = connect(probe, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) == 0;
    close(probe);
    return connected;
}

}

std::string TestDaemon::start(std::vector<std::string> arguments, std::vector<std::string> environment,
    std::filesystem::path const& socket)
{
    auto argv = pointers(arguments);
    auto envp = pointers(environment);
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environment.empty() ? environ : envp.data()) != 0) {
        m_pid = -1;
        return arguments.front() + " could not be started (scripts/install-deps.sh installs it)";
    }
    // Generous: a loaded machine running the suites in parallel can be slow to start a server.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts_connections(socket)) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return arguments.front() + " ended before it listened on " + socket.string();
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return arguments.front() + " did not listen on " + socket.string();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

void TestDaemon::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

}
