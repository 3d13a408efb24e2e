#include "io/read_ahead.h"

#include "program/run_failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

// The raw bytes, at most `chunk` a read, then (when `fail_at` is reached)
// a failed read; they can be read again from the start.
class raw_source final : public byte_source {
public:
    raw_source(std::string_view data, std::size_t chunk, std::size_t fail_at = std::string_view::npos)
        : data_(data), chunk_(chunk), fail_at_(fail_at)
    {
    }
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        if (at_ == fail_at_)
            throw run_failure("Error: cannot read 'raw'\n");
        const std::size_t end = std::min({data_.size(), at_ + chunk_, at_ + capacity, fail_at_});
        std::copy(data_.begin() + static_cast<std::ptrdiff_t>(at_), data_.begin() + static_cast<std::ptrdiff_t>(end),
                  buffer);
        const std::size_t count = end - at_;
        at_ = end;
        return count;
    }
    bool rewind() override
    {
        at_ = 0;
        return true;
    }

private:
    std::string_view data_;
    std::size_t chunk_;
    std::size_t fail_at_;
    std::size_t at_ = 0;
};

// Work done on the worker's thread: the input in capitals, `piece` bytes
// at a time, failing after `fail_after` bytes when asked to.
class capitals final : public byte_source {
public:
    capitals(byte_source& input, std::size_t piece, std::size_t fail_after = std::string_view::npos)
        : input_(input), piece_(piece), fail_after_(fail_after)
    {
    }
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        if (done_ >= fail_after_)
            throw run_failure("Error: the work failed\n");
        const std::size_t count =
            input_.read_some(buffer, std::min({capacity, piece_, fail_after_ - done_}));
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[i])));
        done_ += count;
        return count;
    }

private:
    byte_source& input_;
    std::size_t piece_;
    std::size_t fail_after_;
    std::size_t done_ = 0;
};

std::string upper(std::string text)
{
    for (char& byte : text)
        byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    return text;
}

struct outcome {
    std::string bytes;
    std::string message;
};

outcome read_all(read_ahead& ahead, std::size_t capacity)
{
    outcome result;
    std::vector<char> buffer(capacity);
    try {
        while (const std::size_t count = ahead.read_some(buffer.data(), buffer.size()))
            result.bytes.append(buffer.data(), count);
    } catch (const run_failure& failure) {
        result.message = failure.message();
    }
    return result;
}

std::string sample(std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i) + " of the sample\n";
    return text.substr(0, size);
}

// Sizes of the raw reads, of the blocks, of the work's steps and of the
// reader's reads, from a byte up: every byte comes out once, in order.
TEST(read_ahead, hands_out_the_work_in_order)
{
    const std::string text = sample(30000);
    struct sizes {
        std::size_t chunk, block, piece, capacity;
    };
    for (const sizes way : {sizes{1 << 20, 1 << 17, 1 << 17, 1 << 17}, sizes{1, 16, 3, 5},
                            sizes{4096, 1000, 7000, 333}, sizes{7, 4096, 1, 100000}}) {
        SCOPED_TRACE(std::to_string(way.chunk) + " " + std::to_string(way.block) + " " +
                     std::to_string(way.piece) + " " + std::to_string(way.capacity));
        raw_source raw(text, way.chunk);
        read_ahead ahead(raw, way.block);
        capitals work(ahead.input(), way.piece);
        ahead.start(work);
        const outcome result = read_all(ahead, way.capacity);
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(result.bytes, upper(text));
        // The end stays the end.
        char byte;
        EXPECT_EQ(ahead.read_some(&byte, 1), 0u);
    }
}

// A fault of the work, or a failed raw read, comes after every byte
// before it, and again at every later read.
TEST(read_ahead, a_fault_comes_in_its_place)
{
    const std::string text = sample(50000);
    for (const std::size_t block : {std::size_t{10}, std::size_t{4096}}) {
        SCOPED_TRACE(block);
        {
            raw_source raw(text, 1000);
            read_ahead ahead(raw, block);
            capitals work(ahead.input(), 500, 30000);
            ahead.start(work);
            const outcome result = read_all(ahead, 777);
            EXPECT_EQ(result.message, "Error: the work failed\n");
            EXPECT_EQ(result.bytes, upper(text.substr(0, 30000)));
            char byte;
            EXPECT_THROW(ahead.read_some(&byte, 1), run_failure);
        }
        {
            raw_source raw(text, 1000, 20000);
            read_ahead ahead(raw, block);
            capitals work(ahead.input(), 500);
            ahead.start(work);
            const outcome result = read_all(ahead, 777);
            EXPECT_EQ(result.message, "Error: cannot read 'raw'\n");
            EXPECT_EQ(result.bytes, upper(text.substr(0, 20000)));
        }
    }
}

// Stopped at any point, the worker ends at once, whether it waits for room
// (the reader took nothing) or for input; then it can start again over the
// raw bytes read again.
TEST(read_ahead, stops_and_starts_again)
{
    const std::string text = sample(200000);
    raw_source raw(text, 4096);
    read_ahead ahead(raw, 4096);
    for (const std::size_t taken : {std::size_t{0}, std::size_t{1}, std::size_t{50000}, text.size()}) {
        SCOPED_TRACE(taken);
        raw.rewind();
        capitals work(ahead.input(), 4096);
        ahead.start(work);
        EXPECT_TRUE(ahead.running());
        std::string start;
        std::vector<char> buffer(1000);
        while (start.size() < taken)
            start.append(buffer.data(), ahead.read_some(buffer.data(), std::min(buffer.size(), taken - start.size())));
        EXPECT_EQ(start, upper(text.substr(0, taken)));
        ahead.stop();
        EXPECT_FALSE(ahead.running());
    }
    raw.rewind();
    capitals work(ahead.input(), 4096);
    ahead.start(work);
    EXPECT_EQ(read_all(ahead, 1000).bytes, upper(text));
}

}  // namespace
}  // namespace xyzlabel
