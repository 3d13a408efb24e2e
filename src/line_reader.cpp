#include "line_reader.h"

#include "messages.h"
#include "platform.h"
#include "run_failure.h"
#include "worker_thread.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace xyzlabel {

fd_source::fd_source(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), regular_file_(is_regular_file(fd))
{
}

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

namespace {

// The room a block read ahead takes: the unfinished line carried in front
// of it, the block, and the bytes readable past the end of a line.
std::size_t slot_size(std::size_t block_size)
{
    return line_reader::carry_room + block_size + line_reader::readable_past_end;
}

}  // namespace

line_reader::line_reader(byte_source& source, std::size_t block_size, std::size_t max_line_length,
                         std::uint64_t ahead_after)
    : source_(source),
      block_size_(std::max<std::size_t>(block_size, 1)),
      max_line_length_(std::max<std::size_t>(max_line_length, 1)),
      ahead_after_(ahead_after),
      own_buffer_(new char[block_size_ + readable_past_end]()),
      capacity_(block_size_)
{
    buffer_ = own_buffer_.get();
}

line_reader::~line_reader() = default;

bool line_reader::rewind()
{
    // The source is read on one thread at a time: a read made ahead ends
    // first. What it read is kept until the source has started again, for
    // a source that cannot.
    if (reader_)
        reader_->wait();
    if (!source_.rewind())
        return false;
    ahead_block_ = nullptr;
    ahead_fault_ = nullptr;
    buffer_ = own_buffer_.get();
    begin_ = scanned_ = end_ = window_ = 0;
    marks_ = 0;
    data_ended_ = eof_ = false;
    read_in_turn_ = 0;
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
    // searched for marks, and the marks, stay as they are. Not once blocks
    // are read ahead: the source is read on one thread at a time, and the
    // first bytes are held by then.
    while (!data_ended_ && !fault_ && ahead_block_ == nullptr && buffer_ == own_buffer_.get() &&
           end_ - begin_ < block_size_ && end_ < capacity_) {
        std::size_t count = 0;
        try {
            count = source_.read_some(buffer_ + end_, std::min(block_size_ - (end_ - begin_), capacity_ - end_));
        } catch (const run_failure&) {
            fault_ = std::current_exception();
            break;
        }
        if (count == 0)
            data_ended_ = true;
        end_ += count;
    }
    return {buffer_ + begin_, end_ - begin_};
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
    std::string_view line(buffer_ + begin_, length);
    begin_ += length;
    return line;
}

bool line_reader::fill()
{
    if (fault_)
        std::rethrow_exception(std::exchange(fault_, nullptr));
    if (data_ended_)
        return false;
    if (ahead_block_ != nullptr)
        return fill_from_ahead();
    // Everything read has been searched and holds no line feed still to
    // hand out, so the unread bytes move to the front as they are.
    const std::size_t unread = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(buffer_, buffer_ + begin_, unread);
        end_ = unread;
        begin_ = 0;
        scanned_ = end_;
    }
    if (end_ == capacity_) {
        // The unfinished line fills the buffer: make room for a longer one.
        const std::size_t capacity = capacity_ * 2;
        std::unique_ptr<char[]> larger(new char[capacity + readable_past_end]());
        std::memcpy(larger.get(), buffer_, end_);
        own_buffer_ = std::move(larger);
        buffer_ = own_buffer_.get();
        capacity_ = capacity;
    }
    const std::size_t count = source_.read_some(buffer_ + end_, std::min(block_size_, capacity_ - end_));
    if (count == 0) {
        data_ended_ = true;
        return false;
    }
    end_ += count;
    read_in_turn_ += count;
    // Not while a line longer than the room in front of a block goes on:
    // each block of it would be copied a second time.
    if (read_in_turn_ >= ahead_after_ && unread <= carry_room && !ahead_refused_ && source_.reads_without_waiting())
        read_ahead_into(nullptr);
    return true;
}

bool line_reader::fill_from_ahead()
{
    reader_->wait();
    char* const slot = std::exchange(ahead_block_, nullptr);
    if (ahead_fault_) {
        // The unread bytes stay, as after a failed read in turn, and the
        // blocks after them are read in turn.
        take_back_unread(0);
        std::rethrow_exception(std::exchange(ahead_fault_, nullptr));
    }
    const std::size_t count = ahead_count_;
    if (count == 0) {
        data_ended_ = true;
        return false;
    }
    char* const block = slot + carry_room;
    const std::size_t unread = end_ - begin_;
    if (unread > carry_room) {
        // A long line: joined to the block in the reader's own buffer,
        // which the blocks after it are read into in turn.
        take_back_unread(count);
        std::memcpy(buffer_ + end_, block, count);
        end_ += count;
        return true;
    }
    char* const left = buffer_;
    std::memcpy(block - unread, buffer_ + begin_, unread);
    buffer_ = slot;
    begin_ = carry_room - unread;
    scanned_ = carry_room;
    end_ = carry_room + count;
    // The slot left is read into next; the reader's own buffer is no slot.
    const std::size_t slot_bytes = slot_size(block_size_);
    read_ahead_into(left != own_buffer_.get() ? left
                    : slot == blocks_.get() ? blocks_.get() + slot_bytes
                                            : blocks_.get());
    return true;
}

void line_reader::read_ahead_into(char* slot)
{
    if (!reader_) {
        if (!blocks_)
            blocks_.reset(new char[2 * slot_size(block_size_)]());
        try {
            reader_ = std::make_unique<worker_thread>([this] {
                try {
                    ahead_count_ = source_.read_some(ahead_block_ + carry_room, block_size_);
                } catch (...) {
                    ahead_count_ = 0;
                    ahead_fault_ = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // Without a thread, every block is read in turn. (A lack of
            // memory is not passed over: the run ends at the first, as
            // memory_reserve.h says.)
            ahead_refused_ = true;
            return;
        }
    }
    ahead_block_ = slot != nullptr ? slot : blocks_.get();
    reader_->hand_over();
}

void line_reader::take_back_unread(std::size_t more)
{
    const char* const from = buffer_ + begin_;
    const std::size_t unread = end_ - begin_;
    if (unread + more > capacity_) {
        std::size_t capacity = capacity_;
        while (capacity < unread + more)
            capacity *= 2;
        std::unique_ptr<char[]> larger(new char[capacity + readable_past_end]());
        std::memcpy(larger.get(), from, unread);
        own_buffer_ = std::move(larger);
        capacity_ = capacity;
    } else {
        std::memmove(own_buffer_.get(), from, unread);
    }
    buffer_ = own_buffer_.get();
    begin_ = 0;
    end_ = scanned_ = unread;
}

}  // namespace xyzlabel
