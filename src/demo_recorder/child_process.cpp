/*
 * Starts a child with posix_spawnp, polls it with waitpid, and signals it by pid. The methods
 * share one flag, m_waited: while it is false the pid is still this object's to signal and reap,
 * and once it is true the pid is not touched again. A move hands that duty to the new object, and
 * the destructor carries it out if nobody else has.
 */
#include "demo_recorder/child_process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace quorvel::demo_recorder {

namespace {

std::string system_message(int error_number)
{
    return std::generic_category().message(error_number);
}

std::string describe_wait_status(int status)
{
    // The exit code or signal number may be read from the status only after the matching WIF test
    // has succeeded.
    if (WIFEXITED(status))
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was ended by signal " + std::to_string(WTERMSIG(status));
    return "ended with wait status " + std::to_string(status);
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;

    SpawnSetup()
    {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(SpawnSetup const&) = delete;
    SpawnSetup& operator=(SpawnSetup const&) = delete;
};

}

Result<ChildProcess> ChildProcess::spawn(std::vector<std::string> const& arguments)
{
    if (arguments.empty())
        return fail(system_message(EINVAL));

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // Blocked and ignored signals are inherited through exec, so both the mask and the
    // dispositions are set explicitly; an inherited ignored SIGINT would make interrupt() useless.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal_number : { SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD })
        sigaddset(&defaults, signal_number);
    posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    // The two attributes above take effect only when their flags are set here.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    // The pointers borrow from `arguments`, which outlives the call. The const_cast only satisfies
    // the C signature; the strings are not written to.
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    // posix_spawnp returns the error number itself instead of setting errno.
    if (error != 0)
        return fail(system_message(error));
    return ChildProcess(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid)
    , m_waited(other.m_waited)
{
    // Marks the source as finished, so its destructor does not kill the child that now belongs to
    // the new object.
    other.m_waited = true;
}

ChildProcess::~ChildProcess()
{
    if (!m_waited)
        kill_and_wait();
}

Result<std::optional<std::string>> ChildProcess::try_wait()
{
    if (m_waited)
        return fail("the process has already been waited for");
    int status = 0;
    pid_t result;
    do {
        result = waitpid(m_pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Saved first, because kill may overwrite errno.
        int error = errno;
        // ECHILD: someone else reaped it and the pid may already belong to another process, so it
        // must never be signalled again. Any other failure: kill it rather than lose track of it.
        if (error != ECHILD)
            ::kill(m_pid, SIGKILL);
        m_waited = true;
        return fail(system_message(error));
    }
    // With WNOHANG, 0 means that the child exists but has not ended yet.
    if (result == 0)
        return std::optional<std::string>();
    m_waited = true;
    return std::optional<std::string>(describe_wait_status(status));
}

void ChildProcess::interrupt()
{
    if (!m_waited)
        ::kill(m_pid, SIGINT);
}

void ChildProcess::kill_and_wait() noexcept
{
    if (m_waited)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    // Blocks until the child is reaped; a signal that interrupts the wait just restarts it.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_waited = true;
}

}
