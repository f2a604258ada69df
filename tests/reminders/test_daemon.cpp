#include "test_daemon.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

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

}

std::filesystem::path make_temporary_folder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-reminders-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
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
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(socket))
        return arguments.front() + " did not open " + socket.string();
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
