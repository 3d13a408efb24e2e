#include "output_writer.h"

#include "messages.h"
#include "platform.h"
#include "run_failure.h"

#include <algorithm>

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

output_writer::output_writer(byte_sink& sink, std::size_t buffer_size, line_end ending)
    : sink_(sink),
      buffer_(new char[std::max<std::size_t>(buffer_size, 2)]),
      capacity_(std::max<std::size_t>(buffer_size, 2)),
      ending_(ending)
{
    if (ending_ == line_end::crlf)
        translated_.reset(new char[2 * capacity_ + translation_slack]);
}

void output_writer::write_slow(std::string_view text)
{
    if (text.size() >= capacity_) {
        flush();
        emit(text.data(), text.size());
        return;
    }
    make_room(text.size());
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

char* output_writer::reserve_slow(std::size_t size)
{
    if (size > capacity_)
        return nullptr;
    make_room(size);
    return buffer_.get() + used_;
}

void output_writer::make_room(std::size_t size)
{
    // The buffer goes out in whole pages, the bytes after the last whole
    // page staying for the next: a file written a page at a time from its
    // start takes each page once, where writes that end inside pages make
    // the system take the pages they share twice (docs/design.md). With
    // CR LF line ends the bytes written are not the bytes buffered, so the
    // buffer goes out whole.
    const std::size_t whole_pages = used_ / page_size * page_size;
    if (ending_ == line_end::lf && whole_pages > 0 && used_ - whole_pages + size <= capacity_) {
        emit(buffer_.get(), whole_pages);
        used_ -= whole_pages;
        std::memmove(buffer_.get(), buffer_.get() + whole_pages, used_);
        return;
    }
    flush();
}

void output_writer::write_blanks(std::size_t count)
{
    while (count > 0) {
        if (used_ == capacity_)
            flush();
        const std::size_t run = std::min(count, capacity_ - used_);
        std::memset(buffer_.get() + used_, ' ', run);
        used_ += run;
        count -= run;
    }
}

void output_writer::emit(const char* data, std::size_t size)
{
    // A sink may have taken part of the bytes before it failed: none of
    // them is ever sent again, and the buffer's bytes are dropped with them.
    if (failed_)
        return;
    try {
        if (ending_ == line_end::lf) {
            sink_.write_all(data, size);
            return;
        }
        while (size > 0) {
            const std::size_t piece = std::min(size, capacity_);
            sink_.write_all(translated_.get(), copy_with_crlf(translated_.get(), data, piece));
            data += piece;
            size -= piece;
        }
    } catch (...) {
        failed_ = true;
        used_ = 0;
        throw;
    }
}

void output_writer::flush()
{
    const std::size_t used = used_;
    used_ = 0;
    if (used > 0)
        emit(buffer_.get(), used);
}

void output_writer::close()
{
    flush();
    sink_.close();
}

}  // namespace xyzlabel
