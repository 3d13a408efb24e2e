#include "io/gzip_source.h"

#include "io/line_reader.h"
#include "program/run_failure.h"
#include "support/gzip_test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

using testing::bgzip_members;
using testing::gzip_member;
using testing::member_header;

constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();

// XYZ lines with random coordinates: data that compresses as real files
// do, into several deflate blocks.
std::string atom_lines(std::size_t count, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(-99999, 99999);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += i % 3 == 0 ? "C " : "H ";
        for (int axis = 0; axis < 3; ++axis)
            text += "  " + std::to_string(coordinate(random)) + ".25";
        text += '\n';
    }
    return text;
}

const std::string text = atom_lines(1000);  // about 30 KB
const std::string other_text = atom_lines(500, 2);

// The compressed bytes as a file gives them, or as a pipe does: at most
// `chunk` bytes a read, and only once.
class chunked_source final : public byte_source {
public:
    chunked_source(std::string_view data, std::size_t chunk, bool can_rewind)
        : data_(data), chunk_(chunk), can_rewind_(can_rewind)
    {
    }
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        const std::size_t count = std::min({capacity, chunk_, data_.size() - at_});
        std::copy_n(data_.data() + at_, count, buffer);
        at_ += count;
        ++reads;
        return count;
    }
    bool rewind() override
    {
        if (!can_rewind_)
            return false;
        at_ = 0;
        return true;
    }
    int reads = 0;

private:
    std::string_view data_;
    std::size_t chunk_;
    bool can_rewind_;
    std::size_t at_ = 0;
};

// The compressed bytes up to `fail_at`, then a failed read.
class failing_source final : public byte_source {
public:
    failing_source(std::string_view data, std::size_t fail_at) : data_(data.substr(0, fail_at)) {}
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        if (data_.empty())
            throw run_failure("Error: cannot read 'mol.xyz.gz'\n");
        const std::size_t count = std::min(capacity, data_.size());
        std::copy_n(data_.data(), count, buffer);
        data_.remove_prefix(count);
        return count;
    }

private:
    std::string_view data_;
};

// How the source is read: the raw reads' size, the block size, and after
// how many bytes the rest is inflated on a second thread.
struct reading {
    const char* what;
    std::size_t chunk;
    std::size_t block_size;
    std::uint64_t ahead_after;
};

const std::vector<reading> readings = {
    {"whole blocks, inflated in turn", whole, default_block_size, never},
    {"whole blocks, inflated ahead from the start", whole, default_block_size, 0},
    {"whole blocks, inflated ahead after the first 10 KB", whole, default_block_size, 10000},
    {"a byte a read, blocks of 16 bytes, in turn", 1, 16, never},
    {"three bytes a read, blocks of 7 bytes, in turn", 3, 7, never},
    {"three bytes a read, blocks of 64 bytes, ahead", 3, 64, 0},
    {"a pipe's reads and blocks of 4 KiB, ahead after 64 bytes", 4096, 4096, 64},
};

// What a whole read gave: the bytes handed out, then the failure's
// message (empty when the data ended).
struct outcome {
    std::string bytes;
    std::string message;
};

outcome read_all(byte_source& source, std::size_t capacity = 1000)
{
    outcome result;
    std::vector<char> buffer(capacity);
    try {
        while (const std::size_t count = source.read_some(buffer.data(), buffer.size()))
            result.bytes.append(buffer.data(), count);
    } catch (const run_failure& failure) {
        result.message = failure.message();
    }
    return result;
}

outcome read_all(std::string_view data, const reading& way)
{
    chunked_source raw(data, way.chunk, false);
    gzip_source source(raw, "mol.xyz.gz", way.block_size, way.ahead_after);
    return read_all(source);
}

std::string cannot_decompress(std::string_view reason)
{
    return "Error: cannot decompress 'mol.xyz.gz': " + std::string(reason) + "\n";
}

// The data with the byte at `at` (from the end when negative) changed.
std::string with_byte_changed(std::string data, std::ptrdiff_t at)
{
    const std::size_t where = at >= 0 ? static_cast<std::size_t>(at) : data.size() - static_cast<std::size_t>(-at);
    data[where] = static_cast<char>(data[where] ^ 0x55);
    return data;
}

struct source_case {
    const char* what;
    std::string data;
    std::string expected;
    // Empty when the data ends well; else the message, and whether
    // `expected` is all that comes before it (or a prefix of it).
    std::string message;
    bool all_before_message = false;
};

