#include "io/worker_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace xyzlabel {
namespace {

// Each job sees what the owner set before handing it over, and the owner
// sees what the job made once it has waited: the hand-over and the wait
// order the owner's writes and the job's, run after run.
TEST(worker_thread, runs_the_job_on_another_thread_once_per_hand_over)
{
    int given = 0;
    int made = 0;
    int runs = 0;
    std::thread::id ran_on;
    worker_thread worker([&] {
        made = given * 2;
        ++runs;
        ran_on = std::this_thread::get_id();
    });
    worker.wait();  // nothing at hand yet: returns at once
    EXPECT_EQ(runs, 0);
    for (int i = 1; i <= 1000; ++i) {
        given = i;
        worker.hand_over();
        worker.wait();
        ASSERT_EQ(made, 2 * i);
        ASSERT_EQ(runs, i);
    }
    EXPECT_NE(ran_on, std::this_thread::get_id());
}

// A fault is thrown by the wait after the run that made it, once, and the
// thread goes on taking jobs.
TEST(worker_thread, throws_a_fault_of_the_job_once_at_the_next_wait)
{
    int run = 0;
    worker_thread worker([&] {
        if (++run == 2)
            throw std::runtime_error("second run");
    });
    worker.hand_over();
    EXPECT_NO_THROW(worker.wait());
    worker.hand_over();
    EXPECT_THROW(worker.wait(), std::runtime_error);
    EXPECT_NO_THROW(worker.wait());
    worker.hand_over();
    EXPECT_NO_THROW(worker.wait());
    EXPECT_EQ(run, 3);
}

// Ending the owner waits for the job at hand, which may still use what the
// owner holds, and drops its fault: the owner is already ending.
TEST(worker_thread, ends_after_the_job_at_hand_and_drops_its_fault)
{
    std::string text;
    {
        worker_thread worker([&] {
            std::this_thread::yield();
            text = "done";
            throw std::runtime_error("while ending");
        });
        worker.hand_over();
    }
    EXPECT_EQ(text, "done");
}

}  // namespace
}  // namespace xyzlabel
