#include "io/gzip_source.h"

#include "io/gzip_codec.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>

namespace xyzlabel {

namespace {

bool starts_with_magic(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

}  // namespace

// The gzip members read from a feed, inflated one after another; the feed
// is the raw source, or the worker's side of a read_ahead. Its input block
// also holds the first bytes read, which tell the form of the data.
class gzip_source::members final : public byte_source {
public:
    members(std::string name, std::size_t block_size)
        : name_(std::move(name)),
          capacity_(std::max<std::size_t>(block_size, 2)),
          input_(new char[capacity_])
    {
    }

    // The data again from its first byte, read from `feed`.
    void restart(byte_source& feed)
    {
        feed_ = &feed;
        begin_ = end_ = 0;
        feed_ended_ = false;
        in_member_ = false;
        fault_.clear();
    }
    // The rest of the data from `feed`, after the bytes held.
    void switch_feed(byte_source& feed) { feed_ = &feed; }

    // At least `count` unread bytes, fewer only where the feed ended.
    std::string_view unread(std::size_t count)
    {
        read_at_least(count);
        return std::string_view(input_.get() + begin_, end_ - begin_);
    }
    // Hands on unread bytes as they are (data that is not gzip).
    std::size_t take_unread(char* buffer, std::size_t capacity)
    {
        const std::size_t count = std::min(capacity, end_ - begin_);
        if (count > 0)
            std::memcpy(buffer, input_.get() + begin_, count);
        begin_ += count;
        return count;
    }
    bool feed_ended() const { return feed_ended_; }

    std::size_t read_some(char* buffer, std::size_t capacity) override;

private:
    void read_at_least(std::size_t count);
    // Starts the member at the unread bytes; false at the end of the data.
    bool start_member();
    [[noreturn]] void fail(messages::compressed_fault fault) const { fail(messages::compressed_fault_reason(fault)); }
    [[noreturn]] void fail(std::string_view reason) const
    {
        throw run_failure(messages::cannot_decompress(name_, reason));
    }

    std::string name_;
    std::size_t capacity_;
    std::unique_ptr<char[]> input_;
    byte_source* feed_ = nullptr;
    std::size_t begin_ = 0;  // first byte not yet handed on or inflated
    std::size_t end_ = 0;    // one past the last byte read
    bool feed_ended_ = false;
    bool in_member_ = false;
    std::string fault_;  // met after the bytes last handed out
    std::unique_ptr<inflater> inflater_;
};

void gzip_source::members::read_at_least(std::size_t count)
{
    if (begin_ == end_)
        begin_ = end_ = 0;
    while (end_ - begin_ < count && !feed_ended_) {
        if (end_ == capacity_ && begin_ > 0) {
            std::memmove(input_.get(), input_.get() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        } else if (end_ == capacity_) {
            // A library asks for more bytes at once than a block holds only
            // for a header longer than the block (a long file name): the
            // block grows to hold it, as a line reader's does for a line.
            const std::size_t capacity = capacity_ * 2;
            std::unique_ptr<char[]> larger(new char[capacity]);
            std::memcpy(larger.get(), input_.get(), end_);
            input_ = std::move(larger);
            capacity_ = capacity;
        }
        const std::size_t count_read = feed_->read_some(input_.get() + end_, capacity_ - end_);
        if (count_read == 0)
            feed_ended_ = true;
        end_ += count_read;
    }
}

bool gzip_source::members::start_member()
{
    const std::string_view next = unread(2);
    if (next.empty())
        return false;
    if (!starts_with_magic(next))
        fail(messages::compressed_fault::data_after_end);
    if (inflater_)
        inflater_->restart();
    else
        inflater_ = std::make_unique<inflater>();
    in_member_ = true;
    return true;
}

std::size_t gzip_source::members::read_some(char* buffer, std::size_t capacity)
{
    if (!fault_.empty())
        fail(fault_);
    for (;;) {
        if (!in_member_ && !start_member())
            return 0;
        if (begin_ == end_)
            read_at_least(1);
        if (begin_ == end_)
            fail(messages::compressed_fault::ends_early);
        const inflate_step step = inflater_->inflate(input_.get() + begin_, end_ - begin_, buffer, capacity);
        begin_ += step.consumed;
        if (!step.fault.empty()) {
            // The bytes inflated before the fault go out first; the fault
            // comes with the next call.
            if (step.produced == 0)
                fail(step.fault);
            fault_ = step.fault;
            return step.produced;
        }
        if (step.member_ended)
            in_member_ = false;
        if (step.produced > 0)
            return step.produced;
        if (step.consumed == 0 && in_member_) {
            // Nothing taken: the library needs more bytes than are held.
            if (feed_ended_)
                fail(messages::compressed_fault::ends_early);
            read_at_least(end_ - begin_ + 1);
        }
    }
}

gzip_source::gzip_source(byte_source& raw, std::string name, std::size_t block_size, std::uint64_t ahead_after)
    : raw_(raw),
      block_size_(block_size),
      ahead_after_(ahead_after),
      members_(std::make_unique<members>(std::move(name), block_size))
{
    members_->restart(raw_);
}

gzip_source::~gzip_source()
{
    if (ahead_)
        ahead_->stop();
}

std::size_t gzip_source::read_some(char* buffer, std::size_t capacity)
{
    if (form_ == form::unknown) {
        // A pipe may give fewer bytes a read than the two looked at.
        form_ = starts_with_magic(members_->unread(2)) ? form::gzip : form::plain;
    }
    if (form_ == form::plain) {
        // The bytes looked at first, then the source's own reads.
        if (const std::size_t count = members_->take_unread(buffer, capacity))
            return count;
        return members_->feed_ended() ? 0 : raw_.read_some(buffer, capacity);
    }
    if (ahead_ && ahead_->running())
        return ahead_->read_some(buffer, capacity);
    const std::size_t count = members_->read_some(buffer, capacity);
    inflated_ += count;
    if (count > 0 && inflated_ >= ahead_after_)
        start_ahead();
    return count;
}

void gzip_source::start_ahead()
{
    if (ahead_refused_)
        return;
    try {
        if (!ahead_)
            ahead_ = std::make_unique<read_ahead>(raw_, block_size_);
        members_->switch_feed(ahead_->input());
        ahead_->start(*members_);
    } catch (const std::system_error&) {
        // Without a thread, the members go on reading the source in turn.
        // (A lack of memory is not passed over: the run ends at the first,
        // as memory_reserve.h says.)
        ahead_refused_ = true;
        members_->switch_feed(raw_);
    }
}

bool gzip_source::rewind()
{
    // The source is read on this thread alone, so it is tried first: where
    // it cannot start again, nothing has changed.
    if (!raw_.rewind())
        return false;
    if (ahead_)
        ahead_->stop();
    members_->restart(raw_);
    form_ = form::unknown;
    inflated_ = 0;
    return true;
}

}  // namespace xyzlabel
