#ifndef XYZLABEL_READ_AHEAD_H
#define XYZLABEL_READ_AHEAD_H

#include "io/line_reader.h"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace xyzlabel {

// Runs a byte source that does heavy work per byte (an inflater) on a
// second thread, ahead of its reader, so that the work and the reader's
// own (labelling the lines) go on at the same time.
//
// The work's input comes from `raw`, read on the reader's thread, in
// read_some, whenever a slot for it is free: the worker never waits in a
// system call, so stopping it is always prompt, whatever `raw` is (a pipe
// whose writer never writes again included). The worker reads that input
// through input(), a byte source of its own.
//
// Both ways hold a few blocks of `block_size` bytes, so memory stays the
// same whatever the size of the data. Everything comes out in order: what
// the work produced before a fault (its own, or a failed read of `raw`) is
// handed out first, then the fault is thrown, on every later call too.
class read_ahead {
public:
    read_ahead(byte_source& raw, std::size_t block_size = default_block_size);
    ~read_ahead();
    read_ahead(const read_ahead&) = delete;
    read_ahead& operator=(const read_ahead&) = delete;

    // What the worker reads: `raw`'s bytes, as read_some reads them.
    byte_source& input() { return input_; }

    // Starts `work` on the worker thread, which reads input(); throws
    // std::system_error when no thread can be started. `raw` is read on
    // from where it stands.
    void start(byte_source& work);
    // The work's next bytes, as its read_some gives them; 0 at its end.
    std::size_t read_some(char* buffer, std::size_t capacity);
    // Stops the worker and forgets every block held, so that start() may
    // begin again (after `raw` was rewound, say).
    void stop();
    bool running() const { return worker_.joinable(); }

private:
    struct block {
        char* bytes = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
        std::exception_ptr fault;  // the work's, in place of bytes
    };
    // A ring of blocks; `first` and `count` are guarded by the mutex, and a
    // block outside [first, first + count) belongs to its filler alone.
    struct ring {
        ring(std::size_t size, std::size_t block_size);
        block& front() { return blocks[first]; }
        block& next_free() { return blocks[(first + count) % size]; }
        void pop()
        {
            first = (first + 1) % size;
            --count;
        }
        bool full() const { return count == size; }
        void clear();

        std::size_t size;
        std::unique_ptr<char[]> bytes;  // all the blocks', in one allocation
        std::unique_ptr<block[]> blocks;
        std::size_t first = 0;
        std::size_t count = 0;
    };
    // Compressed input needs fewer blocks than what it inflates to.
    static constexpr std::size_t input_blocks = 4;
    static constexpr std::size_t output_blocks = 8;

    class input_source final : public byte_source {
    public:
        explicit input_source(read_ahead& owner) : owner_(owner) {}
        std::size_t read_some(char* buffer, std::size_t capacity) override
        {
            return owner_.take_input(buffer, capacity);
        }

    private:
        read_ahead& owner_;
    };

    // The reader's thread: reads `raw` into every free input block.
    void read_raw();
    // The worker's thread.
    std::size_t take_input(char* buffer, std::size_t capacity);
    void work(byte_source& work);

    byte_source& raw_;
    std::size_t block_size_;
    input_source input_;
    ring input_ring_;
    ring output_ring_;
    // Each side waits on its own condition, and is woken only while it
    // waits: most hand-overs then cost no system call.
    std::mutex mutex_;
    std::condition_variable reader_wakes_;
    std::condition_variable worker_wakes_;
    bool reader_waits_ = false;
    bool worker_waits_for_input_ = false;
    bool worker_waits_for_room_ = false;
    bool raw_ended_ = false;
    std::exception_ptr raw_fault_;
    bool work_ended_ = false;  // its end or its fault is in the ring
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace xyzlabel

#endif
