// The shell's worker: one thread that runs queued jobs one at a time, in the order they were
// queued, so that a page's "set" then "save" on a module reach the module in that order. Started
// with the first job; stop() lets the queue run dry and joins the thread.
#pragma once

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

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs; // guarded by m_lock
    bool m_stopping = false;                  // guarded by m_lock
    std::thread m_thread;                     // started by the first post(), guarded by m_lock
};

}
