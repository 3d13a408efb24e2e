#include "io/output_writer.h"

#include "program/run_failure.h"
#include "support/crlf.h"
#include "support/native_line_ends.h"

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
// Runs `write`, then closes `out`, and counts the failures told.
template <typename Write>
int failures_writing_and_closing(output_writer& out, Write&& write)
{
    int failures = 0;
    try {
        write();
    } catch (const run_failure&) {
        ++failures;
    }
    try {
        out.close();
    } catch (const run_failure&) {
        ++failures;
    }
    return failures;
}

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
            const int failures = failures_writing_and_closing(out, [&] {
                for (std::size_t at = 0; at < output.size(); at += 57)
                    out.write(std::string_view(output).substr(at, 57));
            });
            const std::string expected = ending == line_end::lf ? output : xyzlabel::testing::with_crlf(output);
            EXPECT_EQ(failures, 1);
            EXPECT_EQ(sink.writes, sink.writes_to_the_failure) << "a write after the failure";
            EXPECT_TRUE(out.failed());
            ASSERT_EQ(sink.text.size(), takes);
            EXPECT_TRUE(expected.starts_with(sink.text)) << "not a prefix of the output";
        }
    }
}

// A sink that fails on its Nth send, after taking the first half of it.
class failing_on_nth_send_sink final : public byte_sink {
public:
    explicit failing_on_nth_send_sink(int failing) : failing_(failing) {}
    void write_all(const char* data, std::size_t size) override
    {
        ++sends;
        if (sends == failing_) {
            text.append(data, size / 2);
            throw run_failure("Error: cannot write 'out'\n");
        }
        text.append(data, size);
    }
    std::string text;
    int sends = 0;

private:
    int failing_;
};

void write_in_pieces(output_writer& out, std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); at += 61)
        out.write(text.substr(at, 61));
}

// An output of many buffers, sent in turn and behind, with either line
// end, failing at each of its sends in turn, and the writing either going
// to its end or stopped half-way as a malformed line stops it: the failure
// is thrown once (by a write, or by close(), which a run calls after a
// fault of its own), no send follows it, and the sink holds a prefix of
// the output; where no send fails, the whole output.
TEST(output_writer, a_send_failing_anywhere_in_a_large_output_is_told_once_and_leaves_a_prefix)
{
    std::string output;
    for (int i = 0; output.size() < 100000; ++i)
        output += "C.ALA." + std::to_string(i) + ".B           -1.500   0.250  12.000\n";
    constexpr std::size_t buffer_size = 2 * 4096 + 300;
    for (const sending how : {sending::in_turn, sending::behind}) {
        for (const line_end ending : {line_end::lf, line_end::crlf}) {
            const std::string expected = ending == line_end::lf ? output : xyzlabel::testing::with_crlf(output);
            for (const bool stopped_half_way : {false, true}) {
                const std::size_t written = stopped_half_way ? output.size() / 2 : output.size();
                const std::string what = std::string(how == sending::behind ? "behind" : "in turn") +
                                         (ending == line_end::lf ? ", LF" : ", CR LF") +
                                         (stopped_half_way ? ", stopped half-way" : "");
                int sends_without_failure = 0;
                {
                    failing_on_nth_send_sink sink(0);
                    output_writer out(sink, buffer_size, ending, how);
                    write_in_pieces(out, std::string_view(output).substr(0, written));
                    out.close();
                    const std::string head = output.substr(0, written);
                    ASSERT_EQ(sink.text, ending == line_end::lf ? head : xyzlabel::testing::with_crlf(head)) << what;
                    sends_without_failure = sink.sends;
                    ASSERT_GT(sends_without_failure, 4) << what;
                }
                for (int failing = 1; failing <= sends_without_failure; ++failing) {
                    failing_on_nth_send_sink sink(failing);
                    output_writer out(sink, buffer_size, ending, how);
                    const int failures = failures_writing_and_closing(
                        out, [&] { write_in_pieces(out, std::string_view(output).substr(0, written)); });
                    const std::string at = what + ", send " + std::to_string(failing) + " fails";
                    EXPECT_EQ(failures, 1) << at;
                    EXPECT_EQ(sink.sends, failing) << at << ": a send after the failure";
                    EXPECT_TRUE(out.failed()) << at;
                    EXPECT_TRUE(expected.starts_with(sink.text)) << at << ": not a prefix of the output";
                }
            }
        }
    }
}

// Sent behind, the writer fills one buffer while the other is sent, and
// carries the bytes past the last whole page over to the buffer it fills
// next: every byte reaches the sink once and in order, through every way
// into the buffer, writes larger than the buffer among them.
TEST(output_writer, sending_behind_keeps_every_byte_in_order)
{
    for (const line_end ending : {line_end::lf, line_end::crlf}) {
        for (const std::size_t buffer_size : {std::size_t{4096}, std::size_t{3 * 4096 + 7}, std::size_t{1} << 17}) {
            counting_sink sink;
            output_writer out(sink, buffer_size, ending, sending::behind);
            std::string expected;
            for (int line = 0; expected.size() < 8 * buffer_size; ++line) {
                const std::string text = std::string(static_cast<std::size_t>(line % 89), static_cast<char>('a' + line % 26)) + "\n";
                if (line % 3 == 0) {
                    char* to = out.reserve(text.size());
                    ASSERT_NE(to, nullptr);
                    std::memcpy(to, text.data(), text.size());
                    out.commit(to + text.size());
                } else {
                    out.write(text);
                }
                out.write_blanks(static_cast<std::size_t>(line % 5));
                expected += text + std::string(static_cast<std::size_t>(line % 5), ' ');
                if (line % 500 == 0) {
                    const std::string big(buffer_size + 10, static_cast<char>('A' + line % 26));
                    out.write(big);
                    expected += big;
                }
            }
            out.close();
            ASSERT_EQ(sink.text, ending == line_end::lf ? expected : xyzlabel::testing::with_crlf(expected))
                << "buffer size " << buffer_size;
            EXPECT_TRUE(sink.closed);
        }
    }
}

}  // namespace
}  // namespace xyzlabel