std::ostream& operator<<(std::ostream& os, const source_case& c) { return os << c.what; }

const std::string member = gzip_member(text);

const std::vector<source_case> source_cases = {
    {"data that is not gzip is handed on as it is", text, text, "", true},
    {"an empty file", "", "", "", true},
    {"the magic's first byte alone", "\x1f", "\x1f", "", true},
    {"the magic's first byte before another byte", "\x1f\x8c" + text, "\x1f\x8c" + text, "", true},
    {"one member", member, text, "", true},
    {"a member of stored blocks", gzip_member(text, 0), text, "", true},
    {"a member at level 9", gzip_member(text, 9), text, "", true},
    {"a header with a name, a comment, an extra field and its own CRC",
     gzip_member(text, 6, member_header{"mol.xyz", "from a test", std::string("AB\x04\0data", 8), true}), text, "",
     true},
    {"members one after another, as cat a.gz b.gz gives", member + gzip_member(other_text), text + other_text, "", true},
    {"bgzip's members, each with its BC field, and its empty last member", bgzip_members(text, 5000), text, "", true},
    {"an empty member", gzip_member(""), "", "", true},
    {"an empty member before another", gzip_member("") + member, text, "", true},
    // Cut short anywhere: the bytes inflated before the cut, then the end.
    {"cut after the magic", member.substr(0, 2), "", cannot_decompress("unexpected end of file"), true},
    {"cut in the header", member.substr(0, 7), "", cannot_decompress("unexpected end of file"), true},
    {"cut in the compressed data", member.substr(0, member.size() / 2), text,
     cannot_decompress("unexpected end of file")},
    {"cut in the trailer", member.substr(0, member.size() - 3), text, cannot_decompress("unexpected end of file")},
    {"cut in the second member", member + gzip_member(other_text).substr(0, 30), text + other_text,
     cannot_decompress("unexpected end of file")},
    // A trailer that disagrees with the data: the data is handed on, then
    // the fault.
    {"a wrong CRC", with_byte_changed(member, -6), text, cannot_decompress("incorrect data check"), true},
    {"an unknown compression method", with_byte_changed(member, 2), "",
     cannot_decompress("unknown compression method"), true},
    // Anything after a member that does not start another is refused, not
    // passed over: it could be data that was meant to be read.
    {"text after a member", member + "more text\n", text, cannot_decompress("trailing data that is not gzip"),
     true},
    {"the magic's first byte alone after a member", member + "\x1f", text,
     cannot_decompress("trailing data that is not gzip"), true},
    {"zeros after a member", member + std::string(512, '\0'), text,
     cannot_decompress("trailing data that is not gzip"), true},
};

class source_table : public ::testing::TestWithParam<source_case> {};

