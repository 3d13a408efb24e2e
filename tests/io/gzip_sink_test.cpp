#include "io/gzip_sink.h"

#include "program/run_failure.h"
#include "support/gzip_test_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xyzlabel {
namespace {

using testing::gunzip;

// A file that takes `room` bytes, then fails every write, as a full disk
// does; it counts its closes and what it was given after failing.
class filling_sink final : public byte_sink {
public:
    explicit filling_sink(std::size_t room) : room_(room) {}
    void write_all(const char* data, std::size_t size) override
    {
        if (failed_)
            ++writes_after_failure;
        if (size > room_) {
            failed_ = true;
            throw run_failure("Error: cannot write 'out.lab.gz'\n");
        }
        room_ -= size;
        text.append(data, size);
    }
    void close() override { ++closes; }
    std::string text;
    int closes = 0;
    int writes_after_failure = 0;

private:
    std::size_t room_;
    bool failed_ = false;
};

TEST(names_compressed_output, takes_a_name_that_ends_in_dot_gz)
{
    const std::vector<std::pair<const char*, bool>> names = {
        {"run.lab.gz", true}, {"RUN.LAB.GZ", true}, {"out.Gz", true}, {".gz", true},
        {"run.lab", false},   {"run.tgz", false},   {"run.gzip", false}, {"gz", false},
        {"run.gz/", false},   {"-", false},         {"", false},
    };
    for (const auto& [name, compressed] : names)
        EXPECT_EQ(names_compressed_output(name), compressed) << name;
}

// Closing ends the member, trailer and all, and then closes the file,
// once; a run that wrote nothing leaves a whole stream of nothing.
TEST(gzip_sink, close_ends_the_stream_and_closes_the_file)
{
    for (const std::string& text : {std::string(), std::string("3\nwater\nO.HOH.1.W  0 0 0\n")}) {
        filling_sink file(1 << 20);
        gzip_sink sink(file);
        sink.write_all(text.data(), text.size());
        EXPECT_EQ(file.closes, 0);
        sink.close();
        EXPECT_EQ(file.closes, 1);
        const testing::inflated back = gunzip(file.text);
        EXPECT_TRUE(back.whole) << back.error;
        EXPECT_EQ(back.text, text);
    }
}

// Once the file under it has failed, nothing more is sent to it: closing
// closes it without a second message, and the member is left unended.
TEST(gzip_sink, after_a_failed_write_close_only_closes_the_file)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "CA.GLY." + std::to_string(i) + ".A  1.0 2.0 3.0\n";
    filling_sink file(50000);
    gzip_sink sink(file);
    EXPECT_THROW(sink.write_all(text.data(), text.size()), run_failure);
    EXPECT_NO_THROW(sink.close());
    EXPECT_EQ(file.closes, 1);
    EXPECT_EQ(file.writes_after_failure, 0);
}

// A file with no room fails at the first compressed bytes, which the
// library may hold until the member ends: the failure is told once,
// by the write or else by close.
TEST(gzip_sink, a_failure_is_told_once_by_the_write_or_by_close)
{
    filling_sink file(0);
    gzip_sink sink(file);
    bool told_by_write = false;
    try {
        sink.write_all("2\n", 2);
    } catch (const run_failure&) {
        told_by_write = true;
    }
    if (told_by_write) {
        EXPECT_NO_THROW(sink.close());
    } else {
        EXPECT_THROW(sink.close(), run_failure);
    }
    EXPECT_EQ(file.writes_after_failure, 0);
    EXPECT_EQ(file.closes, told_by_write ? 1 : 0);
}

}  // namespace
}  // namespace xyzlabel
