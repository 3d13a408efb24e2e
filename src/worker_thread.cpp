/*
 * Runs one job function again and again on a thread of its own: hand_over starts a run, and wait
 * blocks until that run ends and then rethrows on the caller's thread whatever the job threw. The
 * two threads share the at_hand_, ending_ and fault_ flags under one mutex.
 */
#include "worker_thread.h"

#include <utility>
#include <chrono>
#include <cstdio>
#include <cstdlib>
namespace { long waits_blocked = 0, waits = 0, jobs_slept=0; std::chrono::nanoseconds blocked{0}; }

namespace xyzlabel {

worker_thread::worker_thread(std::function<void()> job) : job_(std::move(job)), thread_([this] { run(); }) {}

worker_thread::~worker_thread()
{
    {
        std::unique_lock lock(mutex_);
        // A job already handed over runs to its end before ending_ is set, so run() never sees
        // both flags at once.
        job_done_.wait(lock, [this] { return !at_hand_; });
        ending_ = true;
    }
    job_given_.notify_one();
    thread_.join();
    if (std::getenv("XD")) std::fprintf(stderr, "waits %ld blocked %ld for %.1f ms; worker slept %ld\n", waits, waits_blocked, blocked.count()/1e6, jobs_slept);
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
        ++waits;
        if (at_hand_) { ++waits_blocked; auto t0 = std::chrono::steady_clock::now();
        job_done_.wait(lock, [this] { return !at_hand_; }); blocked += std::chrono::steady_clock::now() - t0; }
        // Taking the fault clears it, so only one wait rethrows it.
        fault = std::exchange(fault_, nullptr);
    }
    if (fault)
        std::rethrow_exception(fault);
}

void worker_thread::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!at_hand_) ++jobs_slept;
        job_given_.wait(lock, [this] { return at_hand_ || ending_; });
        if (ending_)
            return;
        // The job runs unlocked, so wait() can take the mutex and sleep on job_done_ in the
        // meantime.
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
