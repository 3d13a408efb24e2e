#include "formats/cif/cif_tokenizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

using namespace std::string_literals;

// A token as the tests compare it: its kind, its text and its value.
struct read_token {
    cif_token_kind kind;
    std::string token;
    std::string value;
    friend bool operator==(const read_token&, const read_token&) = default;
};

std::ostream& operator<<(std::ostream& os, const read_token& t)
{
    return os << "kind " << static_cast<int>(t.kind) << " token " << ::testing::PrintToString(t.token) << " value "
              << ::testing::PrintToString(t.value);
}

read_token read(std::string_view line, std::size_t at, std::size_t line_start)
{
    const cif_token t = next_cif_token(line, at, line_start);
    return {t.kind, std::string(line.substr(t.token.at, t.token.size)), std::string(line.substr(t.value.at, t.value.size))};
}

struct token_case {
    const char* what;
    std::string line;
    std::size_t at;
    read_token expected;
    std::size_t line_start = 0;
};

std::ostream& operator<<(std::ostream& os, const token_case& c) { return os << c.what; }

using kind = cif_token_kind;

const std::vector<token_case> token_cases = {
    // White space separates values: blanks, tabs, and the line's end.
    {"a value after blanks", "   ATOM  1\n", 0, {kind::value, "ATOM", "ATOM"}},
    {"a value after a tab", "\t-1.53\t2\n", 0, {kind::value, "-1.53", "-1.53"}},
    {"a value ending the data without a line feed", "x 2.5", 2, {kind::value, "2.5", "2.5"}},
    {"a carriage return is white space", "a\r\n", 0, {kind::value, "a", "a"}},
    {"nothing left", "a   \n", 1, {kind::line_end, "", ""}},
    {"an empty line", "", 0, {kind::line_end, "", ""}},
    // Quotes close only before white space or the line's end.
    {"a value in single quotes", "'C1 A' x\n", 0, {kind::value, "'C1 A'", "C1 A"}},
    {"a value in double quotes", "\"O5'\" x\n", 0, {kind::value, "\"O5'\"", "O5'"}},
    {"a quote inside a quoted value", "'it's' x\n", 0, {kind::value, "'it's'", "it's"}},
    {"the other quote inside", "\"a 'b' c\"\n", 0, {kind::value, "\"a 'b' c\"", "a 'b' c"}},
    {"a quote closing at the data's end", "'a b'", 0, {kind::value, "'a b'", "a b"}},
    {"a quote closed before a tab", "'a'\tb\n", 0, {kind::value, "'a'", "a"}},
    {"an empty quoted value", "'' x\n", 0, {kind::value, "''", ""}},
    {"a quoted question mark is a value", "'?'\n", 0, {kind::value, "'?'", "?"}},
    {"a quoted full stop is a value", "\".\"\n", 0, {kind::value, "\".\"", "."}},
    {"a quote in the middle of a value", "C1' x\n", 0, {kind::value, "C1'", "C1'"}},
    {"a quote not closed", "'abc def\n", 0, {kind::unclosed_quote, "'abc def\n", "abc def\n"}},
    {"a quote closed only by one not before white space", "'a'b\n", 0, {kind::unclosed_quote, "'a'b\n", "a'b\n"}},
    {"a lone quote at the end", "x '", 2, {kind::unclosed_quote, "'", ""}},
    // ? and . alone and not quoted are missing values.
    {"a question mark", "? 1\n", 0, {kind::missing, "?", ""}},
    {"a full stop", ". 1\n", 0, {kind::missing, ".", ""}},
    {"a question mark as part of a value", "?x\n", 0, {kind::value, "?x", "?x"}},
    {"a number that starts with a full stop", ".5\n", 0, {kind::value, ".5", ".5"}},
    // Comments start at a token's start only.
    {"a comment", "  # a comment 'x\n", 0, {kind::line_end, "", ""}},
    {"a comment after a value", "1 #x\n", 1, {kind::line_end, "", ""}},
    {"a hash inside a value", "a#b c\n", 0, {kind::value, "a#b", "a#b"}},
    {"a hash inside quotes", "'# x' y\n", 0, {kind::value, "'# x'", "# x"}},
    // Text fields open with ; at a line's start only.
    {"a text field", ";some text\n", 0, {kind::text_field, ";some text\n", "some text\n"}},
    {"a semicolon after the line's start", " ;x\n", 0, {kind::value, ";x", ";x"}},
    {"a semicolon later in a line", "a ;\n", 1, {kind::value, ";", ";"}},
    {"a semicolon after a byte order mark", "\xef\xbb\xbf;x\n", 3, {kind::text_field, ";x\n", "x\n"}, 3},
    // Tags and reserved words, in any letter case.
    {"a tag", "_atom_site.id\n", 0, {kind::tag, "_atom_site.id", "_atom_site.id"}},
    {"a tag in capitals", "_ATOM_SITE.ID 5\n", 0, {kind::tag, "_ATOM_SITE.ID", "_ATOM_SITE.ID"}},
    {"loop_", "loop_\n", 0, {kind::loop, "loop_", "loop_"}},
    {"LOOP_", "  LOOP_ \n", 0, {kind::loop, "LOOP_", "LOOP_"}},
    {"loop_ with more is a value", "loop_x\n", 0, {kind::value, "loop_x", "loop_x"}},
    {"a data block", "data_1ABC\n", 0, {kind::data_block, "data_1ABC", "data_1ABC"}},
    {"a data block in capitals", "DATA_x\n", 0, {kind::data_block, "DATA_x", "DATA_x"}},
    {"a save frame", "save_frame\n", 0, {kind::save_frame, "save_frame", "save_frame"}},
    {"the end of a save frame", "save_\n", 0, {kind::save_frame, "save_", "save_"}},
    {"global_", "global_\n", 0, {kind::global, "global_", "global_"}},
    {"stop_", "Stop_\n", 0, {kind::stop, "Stop_", "Stop_"}},
    {"an underscore inside a value", "a_b data\n", 0, {kind::value, "a_b", "a_b"}},
    {"a data block quoted is a value", "'data_x'\n", 0, {kind::value, "'data_x'", "data_x"}},
    // Bytes CIF does not allow are ordinary bytes of a value.
    {"a NUL byte", "a\0b c\n"s, 0, {kind::value, "a\0b"s, "a\0b"s}},
    {"bytes over 0x7E", "\xc3\xa9\xff x\n", 0, {kind::value, "\xc3\xa9\xff", "\xc3\xa9\xff"}},
    {"a value that starts with [", "[x] y\n", 0, {kind::value, "[x]", "[x]"}},
};

