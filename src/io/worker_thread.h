#ifndef XYZLABEL_WORKER_THREAD_H
#define XYZLABEL_WORKER_THREAD_H

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace xyzlabel {

// A second thread that runs one job at a time for its owner, so that the
// owner's own work goes on meanwhile: the owner hands the job over, goes
// on, and waits for it only where it needs what the job used or made (as
// the output writer waits before it fills the buffer being sent). The job is
// the same function every time; what it works on is set by the owner
// before each hand-over, and the hand-over and the wait order those writes
// and the job's.
//
// A fault of the job is kept and thrown by the next wait, on the owner's
// thread: a fault is told where the owner meets it, in the order of its
// own work, never from the second thread.
class worker_thread {
public:
    // Starts the thread, which waits for its first job; throws
    // std::system_error when no thread can be started.
    explicit worker_thread(std::function<void()> job);
    // Waits for the job at hand (a fault it ends with is dropped), then ends
    // the thread.
    ~worker_thread();
    worker_thread(const worker_thread&) = delete;
    worker_thread& operator=(const worker_thread&) = delete;

    // Runs the job once more on the thread. The run before must have been
    // waited for.
    void hand_over();
    // Waits until the job handed over has ended (at once when none is at
    // hand), and throws the fault it ended with, if any, once.
    void wait();

private:
    void run();

    std::function<void()> job_;
    std::mutex mutex_;
    std::condition_variable job_given_;
    std::condition_variable job_done_;
    bool at_hand_ = false;  // handed over and not yet ended
    bool ending_ = false;
    std::exception_ptr fault_;
    // Last: the thread starts once everything it uses is in place.
    std::thread thread_;
};

}  // namespace xyzlabel

#endif
