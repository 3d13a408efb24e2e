/*
 * Runs the one job on the thread that the constructor starts, once per hand_over, and lets the
 * owner wait for that run to end; at_hand_, ending_ and fault_ are shared under mutex_, and a
 * fault the job throws is moved to the owner's next wait.
 */
#include "io/worker_thread.h"

#include <utility>

namespace xyzlabel {

worker_thread::worker_thread(std::function<void()> job) : job_(std::move(job)), thread_([this] { run(); }) {}

worker_thread::~worker_thread()
{
    {
        std::unique_lock lock(mutex_);
        // Any job at hand is waited for first, so ending_ never cuts a run short.
        job_done_.wait(lock, [this] { return !at_hand_; });
        ending_ = true;
    }
    job_given_.notify_one();
    thread_.join();
}

void worker_thread::hand_over()
{
    {
        std::lock_guard lock(mutex_);
        at_hand_ = true;
    }
    job_given_.notify_one();
}

void worker_thread::wait()
{
    std::exception_ptr fault;
    {
        std::unique_lock lock(mutex_);
        job_done_.wait(lock, [this] { return !at_hand_; });
        // Clearing fault_ makes a fault throw only once.
        fault = std::exchange(fault_, nullptr);
    }
    if (fault)
        std::rethrow_exception(fault);
}

void worker_thread::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        job_given_.wait(lock, [this] { return at_hand_ || ending_; });
        if (ending_)
            return;
        // The mutex is released while the job runs, so the owner can take it meanwhile.
        lock.unlock();
        std::exception_ptr fault;
        try {
            job_();
        } catch (...) {
            fault = std::current_exception();
        }
        lock.lock();
        fault_ = fault;
        at_hand_ = false;
        job_done_.notify_one();
    }
}

}  // namespace xyzlabel
