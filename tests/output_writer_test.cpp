#include "output_writer.h"

#include "native_line_ends.h"
#include "run_failure.h"

#include <gtest/gtest.h>

#include <string>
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

TEST(output_writer, writes_crlf_line_ends_where_the_platform_wants_them)
{
    string_sink sink;
    output_writer out(sink, 4, line_end::crlf);
    out.write("ab\ncd\n\nlong line here\n");
    out.write("tail");
    out.flush();
    EXPECT_EQ(sink.text, "ab\r\ncd\r\n\r\nlong line here\r\ntail");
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

}  // namespace
}  // namespace xyzlabel
