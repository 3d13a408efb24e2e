#include "io/output_writer.h"

#include "io/platform.h"
#include "io/worker_thread.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace xyzlabel {

fd_sink::~fd_sink()
{
    if (fd_ >= 0)
        close_file(fd_);
}

void fd_sink::fail()
{
    failed_ = true;
    throw run_failure(messages::cannot_write(name_));
}

void fd_sink::write_all(const char* data, std::size_t size)
{
    if (!write_all_bytes(fd_, std::string_view(data, size)))
        fail();
}

void fd_sink::close()
{
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && !close_file(fd) && !failed_)
        fail();
}

namespace {

// copy_with_crlf may store this far past what it writes.
constexpr std::size_t translation_slack = 16;

}  // namespace

output_writer::output_writer(byte_sink& sink, std::size_t buffer_size, line_end ending, sending how)
    : sink_(sink), capacity_(std::max<std::size_t>(buffer_size, 2)), ending_(ending), how_(how)
{
    const std::size_t buffers = how_ == sending::behind ? 2 : 1;
    const std::size_t translation = ending_ == line_end::crlf ? 2 * capacity_ + translation_slack : 0;
    storage_.reset(new char[buffers * capacity_ + translation]);
    buffer_ = storage_.get();
    spare_ = how_ == sending::behind ? buffer_ + capacity_ : nullptr;
    if (ending_ == line_end::crlf)
        translated_ = buffer_ + buffers * capacity_;
}

output_writer::~output_writer() = default;

void output_writer::write_slow(std::string_view text)
{
    if (text.size() >= capacity_) {
        flush();
        emit(text.data(), text.size());
        return;
    }
    make_room(text.size());
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
}

char* output_writer::reserve_slow(std::size_t size)
{
    if (size > capacity_)
        return nullptr;
    make_room(size);
    return buffer_ + used_;
}

void output_writer::make_room(std::size_t size)
{
    // The buffer goes out in whole pages, the bytes after the last whole
    // page staying for the next: a file written a page at a time from its
    // start takes each page once, where writes that end inside pages make
    // the system take the pages they share twice (docs/design.md). With
    // CR LF line ends the bytes written are not the bytes buffered, so the
    // buffer goes out whole.
    const std::size_t front = ending_ == line_end::lf ? used_ / page_size * page_size : used_;
    if (front > 0 && used_ - front + size <= capacity_) {
        send_front(front);
        return;
    }
    flush();
}

void output_writer::send_front(std::size_t size)
{
    if (how_ == sending::behind && !sender_)
        start_sender();
    if (!sender_) {
        emit(buffer_, size);
        used_ -= size;
        std::memmove(buffer_, buffer_ + size, used_);
        return;
    }
    wait_for_sender();
    if (failed_) {
        used_ = 0;
        return;
    }
    used_ -= size;
    std::memcpy(spare_, buffer_ + size, used_);
    sending_ = buffer_;
    sending_size_ = size;
    sender_->hand_over();
    std::swap(buffer_, spare_);
}

void output_writer::start_sender()
{
    try {
        sender_ = std::make_unique<worker_thread>([this] { send(sending_, sending_size_); });
    } catch (const std::system_error&) {
        // Without a thread, every buffer is sent in turn. (A lack of memory
        // is not passed over: the run ends at the first, as
        // memory_reserve.h says.)
        how_ = sending::in_turn;
    }
}

void output_writer::wait_for_sender()
{
    if (!sender_)
        return;
    try {
        sender_->wait();
    } catch (...) {
        failed_ = true;
        used_ = 0;
        throw;
    }
}

void output_writer::write_blanks(std::size_t count)
{
    while (count > 0) {
        if (used_ == capacity_)
            make_room(1);
        const std::size_t run = std::min(count, capacity_ - used_);
        std::memset(buffer_ + used_, ' ', run);
        used_ += run;
        count -= run;
    }
}

void output_writer::send(const char* data, std::size_t size)
{
    if (ending_ == line_end::lf) {
        sink_.write_all(data, size);
        return;
    }
    while (size > 0) {
        const std::size_t piece = std::min(size, capacity_);
        sink_.write_all(translated_, copy_with_crlf(translated_, data, piece));
        data += piece;
        size -= piece;
    }
}

void output_writer::emit(const char* data, std::size_t size)
{
    // A sink may have taken part of the bytes before it failed: none of
    // them is ever sent again, and the buffer's bytes are dropped with them.
    if (failed_)
        return;
    try {
        send(data, size);
    } catch (...) {
        failed_ = true;
        used_ = 0;
        throw;
    }
}

void output_writer::flush()
{
    wait_for_sender();
    const std::size_t used = used_;
    used_ = 0;
    if (used > 0)
        emit(buffer_, used);
}

void output_writer::close()
{
    flush();
    sink_.close();
}

}  // namespace xyzlabel
