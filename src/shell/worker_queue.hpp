// A worker of the shell: one thread that runs queued jobs one at a time, in the order they were
// queued, so that a page's "set" then "save" on a module (or a task created then the list read)
// reach their code in that order. Started with the first job; stop() lets the queue run dry and
// joins the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvel::shell {

class WorkerQueue {
public:
    WorkerQueue() = default;
    WorkerQueue(WorkerQueue const&) = delete;
    WorkerQueue& operator=(WorkerQueue const&) = delete;
    ~WorkerQueue();

    // Queues `job`; any thread. Returns false (and drops the job) once stop() has begun.
    bool post(std::function<void()> job);

    // Runs every job already queued, then ends the thread. Idempotent; not from a job.
    void stop();

    // Whether the caller is this queue's thread (that is, a job of this queue); any thread.
    [[nodiscard]] bool runs_here() const { return m_thread_id.load() == std::this_thread::get_id(); }

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs; // guarded by m_lock
    bool m_stopping = false;                  // guarded by m_lock
    std::thread m_thread;                     // started by the first post(), guarded by m_lock
    std::atomic<std::thread::id> m_thread_id; // the running thread's id; none before and after it
};

}
