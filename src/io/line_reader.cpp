#include "io/line_reader.h"

#include "io/platform.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace xyzlabel {

std::size_t fd_source::read_some(char* buffer, std::size_t capacity)
{
    const std::ptrdiff_t count = read_bytes(fd_, buffer, capacity);
    if (count < 0)
        throw run_failure(messages::cannot_read(name_));
    return static_cast<std::size_t>(count);
}

bool fd_source::rewind()
{
    return seek_to_start(fd_);
}

std::size_t string_source::read_some(char* buffer, std::size_t capacity)
{
    const std::size_t count = std::min(capacity, data_.size());
    // An empty view may hold no pointer at all, which memcpy must not get.
    if (count == 0)
        return 0;
    std::memcpy(buffer, data_.data(), count);
    data_.remove_prefix(count);
    return count;
}

line_reader::line_reader(byte_source& source, std::size_t block_size, std::size_t max_line_length)
    : source_(source),
      block_size_(std::max<std::size_t>(block_size, 1)),
      max_line_length_(std::max<std::size_t>(max_line_length, 1)),
      buffer_(new char[block_size_ + readable_past_end]()),
      capacity_(block_size_)
{
}

bool line_reader::rewind()
{
    if (!source_.rewind())
        return false;
    begin_ = scanned_ = end_ = window_ = 0;
    marks_ = 0;
    data_ended_ = eof_ = false;
    fault_ = nullptr;
    return true;
}

std::optional<std::string_view> line_reader::next_line_slow()
{
    for (;;) {
        if (marks_ != 0) {
            const std::size_t mark = window_ + static_cast<std::size_t>(std::countr_zero(marks_));
            if (mark + 1 - begin_ > max_line_length_)
                return take(max_line_length_);
            if (buffer_[mark] == '\n')
                return take_through_feed(mark);
            // The first Ctrl-Z: nothing from it on is data.
            end_ = scanned_ = mark;
            marks_ = 0;
            data_ended_ = true;
        }
        // The next window, or the tail of what was read, searched as it is
        // since more data may never come.
        if (scanned_ < end_) {
            mark_window(std::min(end_ - scanned_, window_size));
            continue;
        }
        // No line feed in the buffer.
        if (end_ - begin_ >= max_line_length_)
            return take(max_line_length_);
        if (!fill()) {
            eof_ = true;
            if (begin_ == end_)
                return std::nullopt;
            return take(end_ - begin_);
        }
    }
}

std::string_view line_reader::peek()
{
    // Read after the data held, where the buffer has room: the bytes
    // searched for marks, and the marks, stay as they are.
    while (!data_ended_ && !fault_ && end_ - begin_ < block_size_ && end_ < capacity_) {
        std::size_t count = 0;
        try {
            count = source_.read_some(buffer_.get() + end_, std::min(block_size_ - (end_ - begin_), capacity_ - end_));
        } catch (const run_failure&) {
            fault_ = std::current_exception();
            break;
        }
        if (count == 0)
            data_ended_ = true;
        end_ += count;
    }
    return {buffer_.get() + begin_, end_ - begin_};
}

std::uint64_t line_reader::skip_lines(std::uint64_t count)
{
    std::uint64_t skipped = 0;
    while (skipped < count) {
        // A line that ends at a line feed in a searched window is passed
        // over by its mark alone; everything else as next_line takes it.
        if (marks_ != 0) {
            const std::size_t mark = window_ + static_cast<std::size_t>(std::countr_zero(marks_));
            if (mark + 1 - begin_ <= max_line_length_ && buffer_[mark] == '\n') {
                marks_ &= marks_ - 1;
                begin_ = mark + 1;
                ++skipped;
                continue;
            }
        } else if (end_ - scanned_ >= window_size) {
            mark_window(window_size);
            continue;
        }
        if (!next_line_slow())
            break;
        ++skipped;
    }
    return skipped;
}

std::string_view line_reader::take(std::size_t length)
{
    std::string_view line(buffer_.get() + begin_, length);
    begin_ += length;
    return line;
}

bool line_reader::fill()
{
    if (fault_)
        std::rethrow_exception(std::exchange(fault_, nullptr));
    if (data_ended_)
        return false;
    // Everything read has been searched and holds no line feed still to
    // hand out, so the unread bytes move to the front as they are.
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        scanned_ = end_;
    }
    if (end_ == capacity_) {
        // The unfinished line fills the buffer: make room for a longer one.
        const std::size_t capacity = capacity_ * 2;
        std::unique_ptr<char[]> larger(new char[capacity + readable_past_end]());
        std::memcpy(larger.get(), buffer_.get(), end_);
        buffer_ = std::move(larger);
        capacity_ = capacity;
    }
    const std::size_t count =
        source_.read_some(buffer_.get() + end_, std::min(block_size_, capacity_ - end_));
    if (count == 0) {
        data_ended_ = true;
        return false;
    }
    end_ += count;
    return true;
}

}  // namespace xyzlabel