TEST_P(source_table, hands_out_the_data_then_its_end_or_its_fault)
{
    const source_case& c = GetParam();
    for (const reading& way : readings) {
        SCOPED_TRACE(way.what);
        const outcome result = read_all(c.data, way);
        EXPECT_EQ(result.message, c.message);
        if (c.message.empty() || c.all_before_message) {
            EXPECT_EQ(result.bytes, c.expected);
        } else {
            EXPECT_EQ(result.bytes, c.expected.substr(0, result.bytes.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(gzip_source, source_table, ::testing::ValuesIn(source_cases));

// A member damaged inside its compressed data is refused with the
// library's reason (which differs between libraries); the members before
// it were handed on whole.
TEST(gzip_source, damaged_data_is_refused_after_the_members_before_it)
{
    const std::string members = bgzip_members(text, 5000);
    // The third member starts after the first two (10000 bytes of text);
    // its compressed data 18 bytes on.
    std::size_t third = 0;
    for (int member_index = 0; member_index < 2; ++member_index)
        third = members.find("\x1f\x8b\x08\x04", third + 1);
    for (const std::size_t damaged : {third + 40, third + 200}) {
        const std::string data = with_byte_changed(members, static_cast<std::ptrdiff_t>(damaged));
        for (const reading& way : readings) {
            SCOPED_TRACE(way.what);
            const outcome result = read_all(data, way);
            const std::string opening = "Error: cannot decompress 'mol.xyz.gz': ";
            ASSERT_EQ(result.message.substr(0, opening.size()), opening);
            EXPECT_GT(result.message.size(), opening.size() + 1) << "no reason given";
            EXPECT_EQ(result.bytes.substr(0, 10000), text.substr(0, 10000));
        }
    }
}

// A failed read of the compressed data is told as the source tells it,
// after every byte inflated from what was read before it.
TEST(gzip_source, a_failed_read_comes_after_the_bytes_before_it)
{
    const std::string big = gzip_member(atom_lines(40000));
    for (const reading& way : readings) {
        if (way.chunk != whole)
            continue;
        SCOPED_TRACE(way.what);
        for (const std::size_t fail_at : {std::size_t{1}, std::size_t{2}, big.size() / 3}) {
            failing_source raw(big, fail_at);
            gzip_source source(raw, "mol.xyz.gz", way.block_size, way.ahead_after);
            const outcome result = read_all(source);
            EXPECT_EQ(result.message, "Error: cannot read 'mol.xyz.gz'\n");
            const std::string expected = atom_lines(40000);
            EXPECT_EQ(result.bytes, expected.substr(0, result.bytes.size()));
            if (fail_at > 2) {
                EXPECT_GT(result.bytes.size(), 0u);
            }
        }
    }
}

// A trajectory reads its PDB file again for every frame: rewind() starts
// the data again, whether it was read to its end, in part (with a thread
// inflating ahead, which is stopped), or not at all.
TEST(gzip_source, rewind_starts_the_data_again)
{
    const std::string long_text = atom_lines(6000);  // about 180 KB
    for (const std::string& data : {gzip_member(long_text), long_text, bgzip_members(long_text, 65000)}) {
        for (const reading& way : readings) {
            SCOPED_TRACE(way.what);
            chunked_source raw(data, way.chunk, true);
            gzip_source source(raw, "mol.xyz.gz", way.block_size, way.ahead_after);
            EXPECT_EQ(read_all(source).bytes, long_text);
            ASSERT_TRUE(source.rewind());
            std::vector<char> buffer(50000);
            std::string start;
            while (start.size() < 60000)
                start.append(buffer.data(), source.read_some(buffer.data(), buffer.size()));
            EXPECT_EQ(start, long_text.substr(0, start.size()));
            ASSERT_TRUE(source.rewind());
            ASSERT_TRUE(source.rewind());
            EXPECT_EQ(read_all(source).bytes, long_text);
        }
    }
}

// A pipe cannot be read again: rewind() says so, and the data read so
// far is not lost.
TEST(gzip_source, a_pipe_cannot_be_rewound)
{
    for (const reading& way : readings) {
        SCOPED_TRACE(way.what);
        chunked_source raw(member, way.chunk, false);
        gzip_source source(raw, "mol.xyz.gz", way.block_size, way.ahead_after);
        char buffer[100];
        const std::size_t count = source.read_some(buffer, sizeof buffer);
        EXPECT_FALSE(source.rewind());
        const outcome rest = read_all(source);
        EXPECT_EQ(std::string(buffer, count) + rest.bytes, text);
        EXPECT_EQ(rest.message, "");
    }
}

// The first bytes, read to tell the form of the data, are handed on and
// not read again: a source read once gives every byte, in one read for a
// small file.
TEST(gzip_source, reads_the_source_once)
{
    const std::string small = "2\nwater\nO 0 0 0\nH 0 0 1\n";
    for (const std::string& data : {small, gzip_member(small)}) {
        chunked_source raw(data, whole, false);
        gzip_source source(raw, "mol.xyz.gz");
        line_reader reader(source);
        std::string lines;
        while (const auto line = reader.next_line())
            lines += *line;
        EXPECT_EQ(lines, small);
        EXPECT_EQ(raw.reads, 2) << "one read for the data, one for its end";
    }
}

// A reader that stops early (a failure elsewhere) ends the source with a
// thread still inflating ahead: it stops at once.
TEST(gzip_source, stops_a_thread_that_inflates_ahead)
{
    const std::string big = gzip_member(atom_lines(100000));
    for (int round = 0; round < 20; ++round) {
        chunked_source raw(big, whole, true);
        gzip_source source(raw, "mol.xyz.gz", 4096, 0);
        char buffer[4096];
        for (int i = 0; i < round; ++i)
            ASSERT_GT(source.read_some(buffer, sizeof buffer), 0u);
    }
}

}  // namespace
}  // namespace xyzlabel
