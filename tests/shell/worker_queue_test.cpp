/*
 * Posts a hundred numbered jobs to one queue, stops it, and checks that they ran in posting order
 * on a single other thread and that the stopped queue refuses another job.
 */
#include "shell/worker_queue.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::shell {
namespace {

TEST(WorkerQueue, RunsJobsOneAtATimeInOrderAndDrainsOnStop)
{
    std::vector<int> ran;
    std::mutex lock;
    std::thread::id worker_thread;
    {
        WorkerQueue queue;
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(queue.post([&, i] {
                std::lock_guard guard(lock);
                if (i == 0)
                    worker_thread = std::this_thread::get_id();
                EXPECT_EQ(worker_thread, std::this_thread::get_id());
                ran.push_back(i);
            }));
        }
        queue.stop();
        EXPECT_FALSE(queue.post([] { }));
    }
    // Read without the mutex: the jobs have to be finished once the queue is stopped and
    // destroyed.
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_NE(worker_thread, std::this_thread::get_id());
}

}
}
