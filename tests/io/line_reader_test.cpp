#include "io/line_reader.h"
#include "program/run_failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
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

std::vector<read_step> read_all(const std::string& data, std::size_t block_size,
                                std::size_t max_line_length = unlimited_line_length)
{
    string_source source(data);
    line_reader reader(source, block_size, max_line_length);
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
    // Past the first whole window of 64 bytes, which is searched otherwise
    // than the bytes after the last.
    {"CR LF across two windows", std::string(63, 'x') + "\r\n" + std::string(70, 'y') + "\n",
     {{std::string(63, 'x') + "\n", false}, {std::string(70, 'y') + "\n", false}, {"(end)", true}}},
    {"Ctrl-Z in a later window", std::string(100, 'x') + "\n" + std::string(40, 'y') + "\x1a\nz\n",
     {{std::string(100, 'x') + "\n", false}, {std::string(40, 'y'), true}, {"(end)", true}}},
    {"Ctrl-Z after line feeds in its window", "a\nb\n" + std::string(70, 'c') + "\n\x1a" + std::string(80, '\n'),
     {{"a\n", false}, {"b\n", false}, {std::string(70, 'c') + "\n", false}, {"(end)", true}}},
};

class reader_table : public ::testing::TestWithParam<reader_case> {};

// Every case at block sizes that put each block end at every position,
// CR LF pairs and Ctrl-Z bytes split across blocks included, and around the
// 64-byte window the buffer is searched in.
TEST_P(reader_table, reads_lines_in_text_mode_whatever_the_block_size)
{
    const reader_case& c = GetParam();
    for (std::size_t block_size : {1, 2, 3, 5, 8, 63, 64, 65, 4096})
        EXPECT_EQ(read_all(c.data, block_size), c.expected) << "block size " << block_size;
}

INSTANTIATE_TEST_SUITE_P(texts, reader_table, ::testing::ValuesIn(reader_cases));

// How the C library reads `data` in text mode, with a line longer than
// `max_line_length` bytes (as read, CR LF counting two) handed out in pieces
// of that many bytes.
std::vector<read_step> model_read(std::string_view data, std::size_t max_line_length)
{
    data = data.substr(0, data.find('\x1a'));
    std::vector<read_step> steps;
    while (!data.empty()) {
        const std::size_t feed = data.find('\n');
        const bool cut = feed == std::string_view::npos ? data.size() >= max_line_length
                                                        : feed + 1 > max_line_length;
        if (cut) {
            steps.push_back({std::string(data.substr(0, max_line_length)), false});
            data.remove_prefix(max_line_length);
        } else if (feed == std::string_view::npos) {
            steps.push_back({std::string(data), true});
            data = {};
        } else {
            std::string line(data.substr(0, feed + 1));
            if (line.size() >= 2 && line[line.size() - 2] == '\r')
                line.erase(line.size() - 2, 1);
            steps.push_back({line, false});
            data.remove_prefix(feed + 1);
        }
    }
    steps.push_back({"(end)", true});
    return steps;
}

// A line feed, a CR LF pair and a Ctrl-Z at every position of the windows of
// 64 bytes the buffer is searched in, and around the block ends.
TEST(line_reader, finds_line_ends_and_the_end_of_data_at_every_position)
{
    const std::string filler(200, 'x');
    for (std::size_t at = 0; at < 140; ++at) {
        for (const std::string_view mark : {"\n", "\r\n", "\x1a"}) {
            // Lines on both sides of the mark, so that it is not alone in
            // its window.
            const std::string data =
                filler.substr(0, at) + std::string(mark) + "y\n" + filler.substr(0, 150 - at) + "\nz";
            for (std::size_t block_size : {7, 64, 65, 100, 4096})
                ASSERT_EQ(read_all(data, block_size), model_read(data, unlimited_line_length))
                    << "mark " << ::testing::PrintToString(std::string(mark)) << " at " << at
                    << ", block size " << block_size;
        }
    }
}

// Texts of short and long lines with every kind of byte the reader looks at,
// read whole and cut at lengths around the window.
TEST(line_reader, reads_random_texts_as_the_model_does)
{
    std::mt19937 random(17);
    const char bytes[] = {'a', 'b', '\n', '\r', '\0', ' '};
    for (int text = 0; text < 300; ++text) {
        std::string data(random() % 400, ' ');
        // Long runs without a line feed in some texts, many short lines in others.
        const unsigned feed_rarity = 1 + random() % 80;
        for (char& c : data)
            c = random() % feed_rarity == 0 ? '\n' : bytes[random() % sizeof bytes];
        if (text % 5 == 0 && !data.empty())
            data[random() % data.size()] = '\x1a';
        for (std::size_t max : {std::size_t{1}, std::size_t{5}, std::size_t{63}, std::size_t{64},
                                std::size_t{65}, std::size_t{130}, unlimited_line_length}) {
            for (std::size_t block_size : {3, 64, 4096})
                ASSERT_EQ(read_all(data, block_size, max), model_read(data, max))
                    << ::testing::PrintToString(data) << ", block size " << block_size << ", at most " << max;
        }
    }
}

