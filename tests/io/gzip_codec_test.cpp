// The compression library behind the interface, whichever was built:
// its streams are checked with zlib (gzip_test_data.h).

#include "io/gzip_codec.h"

#include "io/output_writer.h"
#include "support/gzip_test_data.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace xyzlabel {
namespace {

using testing::gunzip;
using testing::gzip_member;

// Bytes that compress about as text does, and some that do not.
std::string sample(std::size_t size, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size)
        bytes += "ATOM  " + std::to_string(random() % 100000) + (random() % 7 == 0 ? "\n" : "  ");
    bytes.resize(size);
    return bytes;
}

std::string deflated(const std::string& text, std::size_t piece)
{
    string_sink out;
    deflater compressor(out);
    for (std::size_t at = 0; at < text.size(); at += piece)
        compressor.write(text.data() + at, std::min(piece, text.size() - at));
    compressor.finish();
    return out.text;
}

// One member, whole, whatever the sizes of the writes, from nothing to
// more than the library's buffers hold.
TEST(deflater, writes_one_whole_member)
{
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{100000}, std::size_t{3000000}}) {
        const std::string text = sample(size);
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{4096}, std::size_t{777}}) {
            if (size > 100000 && piece < 4096)
                continue;
            SCOPED_TRACE(std::to_string(size) + " bytes in writes of " + std::to_string(piece));
            const std::string member = deflated(text, piece);
            ASSERT_GE(member.size(), 18u);
            EXPECT_EQ(member.substr(0, 3), "\x1f\x8b\x08");
            const testing::inflated back = gunzip(member);
            EXPECT_TRUE(back.whole) << back.error;
            EXPECT_EQ(back.text, text);
        }
    }
}

// Compressed as a fast level does: text shrinks.
TEST(deflater, compresses)
{
    const std::string text = sample(1000000);
    EXPECT_LT(deflated(text, 1 << 17).size(), text.size() / 2);
}

struct inflated_member {
    std::string text;
    std::size_t consumed = 0;
    bool ended = false;
    std::string fault;
};

// Inflates `data` from its start until the member ends, given the data
// `piece` bytes more at a time (all of it that was not taken yet).
inflated_member inflate_member(inflater& decoder, const std::string& data, std::size_t piece)
{
    inflated_member result;
    std::vector<char> out(1000);
    std::size_t given = std::min(piece, data.size());
    while (!result.ended) {
        const inflate_step step =
            decoder.inflate(data.data() + result.consumed, given - result.consumed, out.data(), out.size());
        result.consumed += step.consumed;
        result.text.append(out.data(), step.produced);
        result.ended = step.member_ended;
        if (!step.fault.empty()) {
            result.fault = std::string(step.fault);
            break;
        }
        if (step.consumed == 0 && step.produced == 0 && !result.ended) {
            if (given == data.size())
                break;
            given = std::min(given + piece, data.size());
        }
    }
    return result;
}

// A member's end is told where its trailer ends: the bytes after it (the
// next member) are not taken, whether they were given with it or not.
TEST(inflater, stops_at_the_end_of_a_member)
{
    const std::string first = sample(50000, 1);
    const std::string second = sample(300, 2);
    const std::string data = gzip_member(first) + gzip_member(second) + "after";
    for (const std::size_t piece : {data.size(), std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
        SCOPED_TRACE(piece);
        inflater decoder;
        const inflated_member one = inflate_member(decoder, data, piece);
        EXPECT_EQ(one.fault, "");
        EXPECT_TRUE(one.ended);
        EXPECT_EQ(one.text, first);
        EXPECT_EQ(one.consumed, gzip_member(first).size());
        decoder.restart();
        const inflated_member two = inflate_member(decoder, data.substr(one.consumed), piece);
        EXPECT_TRUE(two.ended);
        EXPECT_EQ(two.text, second);
        EXPECT_EQ(data.substr(one.consumed + two.consumed), "after");
    }
}

// A fault is told with words: the library's, or the catalogue's.
TEST(inflater, tells_a_fault)
{
    std::string data = gzip_member(sample(20000));
    data[data.size() - 7] ^= 0x10;  // the CRC
    inflater decoder;
    const inflated_member result = inflate_member(decoder, data, data.size());
    EXPECT_EQ(result.fault, "incorrect data check");
    EXPECT_FALSE(result.ended);
}

}  // namespace
}  // namespace xyzlabel
