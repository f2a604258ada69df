// The worker thread behind asynchronous module commands. Jobs catch their own exceptions (the
// routing code wraps every handler), so nothing here can end the thread early.
#include "shell/worker_queue.hpp"

namespace quorvel::shell {

WorkerQueue::~WorkerQueue()
{
    stop();
}

bool WorkerQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return false;
        m_jobs.push_back(std::move(job));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
    return true;
}

void WorkerQueue::stop()
{
    std::thread thread;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        thread = std::move(m_thread);
    }
    m_wake.notify_one();
    if (thread.joinable())
        thread.join();
}

void WorkerQueue::run()
{
    m_thread_id.store(std::this_thread::get_id());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                m_thread_id.store(std::thread::id());
                return; // stopping and drained
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

}