// Lines passed over by skip_lines, in runs of every length, leave the reader
// where as many calls of next_line would: the lines after them, and the end,
// are the same.
TEST(line_reader, skips_lines_as_reading_them_would)
{
    std::mt19937 random(29);
    const char bytes[] = {'a', '\n', '\r', '\0', ' '};
    for (int text = 0; text < 300; ++text) {
        std::string data(random() % 600, ' ');
        const unsigned feed_rarity = 1 + random() % 60;
        for (char& c : data)
            c = random() % feed_rarity == 0 ? '\n' : bytes[random() % sizeof bytes];
        if (text % 4 == 0 && !data.empty())
            data[random() % data.size()] = '\x1a';
        for (std::size_t max : {std::size_t{5}, std::size_t{64}, unlimited_line_length}) {
            for (std::size_t block_size : {3, 64, 4096}) {
                string_source read_source(data), skip_source(data);
                line_reader reader(read_source, block_size, max), skipper(skip_source, block_size, max);
                for (;;) {
                    const std::uint64_t run = random() % 12;
                    std::uint64_t read = 0;
                    while (read < run && reader.next_line())
                        ++read;
                    ASSERT_EQ(skipper.skip_lines(run), read) << ::testing::PrintToString(data);
                    const auto expected = reader.next_line();
                    const auto line = skipper.next_line();
                    ASSERT_EQ(line.has_value(), expected.has_value()) << ::testing::PrintToString(data);
                    ASSERT_EQ(skipper.eof(), reader.eof()) << ::testing::PrintToString(data);
                    if (!line)
                        break;
                    ASSERT_EQ(*line, *expected) << ::testing::PrintToString(data);
                }
            }
        }
    }
}

// Every line handed out may be read readable_past_end bytes past its end,
// whatever the block size, and when the buffer has grown for a long line:
// under the sanitizers, a read past the buffer stops the test.
TEST(line_reader, every_line_is_readable_past_its_end)
{
    const std::string data = "short\n" + std::string(300, 'x') + "\n\nlast without a line feed";
    for (std::size_t block_size : {1, 7, 64, 4096}) {
        string_source source(data);
        line_reader reader(source, block_size);
        std::size_t lines = 0;
        unsigned sum = 0;
        while (const auto line = reader.next_line()) {
            const char* const end = line->data() + line->size();
            for (std::size_t i = 0; i < line_reader::readable_past_end; ++i)
                sum += static_cast<unsigned char>(end[i]);
            ++lines;
        }
        EXPECT_EQ(lines, 4u) << "block size " << block_size;
        // Kept, so that the reads are made.
        volatile unsigned kept = sum;
        static_cast<void>(kept);
    }
}

// The line feeds and Ctrl-Z bytes of a window: the search by byte masks and
// the bytewise one (the tail of the data) find the same ones and nothing else, for a mark at every
// position, two marks in one window, and every window length of the bytewise
// search.
TEST(window_marks, both_searches_find_every_mark)
{
    const auto expected = [](const std::string& window, std::size_t size) {
        std::uint64_t marks = 0;
        for (std::size_t i = 0; i < size; ++i)
            marks |= std::uint64_t{window[i] == '\n' || window[i] == '\x1a'} << i;
        return marks;
    };
    const auto check = [&](const std::string& window) {
        for (std::size_t size = 0; size <= window_size; ++size)
            ASSERT_EQ(find_marks_bytewise(window.data(), size), expected(window, size))
                << ::testing::PrintToString(window) << ", " << size << " bytes";
        ASSERT_EQ(find_marks(window.data()), expected(window, window_size)) << ::testing::PrintToString(window);
    };
    // Every byte value once, in every position: only the two marks count.
    std::string all(256, ' ');
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    for (std::size_t at = 0; at + window_size <= all.size(); ++at)
        check(all.substr(at, window_size));
    for (std::size_t i = 0; i < window_size; ++i) {
        for (const char first : {'\n', '\x1a'}) {
            std::string window(window_size, '\x0b');  // a byte one off from a line feed
            window[i] = first;
            check(window);
            for (std::size_t j = i + 1; j < window_size; j += 7) {
                for (const char second : {'\n', '\x1a'}) {
                    std::string pair = window;
                    pair[j] = second;
                    check(pair);
                }
            }
        }
    }
}

