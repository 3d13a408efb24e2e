#include "io/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace xyzlabel {

namespace {

// Thrown on the worker's thread, out of the work, when it is stopped while
// waiting for input.
struct worker_stopped {};

}  // namespace

read_ahead::ring::ring(std::size_t ring_size, std::size_t block_size)
    : size(ring_size), bytes(new char[ring_size * block_size]), blocks(new block[ring_size])
{
    for (std::size_t i = 0; i < size; ++i)
        blocks[i].bytes = bytes.get() + i * block_size;
}

void read_ahead::ring::clear()
{
    first = count = 0;
    for (std::size_t i = 0; i < size; ++i)
        blocks[i].fault = nullptr;
}

read_ahead::read_ahead(byte_source& raw, std::size_t block_size)
    : raw_(raw),
      block_size_(std::max<std::size_t>(block_size, 1)),
      input_(*this),
      input_ring_(input_blocks, block_size_),
      output_ring_(output_blocks, block_size_)
{
}

read_ahead::~read_ahead() { stop(); }

void read_ahead::start(byte_source& work)
{
    stop();
    worker_ = std::thread([this, &work] { this->work(work); });
}

void read_ahead::stop()
{
    if (worker_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        worker_wakes_.notify_one();
        worker_.join();
    }
    input_ring_.clear();
    output_ring_.clear();
    raw_ended_ = false;
    raw_fault_ = nullptr;
    work_ended_ = false;
    stopping_ = false;
}

void read_ahead::read_raw()
{
    for (;;) {
        block* free_block = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (raw_ended_ || input_ring_.full())
                return;
            free_block = &input_ring_.next_free();
        }
        std::size_t count = 0;
        std::exception_ptr fault;
        try {
            count = raw_.read_some(free_block->bytes, block_size_);
        } catch (...) {
            fault = std::current_exception();
        }
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            if (fault || count == 0) {
                // The worker meets the fault where the bytes end, after
                // every byte read before it.
                raw_ended_ = true;
                raw_fault_ = fault;
            } else {
                free_block->size = count;
                free_block->used = 0;
                ++input_ring_.count;
            }
            wake = worker_waits_for_input_;
        }
        if (wake)
            worker_wakes_.notify_one();
        if (raw_ended_)
            return;
    }
}

std::size_t read_ahead::read_some(char* buffer, std::size_t capacity)
{
    block* ready = nullptr;
    while (ready == nullptr) {
        read_raw();
        std::unique_lock lock(mutex_);
        // An empty ring is waited on until half of it is filled (or the
        // work ended), and the input ring until half of it is free: the
        // threads then hand blocks over in runs, and seldom wait.
        const auto can_go_on = [this] {
            return output_ring_.count >= output_ring_.size / 2 || work_ended_ ||
                   (!raw_ended_ && input_ring_.count <= input_ring_.size / 2);
        };
        if (output_ring_.count == 0 && !can_go_on()) {
            reader_waits_ = true;
            reader_wakes_.wait(lock, can_go_on);
            reader_waits_ = false;
        }
        if (output_ring_.count > 0)
            ready = &output_ring_.front();
    }
    // The block stays in the ring at the end of the work, and at its fault,
    // so that every later call ends or fails alike.
    if (ready->fault)
        std::rethrow_exception(ready->fault);
    if (ready->size == 0)
        return 0;
    const std::size_t count = std::min(capacity, ready->size - ready->used);
    std::memcpy(buffer, ready->bytes + ready->used, count);
    ready->used += count;
    if (ready->used == ready->size) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            output_ring_.pop();
            wake = worker_waits_for_room_ && output_ring_.count <= output_ring_.size / 2;
        }
        if (wake)
            worker_wakes_.notify_one();
    }
    return count;
}

std::size_t read_ahead::take_input(char* buffer, std::size_t capacity)
{
    block* ready = nullptr;
    {
        std::unique_lock lock(mutex_);
        const auto can_go_on = [this] { return stopping_ || input_ring_.count > 0 || raw_ended_; };
        if (!can_go_on()) {
            worker_waits_for_input_ = true;
            worker_wakes_.wait(lock, can_go_on);
            worker_waits_for_input_ = false;
        }
        if (stopping_)
            throw worker_stopped();
        if (input_ring_.count == 0) {
            if (raw_fault_)
                std::rethrow_exception(raw_fault_);
            return 0;
        }
        ready = &input_ring_.front();
    }
    const std::size_t count = std::min(capacity, ready->size - ready->used);
    std::memcpy(buffer, ready->bytes + ready->used, count);
    ready->used += count;
    if (ready->used == ready->size) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            input_ring_.pop();
            wake = reader_waits_ && input_ring_.count <= input_ring_.size / 2;
        }
        if (wake)
            reader_wakes_.notify_one();
    }
    return count;
}

void read_ahead::work(byte_source& work)
{
    for (;;) {
        block* free_block = nullptr;
        {
            std::unique_lock lock(mutex_);
            if (output_ring_.full()) {
                // Woken only once half the ring is free again, so that the
                // two threads hand blocks over in runs, not one by one.
                worker_waits_for_room_ = true;
                worker_wakes_.wait(lock, [this] { return stopping_ || output_ring_.count <= output_ring_.size / 2; });
                worker_waits_for_room_ = false;
            }
            if (stopping_)
                return;
            free_block = &output_ring_.next_free();
        }
        std::size_t count = 0;
        std::exception_ptr fault;
        try {
            count = work.read_some(free_block->bytes, block_size_);
        } catch (const worker_stopped&) {
            return;
        } catch (...) {
            fault = std::current_exception();
        }
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            free_block->size = count;
            free_block->used = 0;
            free_block->fault = fault;
            ++output_ring_.count;
            work_ended_ = fault || count == 0;
            wake = reader_waits_ && (work_ended_ || output_ring_.count >= output_ring_.size / 2);
        }
        if (wake)
            reader_wakes_.notify_one();
        // Nothing follows the end of the work or its fault.
        if (fault || count == 0)
            return;
    }
}

}  // namespace xyzlabel
