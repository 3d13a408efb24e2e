#include "output_writer.h"

#include "crlf.h"
#include "native_line_ends.h"
#include "run_failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#endif

namespace xyzlabel {
namespace {

// Counts the calls that reach the sink, to show that the writer buffers.
class counting_sink final : public byte_sink {
public:
    void write_all(const char* data, std::size_t size) override
    {
        text.append(data, size);
        ++writes;
    }
    void close() override { closed = true; }
    std::string text;
    int writes = 0;
    bool closed = false;
};

TEST(output_writer, passes_every_byte_through_in_order_across_buffer_ends)
{
    counting_sink sink;
    output_writer out(sink, 8);
    std::string expected;
    for (std::string piece : {"abc", "defgh", "", "ijklmnopqrstuvwxyz", "0"}) {
        out.write(piece);
        expected += piece;
        out.write_blanks(piece.size() % 11);
        expected += std::string(piece.size() % 11, ' ');
    }
    out.close();
    EXPECT_EQ(sink.text, expected);
    EXPECT_TRUE(sink.closed);
}

TEST(output_writer, gathers_small_writes_into_large_ones)
{
    counting_sink sink;
    output_writer out(sink, 1024);
    for (int i = 0; i < 1000; ++i)
        out.write("0123456789\n");
    out.flush();
    const std::string expected = with_native_line_ends("0123456789\n");
    EXPECT_EQ(sink.text.size(), 1000 * expected.size());
    // One write per full buffer, and one for the rest.
    EXPECT_LE(static_cast<std::size_t>(sink.writes), (1000 * expected.size() + 1023) / 1024);
}

// A file written in whole pages from its start takes each page once. Lines
// of every length, through write and through reserve and commit, reach the
// sink in whole pages but for the last write, and whole.
TEST(output_writer, hands_whole_pages_to_the_sink_but_for_the_last_write)
{
    class recording_sink final : public byte_sink {
    public:
        void write_all(const char* data, std::size_t size) override
        {
            text.append(data, size);
            sizes.push_back(size);
        }
        std::string text;
        std::vector<std::size_t> sizes;
    };
    recording_sink sink;
    output_writer out(sink, 3 * 4096 + 100, line_end::lf);
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string line(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
        if (i % 2 == 0) {
            out.write(line + "\n");
        } else {
            char* to = out.reserve(line.size() + 1);
            ASSERT_NE(to, nullptr);
            std::memcpy(to, line.data(), line.size());
            to[line.size()] = '\n';
            out.commit(to + line.size() + 1);
        }
        expected += line + "\n";
    }
    out.flush();
    EXPECT_EQ(sink.text, expected);
    ASSERT_GT(sink.sizes.size(), 10u);
    for (std::size_t i = 0; i + 1 < sink.sizes.size(); ++i)
        EXPECT_EQ(sink.sizes[i] % 4096, 0u) << "write " << i << " of " << sink.sizes[i] << " bytes";
}

TEST(output_writer, writes_crlf_line_ends_where_the_platform_wants_them)
{
    string_sink sink;
    output_writer out(sink, 4, line_end::crlf);
    out.write("ab\ncd\n\nlong line here\n");
    out.write("tail");
    out.flush();
    EXPECT_EQ(sink.text, "ab\r\ncd\r\n\r\nlong line here\r\ntail");
}

// Every way into the buffer (write, blanks, reserve and commit, a text
// larger than the buffer) with either line end, at buffer sizes that put a
// buffer end everywhere in the lines and around the 16-byte vectors of the
// CR LF translation.
TEST(output_writer, every_way_of_writing_keeps_the_bytes_with_either_line_end)
{
    const std::string long_line = std::string(100, 'L') + "\n";
    for (const line_end ending : {line_end::lf, line_end::crlf}) {
        for (std::size_t buffer_size : {2, 3, 15, 16, 17, 33, 64, 4096}) {
            string_sink sink;
            output_writer out(sink, buffer_size, ending);
            std::string expected;
            for (int line = 0; line < 40; ++line) {
                const std::string text = std::string(line % 23, 'a' + line % 26) + "\n";
                if (char* to = out.reserve(text.size())) {
                    std::memcpy(to, text.data(), text.size());
                    out.commit(to + text.size());
                } else {
                    ASSERT_GT(text.size(), buffer_size) << "reserve refused room the buffer has";
                    out.write(text);
                }
                out.write_blanks(line % 3);
                out.write(line % 7 == 0 ? long_line : "\n\n");
                expected += text + std::string(line % 3, ' ') + (line % 7 == 0 ? long_line : "\n\n");
            }
            out.flush();
            const std::string wanted = ending == line_end::crlf ? testing::with_crlf(expected) : expected;
            ASSERT_EQ(sink.text, wanted) << "buffer size " << buffer_size
                                         << (ending == line_end::crlf ? ", CR LF" : ", LF");
        }
    }
}

// The CR LF translation a vector at a time and a byte at a time, for line
// feeds at every position of the vectors, two in one vector, and texts that
// end anywhere in a vector.
TEST(output_writer, translates_every_line_feed_to_crlf)
{
    for (std::size_t size = 0; size <= 80; ++size) {
        for (std::size_t first = 0; first <= size; ++first) {
            for (std::size_t second : {first, first + 1, first + 5, first + 16}) {
                std::string text(size, 'x');
                if (first < size)
                    text[first] = '\n';
                if (second < size)
                    text[second] = '\n';
                const std::string wanted = testing::with_crlf(text);
                std::string out(2 * size + 16, '?');
                ASSERT_EQ(copy_with_crlf(out.data(), text.data(), size), wanted.size());
                ASSERT_EQ(out.substr(0, wanted.size()), wanted) << ::testing::PrintToString(text);
                ASSERT_EQ(copy_with_crlf_bytewise(out.data(), text.data(), size), wanted.size());
                ASSERT_EQ(out.substr(0, wanted.size()), wanted) << ::testing::PrintToString(text);
            }
        }
    }
}

TEST(output_writer, a_full_disk_is_an_error_not_a_quiet_loss)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full";
#else
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    fd_sink sink(fd, "out.lab");
    output_writer out(sink, 64);
    out.write("fits in the buffer");
    try {
        out.close();
        FAIL() << "the failed write went unnoticed";
    } catch (const run_failure& failure) {
        EXPECT_EQ(failure.message(), "Error: cannot write 'out.lab'\n");
    }
#endif
}

// A sink that takes part of a write and then fails, as a network or FUSE
// file system does when a write is first short and then fails: the bytes it
// took stay in the file.
class short_then_failing_sink final : public byte_sink {
public:
    explicit short_then_failing_sink(std::size_t takes) : takes_(takes) {}
    void write_all(const char* data, std::size_t size) override
    {
        ++writes;
        const std::size_t taken = std::min(size, takes_ - text.size());
        text.append(data, taken);
        if (taken < size) {
            writes_to_the_failure = writes;
            throw run_failure("Error: cannot write 'out'\n");
        }
    }
    std::string text;
    int writes = 0;
    int writes_to_the_failure = 0;

private:
    std::size_t takes_;
};

// After the failed send the writer is closed, as a run keeps what was
// written: the file must hold a prefix of the output, never a byte twice,
// and the sink must see no write after the failure.
TEST(output_writer, a_failed_send_leaves_a_prefix_and_is_the_last_send)
{
    std::string output;
    for (int i = 0; output.size() < 300000; ++i)
        output += "N.MET." + std::to_string(i) + ".A             1.000   2.000   3.000\n";
    for (const line_end ending : {line_end::lf, line_end::crlf}) {
        // The sink fails inside the first send, while lines are written,
        // and inside the last, which close() makes.
        for (const std::size_t takes : {std::size_t{1000}, std::size_t{270000}}) {
            short_then_failing_sink sink(takes);
            output_writer out(sink, std::size_t{1} << 17, ending);
            int failures = 0;
            try {
                for (std::size_t at = 0; at < output.size(); at += 57)
                    out.write(std::string_view(output).substr(at, 57));
            } catch (const run_failure&) {
                ++failures;
            }
            try {
                out.close();
            } catch (const run_failure&) {
                ++failures;
            }
            const std::string expected = ending == line_end::lf ? output : xyzlabel::testing::with_crlf(output);
            EXPECT_EQ(failures, 1);
            EXPECT_EQ(sink.writes, sink.writes_to_the_failure) << "a write after the failure";
            EXPECT_TRUE(out.failed());
            ASSERT_EQ(sink.text.size(), takes);
            EXPECT_TRUE(expected.starts_with(sink.text)) << "not a prefix of the output";
        }
    }
}

}  // namespace
}  // namespace xyzlabel