class token_table : public ::testing::TestWithParam<token_case> {};

TEST_P(token_table, reads_the_token_by_the_rules)
{
    const token_case& c = GetParam();
    EXPECT_EQ(read(c.line, c.at, c.line_start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(cif_lines, token_table, ::testing::ValuesIn(token_cases));

TEST(next_cif_token, reads_every_token_of_a_line_in_turn)
{
    const std::string line = "ATOM 1 N 'C1 A' ? . \"x\" # note\n";
    std::vector<std::string> values;
    std::size_t at = 0;
    for (;;) {
        const cif_token t = next_cif_token(line, at);
        if (t.kind == cif_token_kind::line_end)
            break;
        values.push_back(line.substr(t.value.at, t.value.size));
        at = t.token.at + t.token.size;
    }
    EXPECT_EQ(values, (std::vector<std::string>{"ATOM", "1", "N", "C1 A", "", "", "x"}));
}

TEST(cif_letter_case, compares_names_without_case)
{
    EXPECT_TRUE(equals_ignoring_case("_Atom_Site.Cartn_X", "_atom_site.cartn_x"));
    EXPECT_FALSE(equals_ignoring_case("_atom_site.x", "_atom_site.y"));
    EXPECT_FALSE(equals_ignoring_case("ab", "abc"));
    EXPECT_TRUE(starts_with_ignoring_case("_ATOM_SITE.id", "_atom_site."));
    EXPECT_FALSE(starts_with_ignoring_case("_atom_sites.id", "_atom_site."));
    EXPECT_FALSE(starts_with_ignoring_case("_atom", "_atom_site."));
    // Letters only: '@' and '`' lie next to the capitals and small letters.
    EXPECT_FALSE(equals_ignoring_case("@", "`"));
}

// A line followed by bytes that a split must not take for the line's: a
// line reader's buffer holds 64 bytes more, of any value.
struct padded_line {
    explicit padded_line(std::string line) : storage(line + std::string(64, '_'))
    {
        for (std::size_t i = line.size(); i < storage.size(); i += 3)
            storage[i] = i % 2 == 0 ? '\'' : 'x';
        view = std::string_view(storage).substr(0, line.size());
    }
    std::string storage;
    std::string_view view;
};

// The bounds of a line split as a row, [begin, end) for each value, or
// none when it is not one. The split with masks gets the room past the
// row's bounds that it may write.
using row_bounds = std::vector<std::pair<std::size_t, std::size_t>>;

template <typename Split>
std::optional<row_bounds> split_with(Split split, std::string_view line, std::size_t columns)
{
    std::vector<std::size_t> begins(columns + cif_split_slack), ends(columns + cif_split_slack);
    if (!split(line, columns, cif_row_bounds{begins.data(), ends.data()}))
        return std::nullopt;
    row_bounds bounds;
    for (std::size_t k = 0; k < columns; ++k)
        bounds.emplace_back(begins[k], ends[k]);
    return bounds;
}

std::optional<row_bounds> split_bytewise(std::string_view line, std::size_t columns)
{
    return split_with(detail::split_cif_row_line_bytewise, line, columns);
}

std::optional<row_bounds> split_fast(std::string_view line, std::size_t columns)
{
    return split_with(detail::split_cif_row_line, line, columns);
}

std::vector<std::string> texts(std::string_view line, const row_bounds& bounds)
{
    std::vector<std::string> result;
    for (const auto& [begin, end] : bounds)
        result.emplace_back(line.substr(begin, end - begin));
    return result;
}

struct split_case {
    const char* what;
    std::string line;
    std::size_t columns;
    // The values of the row, or none when the line is not one row of that
    // many columns.
    std::optional<std::vector<std::string>> expected;
    // Whether the masks settle it (and give the same), rather than leave it
    // to the bytewise split.
    bool fast;
};

std::ostream& operator<<(std::ostream& os, const split_case& c) { return os << c.what; }

const std::string gemmi_row = "ATOM   1    N N   . MET A 1 1   ? 27.340 24.430 2.614  1.00 9.67  ? 1   MET A N   1\n";
const std::vector<std::string> gemmi_values = {"ATOM", "1", "N", "N", ".", "MET", "A", "1", "1", "?", "27.340",
                                               "24.430", "2.614", "1.00", "9.67", "?", "1", "MET", "A", "N", "1"};

const std::vector<split_case> split_cases = {
    {"a row as the archive writes it, over two windows", gemmi_row, 21, gemmi_values, true},
    {"the same without its line feed", gemmi_row.substr(0, gemmi_row.size() - 1), 21, gemmi_values, true},
    {"a short row", "1 N N . ALA\n", 5, {{"1", "N", "N", ".", "ALA"}}, true},
    {"tabs between values", "\t1\tN\t N  \tALA\t1\t1\n", 6, {{"1", "N", "N", "ALA", "1", "1"}}, true},
    {"a quoted atom name", "3 O \"O5'\" . DA 1\n", 6, {{"3", "O", "\"O5'\"", ".", "DA", "1"}}, true},
    {"quoted values of both kinds", "'a' \"b\" 'c'\n", 3, {{"'a'", "\"b\"", "'c'"}}, true},
    {"a quote inside a value", "C1' x\n", 2, {{"C1'", "x"}}, true},
    {"a quoted value with a blank in it", "'C A' x\n", 2, {{"'C A'", "x"}}, false},
    {"a quoted value with a quote inside", "'it's' x\n", 2, {{"'it's'", "x"}}, true},
    {"an empty quoted value", "'' x\n", 2, {{"''", "x"}}, true},
    {"a lone quote", "' x\n", 2, std::nullopt, false},
    {"a quote not closed", "'ab x\n", 2, std::nullopt, false},
    {"a value ending at byte 64, the window's last",
     std::string(63, 'a') + " " + std::string(63, 'b') + "\n", 2, {{std::string(63, 'a'), std::string(63, 'b')}}, true},
    {"a line of exactly one window, no line feed", std::string(30, 'a') + " " + std::string(33, 'b'), 2,
     {{std::string(30, 'a'), std::string(33, 'b')}}, true},
    {"a line of exactly two windows, no line feed", std::string(64, 'a') + std::string(3, ' ') + std::string(61, 'b'), 2,
     {{std::string(64, 'a'), std::string(61, 'b')}}, true},
    {"a value across the windows' edge", std::string(60, ' ') + "abcdefgh x\n", 2, {{"abcdefgh", "x"}}, true},
    {"a quoted value across the windows' edge", std::string(60, ' ') + "'abcd'ef' x\n", 2, {{"'abcd'ef'", "x"}}, true},
    {"three windows", std::string(150, ' ') + "a b\n", 2, {{"a", "b"}}, true},
    {"missing values", "? . ?\n", 3, {{"?", ".", "?"}}, true},
    {"a comment after the values", "1 2 # two\n", 2, {{"1", "2"}}, false},
    {"a hash inside a value", "a#b c\n", 2, {{"a#b", "c"}}, false},
    {"an underscore inside a value", "a_b c\n", 2, {{"a_b", "c"}}, false},
    {"too few values", "1 2\n", 3, std::nullopt, false},
    {"too many values", "1 2 3 4\n", 3, std::nullopt, false},
    {"a blank line", "   \n", 1, std::nullopt, false},
    {"a comment line", "# x y\n", 2, std::nullopt, false},
    {"a tag", "_atom_site.id 1\n", 2, std::nullopt, false},
    {"a reserved word", "loop_ x\n", 2, std::nullopt, false},
    {"a text field", ";x y\n", 2, std::nullopt, false},
    {"a semicolon after the line's start", " ;x y\n", 2, {{";x", "y"}}, true},
    {"vertical tab and form feed are white space", "a\vb\fc\n", 3, {{"a", "b", "c"}}, true},
    {"NUL and high bytes are value bytes", "a\0b \xff\n"s, 2, {{"a\0b"s, "\xff"}}, true},
};

class split_table : public ::testing::TestWithParam<split_case> {};

TEST_P(split_table, splits_by_the_rules_with_and_without_masks)
{
    const split_case& c = GetParam();
    const padded_line line(c.line);
    const auto bytewise = split_bytewise(line.view, c.columns);
    ASSERT_EQ(bytewise.has_value(), c.expected.has_value());
    if (bytewise) {
        EXPECT_EQ(texts(line.view, *bytewise), *c.expected);
    }
    const auto fast = split_fast(line.view, c.columns);
    EXPECT_EQ(fast.has_value(), c.fast) << "the masks settle it, or leave it";
    if (fast) {
        EXPECT_EQ(fast, bytewise);
    }
}

INSTANTIATE_TEST_SUITE_P(cif_rows, split_table, ::testing::ValuesIn(split_cases));

// The number of values a line starts with.
std::size_t leading_values(std::string_view line)
{
    std::size_t count = 0;
    for (cif_token t = next_cif_token(line, 0); t.kind == cif_token_kind::value || t.kind == cif_token_kind::missing;
         t = next_cif_token(line, t.token.at + t.token.size))
        ++count;
    return count;
}

// Random lines around one and two windows, of the bytes that matter to the
// rules (half of them without the bytes the masks leave to the bytewise
// split), split as rows of as many columns as they start with values and of
// other numbers: where the masks settle a line, the bytewise split must say
// the same. The sample must hold both verdicts of the masks to mean
// anything.
TEST(split_cif_row_line, agrees_with_the_bytewise_split_on_random_lines)
{
    const std::string common = "     \t\t\v\r'\"?.aZ19-\0\xff"s;
    const std::string every = common + "_#;'";
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> length(0, 140);
    int settled = 0, left = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string& alphabet = i % 4 < 2 ? common : every;
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        if (i % 2 == 0)
            text += '\n';
        const padded_line line(text);
        const std::size_t values = leading_values(line.view);
        for (const std::size_t columns : {values, values + 1, values - 1, std::size_t{1} + random() % 30}) {
            if (columns == 0 || columns > 200)
                continue;
            const auto fast = split_fast(line.view, columns);
            if (!fast) {
                ++left;
                continue;
            }
            ++settled;
            ASSERT_EQ(fast, split_bytewise(line.view, columns))
                << ::testing::PrintToString(text) << " columns " << columns;
        }
    }
    EXPECT_GT(settled, 5000);
    EXPECT_GT(left, 5000);
}

// The splitter over a run of lines, as a loop's rows come: each line it
// settles must give the bytewise split's bounds, whether its values start
// where the last line's did or not, in the order the columns were wanted,
// and as bounds by column.
struct splitter_run {
    // Every column wanted, or every third, the last first, and a column the
    // loop lacks, which gives an empty value at the row's start.
    splitter_run(std::size_t columns, std::size_t step = 1)
        : columns(columns), begins(columns + cif_split_slack), ends(columns + cif_split_slack)
    {
        wanted.push_back(columns - 1);
        for (std::size_t k = 0; k < columns && wanted.size() + 1 < cif_row_splitter::max_wanted; k += step)
            wanted.push_back(k);
        wanted.push_back(columns);
        splitter.start(columns, wanted);
    }
    // The bounds of the wanted columns.
    std::optional<row_bounds> split(std::string_view line)
    {
        if (!splitter.split_wanted(line, {begins.data(), ends.data()}))
            return std::nullopt;
        row_bounds bounds;
        for (std::size_t i = 0; i < wanted.size(); ++i)
            bounds.emplace_back(splitter.wanted_begins()[i], splitter.wanted_ends()[i]);
        // The same by column.
        cif_row_splitter again = splitter;
        std::vector<std::size_t> by_begins(begins), by_ends(ends);
        EXPECT_TRUE(again.split(line, {by_begins.data(), by_ends.data()}));
        for (std::size_t i = 0; i + 1 < wanted.size(); ++i) {
            EXPECT_EQ(by_begins[wanted[i]], bounds[i].first);
            EXPECT_EQ(by_ends[wanted[i]], bounds[i].second);
        }
        return bounds;
    }
    row_bounds wanted_of(const row_bounds& all) const
    {
        row_bounds bounds;
        for (const std::size_t k : wanted)
            bounds.push_back(k < columns ? all[k] : std::pair<std::size_t, std::size_t>{0, 0});
        return bounds;
    }
    std::size_t columns;
    std::vector<std::size_t> wanted;
    cif_row_splitter splitter;
    std::vector<std::size_t> begins, ends;
};

TEST(cif_row_splitter, settles_the_plain_rows_in_turn_as_the_bytewise_split)
{
    struct step {
        std::string line;
        bool settled;
    };
    const std::vector<step> steps = {
        {"ATOM   1    N N   . MET A 1\n", true},
        // The same starts, other ends.
        {"ATOM   2    C CA  . MET A 1\n", true},
        {"HETATM 3    C CAXY. MET A 1\n", false},  // six tokens
        {"ATOM   3    C CB  . MET A 12\n", true},
        // Other starts: found again.
        {"ATOM 4 C CG . MET A 1\n", true},
        {"ATOM 5 C CD . MET A 1\n", true},
        {"ATOM 6 C CE . MET A 1", true},
        // Lines the splitter leaves to the other splits.
        {"ATOM 7 C \"C1'\" . MET A 1\n", false},
        {"ATOM 7 C C1' . MET A 1\n", false},
        {"ATOM 7 C C_1 . MET A 1\n", false},
        {"ATOM 7 C C&1 . MET A 1\n", false},
        {"ATOM 7 C C1 . MET A 1 # c\n", false},
        {";TOM 7 C C1 . MET A 1\n", false},
        {"ATOM 7 C C1 . MET A\n", false},
        {"ATOM 7 C C1 . MET A 1 2\n", false},
        {std::string(100, ' ') + "ATOM 7 C C1 . MET A 1\n", true},
        {std::string(150, ' ') + "ATOM 7 C C1 . MET A 1\n", false},  // over 127 bytes
        // Tokens across the windows' edge, and at the end of each window.
        {std::string(58, ' ') + "ATOM 7 C C1 . MET A 1\n", true},
        {std::string(59, ' ') + "ATOM 8 C C1 . MET A 1\n", true},
        {std::string(42, ' ') + "ATOM 7 C C1 . MET A " + std::string(64, '1'), true},
        {std::string(106, ' ') + "ATOM 7 C C1 . MET A 1", true},
        {std::string(106, ' ') + "ATOM 7 C C1 . MET A\t1", true},
    };
    splitter_run run(8);
    int settled = 0;
    for (const step& s : steps) {
        const padded_line line(s.line);
        const auto fast = run.split(line.view);
        EXPECT_EQ(fast.has_value(), s.settled) << ::testing::PrintToString(s.line);
        if (fast) {
            const auto bytewise = split_bytewise(line.view, 8);
            ASSERT_TRUE(bytewise.has_value());
            EXPECT_EQ(fast, run.wanted_of(*bytewise)) << ::testing::PrintToString(s.line);
            ++settled;
        }
    }
    EXPECT_GT(settled, 10);
}

// Random rows of one layout with random values, as the archive pads them,
// mixed with random lines: every line the splitter settles gives the
// bytewise split's bounds.
TEST(cif_row_splitter, agrees_with_the_bytewise_split_on_random_rows)
{
    std::mt19937 random(20261216);
    const std::string value_bytes = "aZ09.?-+";
    const std::string other_bytes = " \t'\"_#&;aZ09.?";
    int settled = 0, same_starts = 0;
    for (int layout = 0; layout < 300; ++layout) {
        const std::size_t columns = 1 + random() % 24;
        std::vector<std::size_t> widths(columns);
        for (std::size_t& width : widths)
            width = 1 + random() % 6;
        splitter_run run(columns, 1 + layout % 3);
        std::optional<row_bounds> last;
        for (int row = 0; row < 60; ++row) {
            std::string text(random() % 3, ' ');
            if (row % 7 == 6) {
                for (int n = random() % 100; n > 0; --n)
                    text += other_bytes[random() % other_bytes.size()];
            } else {
                // Now and then one column wider: the starts after it move,
                // those before it (in the first window, say) do not.
                const std::size_t wider = random() % 4 == 0 ? random() % columns : columns;
                for (std::size_t k = 0; k < columns; ++k) {
                    const std::size_t width = widths[k] + (k == wider);
                    const std::size_t size = 1 + random() % widths[k];
                    for (std::size_t i = 0; i < size; ++i)
                        text += value_bytes[random() % value_bytes.size()];
                    text += std::string(width - size + 1, random() % 5 == 0 ? '\t' : ' ');
                }
            }
            if (random() % 4 != 0)
                text += '\n';
            const padded_line line(text);
            const auto fast = run.split(line.view);
            if (!fast)
                continue;
            ++settled;
            const auto bytewise = split_bytewise(line.view, columns);
            ASSERT_TRUE(bytewise.has_value()) << ::testing::PrintToString(text);
            ASSERT_EQ(fast, run.wanted_of(*bytewise)) << ::testing::PrintToString(text);
            if (last && (*last)[0].first == (*fast)[0].first)
                ++same_starts;
            last = fast;
        }
    }
    EXPECT_GT(settled, 5000);
    EXPECT_GT(same_starts, 1000);
}

}  // namespace
}  // namespace xyzlabel
