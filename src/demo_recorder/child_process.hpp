// One child process started from an argument vector (never a shell line) and owned until it has
// been waited for. Only this process's own child is ever waited for (waitpid on its pid, never
// on -1), so children that other parts of the app start are left to their owners.
//
// Kept on posix_spawn rather than GSubprocess: GSubprocess reaps the child on GLib's worker
// thread through a process-wide SIGCHLD watch, needs a child-setup function for the signal
// defaults anyway, and words a failed start in its own text instead of the system's cause.
//
// States: running → exited (waited for). A ChildProcess destroyed while its child still runs
// kills it and waits, so a child is never left behind unreaped by mistake; to leave a child
// running at process exit, keep its owner alive (the recorder's state is never destroyed).
#pragma once

#include "util/result.hpp"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvel::demo_recorder {

class ChildProcess {
public:
    // Starts `arguments[0]`, looked up on PATH, with `arguments` as its argument vector and
    // standard input, output and error connected to /dev/null. Signals the app may have blocked
    // or ignored are back to their defaults in the child, so an interrupt can stop it. The
    // error is the system's description of why it could not start ("No such file or
    // directory").
    [[nodiscard]] static Result<ChildProcess> spawn(std::vector<std::string> const& arguments);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) = delete;
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return m_pid; }

    // Checks without blocking. None while the child runs; once it has ended, how it ended
    // ("exited with status 3", "was ended by signal 9"). The error is the system's cause.
    [[nodiscard]] Result<std::optional<std::string>> try_wait();

    // Sends SIGINT (ignored once the child has been waited for).
    void interrupt();

    // Sends SIGKILL and waits until the child has ended; outcomes are ignored.
    void kill_and_wait() noexcept;

private:
    explicit ChildProcess(pid_t pid)
        : m_pid(pid)
    {
    }

    pid_t m_pid;
    bool m_waited { false }; // the child has been reaped (or is no longer ours to reap)
};

}