// Read again from the start after any number of lines, as a trajectory's
// PDB file is for each frame: the same lines, whatever was read before and
// wherever the blocks and windows fell.
TEST(line_reader, rewound_reads_every_line_again)
{
    std::string data;
    for (int line = 0; line < 40; ++line)
        data += std::string(static_cast<std::size_t>(line % 7), 'x') + (line % 3 == 0 ? "\r\n" : "\n");
    data += "last";
    for (std::size_t block_size : {1, 3, 64, 65, 4096}) {
        const std::vector<read_step> whole = read_all(data, block_size);
        for (std::size_t lines_before = 0; lines_before <= whole.size(); lines_before += 7) {
            string_source source(data);
            line_reader reader(source, block_size);
            for (std::size_t i = 0; i < lines_before; ++i)
                reader.next_line();
            ASSERT_TRUE(reader.rewind());
            std::vector<read_step> again;
            while (const auto line = reader.next_line())
                again.push_back({std::string(*line), reader.eof()});
            again.push_back({"(end)", reader.eof()});
            EXPECT_EQ(again, whole) << "block size " << block_size << ", " << lines_before << " lines before";
        }
    }
}

// A source that cannot start again, as a pipe cannot.
class stream_only_source final : public byte_source {
public:
    std::size_t read_some(char*, std::size_t) override { return 0; }
};

TEST(line_reader, a_source_that_cannot_start_again_is_not_rewound)
{
    stream_only_source source;
    line_reader reader(source, 8);
    EXPECT_FALSE(reader.next_line());
    EXPECT_FALSE(reader.rewind());
    EXPECT_TRUE(reader.eof());
}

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

// Each block of a long line once took a stack frame more: a line of a
// million blocks ran out of stack. Read a byte at a time, such a line must
// come whole, followed by the next.
TEST(line_reader, a_line_of_a_million_blocks_takes_no_more_stack_than_a_short_one)
{
    const std::string line(1'000'000, 'x');
    const std::string data = line + "\nnext\n";
    string_source source(data);
    line_reader reader(source, 1);
    const auto first = reader.next_line();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->size(), line.size() + 1);
    EXPECT_EQ(reader.next_line(), std::optional<std::string_view>("next\n"));
    EXPECT_EQ(reader.next_line(), std::nullopt);
}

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

// A source that gives `data` a few bytes a read, then fails, when asked to.
class trickle_source final : public byte_source {
public:
    trickle_source(std::string_view data, std::size_t step, bool fails_at_end)
        : data_(data), step_(step), fails_at_end_(fails_at_end)
    {
    }
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        const std::size_t count = data_.read_some(buffer, std::min(capacity, step_));
        if (count == 0 && fails_at_end_)
            throw run_failure("Error: cannot read 'broken'\n");
        return count;
    }

private:
    string_source data_;
    std::size_t step_;
    bool fails_at_end_;
};

// A look at the first bytes takes nothing from the lines, however the data
// comes and wherever the look is taken; up to a block is read for it.
TEST(line_reader, a_peek_takes_nothing_from_the_lines)
{
    const std::string data = "first line\r\nsecond\n" + std::string(300, 'x') + "\nlast";
    for (const std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        for (const std::size_t lines_before : {0, 1, 2}) {
            SCOPED_TRACE(std::to_string(step) + " bytes a read, " + std::to_string(lines_before) + " lines before");
            trickle_source source(data, step, false);
            line_reader reader(source, 16);
            std::string read;
            for (std::size_t k = 0; k < lines_before; ++k)
                read += *reader.next_line();
            const std::string_view peeked = reader.peek();
            // The bytes after those handed out (the first line's CR LF was
            // read as one byte), a block of them at least.
            const std::string rest = data.substr(read.size() + (lines_before > 0 ? 1 : 0));
            EXPECT_TRUE(rest.starts_with(peeked)) << peeked;
            if (lines_before == 0) {
                EXPECT_EQ(peeked, data.substr(0, 16));
            }
            while (const auto line = reader.next_line())
                read += *line;
            EXPECT_EQ(read, "first line\nsecond\n" + std::string(300, 'x') + "\nlast");
        }
    }
    string_source empty("");
    line_reader reader(empty, 16);
    EXPECT_EQ(reader.peek(), "");
    EXPECT_EQ(reader.next_line(), std::nullopt);
    EXPECT_TRUE(reader.eof());
}

// A read that fails during the look is told where the lines reach it: the
// lines read before it come out first.
TEST(line_reader, a_failed_read_while_peeking_is_told_after_the_lines_before_it)
{
    trickle_source source("a\nb\nc", 2, true);
    line_reader reader(source, 64);
    EXPECT_EQ(reader.peek(), "a\nb\nc");
    EXPECT_EQ(reader.next_line(), std::optional<std::string_view>("a\n"));
    EXPECT_EQ(reader.next_line(), std::optional<std::string_view>("b\n"));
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
