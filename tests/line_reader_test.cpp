#include "line_reader.h"
#include "run_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xyzlabel {
namespace {

using namespace std::string_literals;

// Each line handed out and whether eof() was set right after it; the last
// entry is the end of the data (no line).
struct read_step {
    std::string line;
    bool eof;
    friend bool operator==(const read_step&, const read_step&) = default;
};

std::ostream& operator<<(std::ostream& os, const read_step& step)
{
    return os << ::testing::PrintToString(step.line) << (step.eof ? " eof" : "");
}

std::vector<read_step> read_all(const std::string& data, std::size_t block_size)
{
    string_source source(data);
    line_reader reader(source, block_size);
    std::vector<read_step> steps;
    while (const auto line = reader.next_line())
        steps.push_back({std::string(*line), reader.eof()});
    steps.push_back({"(end)", reader.eof()});
    return steps;
}

struct reader_case {
    const char* what;
    std::string data;
    std::vector<read_step> expected;
};

std::ostream& operator<<(std::ostream& os, const reader_case& c) { return os << c.what; }

const std::vector<reader_case> reader_cases = {
    // A last line that ends with a line feed leaves the indicator clear; only
    // the next read, which finds nothing, sets it.
    {"last line ends with a line feed", "a\nbc\n", {{"a\n", false}, {"bc\n", false}, {"(end)", true}}},
    {"last line without a line feed", "a\nbc", {{"a\n", false}, {"bc", true}, {"(end)", true}}},
    {"empty data", "", {{"(end)", true}}},
    {"empty lines", "\n\n", {{"\n", false}, {"\n", false}, {"(end)", true}}},
    {"CR LF reads as LF", "a\r\nb\r\n", {{"a\n", false}, {"b\n", false}, {"(end)", true}}},
    {"a lone CR is an ordinary byte", "a\rb\n\r", {{"a\rb\n", false}, {"\r", true}, {"(end)", true}}},
    {"CR CR LF keeps the first CR", "a\r\r\n", {{"a\r\n", false}, {"(end)", true}}},
    {"an empty CR LF line", "\r\n", {{"\n", false}, {"(end)", true}}},
    {"Ctrl-Z ends the data", "a\nb\x1a" "c\nd\n", {{"a\n", false}, {"b", true}, {"(end)", true}}},
    {"Ctrl-Z right after a line feed", "a\n\x1a" "b\n", {{"a\n", false}, {"(end)", true}}},
    {"Ctrl-Z between CR and LF", "a\r\x1a\n", {{"a\r", true}, {"(end)", true}}},
    {"Ctrl-Z first", "\x1a" "abc\n", {{"(end)", true}}},
    {"NUL bytes are ordinary", "a\0b\n\0"s, {{"a\0b\n"s, false}, {"\0"s, true}, {"(end)", true}}},
    {"a line longer than any block", std::string(1000, 'x') + "\r\n" + "y",
     {{std::string(1000, 'x') + "\n", false}, {"y", true}, {"(end)", true}}},
};

class reader_table : public ::testing::TestWithParam<reader_case> {};

// Every case at block sizes that put each block end at every position,
// CR LF pairs and Ctrl-Z bytes split across blocks included.
TEST_P(reader_table, reads_lines_in_text_mode_whatever_the_block_size)
{
    const reader_case& c = GetParam();
    for (std::size_t block_size : {1, 2, 3, 5, 8, 4096})
        EXPECT_EQ(read_all(c.data, block_size), c.expected) << "block size " << block_size;
}

INSTANTIATE_TEST_SUITE_P(texts, reader_table, ::testing::ValuesIn(reader_cases));

TEST(line_reader, the_end_stays_once_met)
{
    string_source source("a");
    line_reader reader(source, 4);
    EXPECT_EQ(reader.next_line(), "a");
    EXPECT_EQ(reader.next_line(), std::nullopt);
    EXPECT_EQ(reader.next_line(), std::nullopt);
    EXPECT_TRUE(reader.eof());
}

TEST(line_reader, a_view_stays_valid_while_another_reader_reads)
{
    const std::string first = std::string(100, 'p') + "\n" + std::string(100, 'q') + "\n";
    const std::string second = std::string(300, 'x') + "\n";
    string_source first_source(first), second_source(second);
    line_reader a(first_source, 16), b(second_source, 16);
    const auto line = a.next_line();
    ASSERT_TRUE(b.next_line());
    EXPECT_EQ(*line, std::string(100, 'p') + "\n");
}

TEST(line_reader, cuts_lines_at_the_given_maximum)
{
    string_source source("abcdefg\nhi\r\n");
    line_reader reader(source, 2, 4);
    EXPECT_EQ(reader.next_line(), "abcd");
    EXPECT_EQ(reader.next_line(), "efg\n");
    EXPECT_EQ(reader.next_line(), "hi\n");  // the CR LF fits in the four bytes
    EXPECT_FALSE(reader.eof());
}

// A source whose reads fail after it has given some data.
class failing_source final : public byte_source {
public:
    std::size_t read_some(char* buffer, std::size_t) override
    {
        if (given_)
            throw run_failure("Error: cannot read 'broken'\n");
        given_ = true;
        buffer[0] = 'a';
        return 1;
    }

private:
    bool given_ = false;
};

TEST(line_reader, a_read_error_is_not_an_end_of_file)
{
    failing_source source;
    line_reader reader(source, 8);
    try {
        reader.next_line();
        FAIL() << "the failed read went unnoticed";
    } catch (const run_failure& failure) {
        EXPECT_EQ(failure.message(), "Error: cannot read 'broken'\n");
    }
    EXPECT_FALSE(reader.eof());
}

}  // namespace
}  // namespace xyzlabel
