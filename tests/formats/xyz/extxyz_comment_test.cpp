/*
 * Checks the extended XYZ comment line as the library reads and writes it. read_extended_comment
 * is expected to either accept the whole line as key=value pairs, giving the Properties value as
 * written, or reject it and give nothing. append_unquoted and append_comment_value are checked as
 * inverses: a quoted value read back as a pair's value gives the original text. read_column_list
 * is checked to accept only a Properties value that starts with the species and position columns,
 * giving back the remaining columns and a value count. names_column is checked to find a column in
 * that remainder by its exact name.
 */
#include "formats/xyz/extxyz_comment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace xyzlabel {
namespace {

// The buffer already holds the 7 bytes of "before ", and substr(7) drops them, so the check also
// proves that append_unquoted appends to its target rather than replacing it.
std::string unquoted(std::string_view written)
{
    std::string text = "before ";
    append_unquoted(text, written);
    return text.substr(7);
}

// The same 7-byte prefix as in unquoted, which proves that append_comment_value appends.
std::string as_comment_value(std::string_view text)
{
    std::string value = "before ";
    append_comment_value(value, text);
    return value.substr(7);
}

struct comment_case {
    std::string_view comment;
    bool extended;
    // Kept with its quotes, as the quoted Properties case shows; nullopt when the line is no
    // extended comment or has no Properties key.
    std::optional<std::string_view> properties;  // as written, for an extended comment
};

// Lets gtest print a failing case as its comment text.
std::ostream& operator<<(std::ostream& os, const comment_case& c) { return os << c.comment; }

class comment_table : public ::testing::TestWithParam<comment_case> {};

TEST_P(comment_table, reads_key_value_pairs_or_nothing)
{
    const comment_case& c = GetParam();
    const std::optional<extended_comment> comment = read_extended_comment(c.comment);
    // ASSERT rather than EXPECT, so properties are compared only when a comment was actually read.
    ASSERT_EQ(comment.has_value(), c.extended);
    if (comment) {
        EXPECT_EQ(comment->properties, c.properties);
    }
}

// The Properties pair sits between quoted values that hold spaces, so finding it means those
// quoted values were skipped whole.
constexpr std::string_view ase_comment = "Lattice=\"20.0 0.0 0.0 0.0 20.0 0.0 0.0 0.0 20.0\" "
                                         "Properties=species:S:1:pos:R:3:forces:R:3 energy=-12.5 pbc=\"T T T\"";

INSTANTIATE_TEST_SUITE_P(
    extxyz_comment, comment_table,
    ::testing::Values(
        // Titles that are words: kept whole as a comment by the writer.
        comment_case{"", false, std::nullopt}, comment_case{" \t ", false, std::nullopt},
        comment_case{"water", false, std::nullopt},
        comment_case{"glycine, step 1, E = -284.102417 Eh", false, std::nullopt},
        // CP2K's title: commas are no part of a bare value.
        comment_case{" i =        1, time =        0.500, E =       -17.1", false, std::nullopt},
        comment_case{"energy: -5.07 gnorm: 0.0003", false, std::nullopt},
        // A key without its value, a value without its key.
        comment_case{"pbc=\"T T T\" relaxed", false, std::nullopt}, comment_case{"key=", false, std::nullopt},
        comment_case{"=value", false, std::nullopt},
        // What does not close, or runs into the next pair.
        comment_case{"key=\"open", false, std::nullopt}, comment_case{"key=[1, 2", false, std::nullopt},
        comment_case{"key={1 2", false, std::nullopt}, comment_case{"key=\"a\"b", false, std::nullopt},
        comment_case{"key=[1]x", false, std::nullopt}, comment_case{"key=a\\", false, std::nullopt},
        // Properties twice: which would a reader take?
        comment_case{"Properties=species:S:1:pos:R:3 Properties=species:S:1:pos:R:3", false, std::nullopt},
        // Pairs.
        comment_case{ase_comment, true, "species:S:1:pos:R:3:forces:R:3"},
        comment_case{"E = -1.5", true, std::nullopt},
        comment_case{"  a=1\tb=2  ", true, std::nullopt},
        comment_case{"Properties=\"species:S:1:pos:R:3\" name=x", true, "\"species:S:1:pos:R:3\""},
        comment_case{"\"Properties\"=species:S:1:pos:R:3", true, "species:S:1:pos:R:3"},
        comment_case{"Properties = species:S:1:pos:R:3", true, "species:S:1:pos:R:3"},
        comment_case{"properties=species:S:1:pos:R:3", true, std::nullopt},
        comment_case{"\"Prop\\erties\"=species:S:1:pos:R:3", true, "species:S:1:pos:R:3"},
        comment_case{"Propertiesx=species:S:1:pos:R:3 \"Propertie\"=1", true, std::nullopt},
        comment_case{"v=[1, 2, 3] m=[[1,2],[3,4]] old={1 2 3} s=[\"a]\", \"b\"]", true, std::nullopt},
        comment_case{"key=a\\,b quoted=\"say \\\"hi\\\"\" x=\"\"", true, std::nullopt}));

// Quoting is expected only when a bare value would not read back: empty text, white space, quotes,
// backslashes, commas, '=', brackets and braces.
TEST(extxyz_comment, unquotes_and_quotes_back)
{
    EXPECT_EQ(unquoted("abc"), "abc");
    EXPECT_EQ(unquoted("a\\,b"), "a,b");
    EXPECT_EQ(unquoted("\"a \\\"b\\\" \\\\ c\""), "a \"b\" \\ c");
    EXPECT_EQ(unquoted("\"\""), "");

    EXPECT_EQ(as_comment_value("water"), "water");
    EXPECT_EQ(as_comment_value("species:S:1:pos:R:3"), "species:S:1:pos:R:3");
    EXPECT_EQ(as_comment_value("two words"), "\"two words\"");
    EXPECT_EQ(as_comment_value("say \"hi\""), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(as_comment_value("a\\b"), "\"a\\\\b\"");
    EXPECT_EQ(as_comment_value(""), "\"\"");
    for (const std::string_view special : {"a,b", "x=1", "[1]", "{1}", "a\tb"})
        EXPECT_EQ(as_comment_value(special), "\"" + std::string(special) + "\"") << special;
    // What is quoted reads back as itself, as a pair's value.
    for (const std::string_view text : {"glycine, step 1, E = -284.1 Eh", "a \"b\" \\ c", "[{=}]", "x"}) {
        // The key has no '=', so find returns the separator, and what follows is exactly the
        // written value.
        const std::string pair = "comment=" + as_comment_value(text);
        const std::optional<extended_comment> comment = read_extended_comment(pair);
        ASSERT_TRUE(comment) << text;
        EXPECT_EQ(unquoted(pair.substr(pair.find('=') + 1)), text);
    }
}

// further is the rest of the Properties after species:S:1:pos:R:3, starting with its colon; values
// counts the position columns plus every later count, for example 3 for pos plus 3 for forces
// gives 6.
struct column_case {
    std::string_view properties;
    bool usable;
    std::string_view further;
    std::uint64_t values;
};

std::ostream& operator<<(std::ostream& os, const column_case& c) { return os << c.properties; }

class properties_table : public ::testing::TestWithParam<column_case> {};

TEST_P(properties_table, takes_species_and_positions_first)
{
    const column_case& c = GetParam();
    // A rejected list is compared only on its kind; further and values matter only when it is
    // usable.
    const column_list columns = read_column_list(c.properties);
    ASSERT_EQ(columns.what == column_list::kind::usable, c.usable);
    if (c.usable) {
        EXPECT_EQ(columns.further, c.further);
        EXPECT_EQ(columns.values, c.values);
    }
}

INSTANTIATE_TEST_SUITE_P(
    extxyz_comment, properties_table,
    ::testing::Values(column_case{"species:S:1:pos:R:3", true, "", 3},
                      column_case{"species:S:1:pos:R:3:forces:R:3", true, ":forces:R:3", 6},
                      column_case{"species:S:1:pos:R:3:forces:R:3:energies:R:1:tags:I:1:fixed:L:1", true,
                                  ":forces:R:3:energies:R:1:tags:I:1:fixed:L:1", 9},
                      column_case{"species:S:1:pos:R:3:f:R:12", true, ":f:R:12", 15},
                      // Columns that do not start with the element and x y z,
                      // or are no triplets.
                      column_case{"pos:R:3:species:S:1", false, "", 0},
                      column_case{"Z:I:1:pos:R:3", false, "", 0}, column_case{"species:S:1:pos:R:2", false, "", 0},
                      column_case{"species:S:1:pos:R:3x", false, "", 0},
                      column_case{"species:S:1:pos:R:3:", false, "", 0},
                      column_case{"species:S:1:pos:R:3:forces:R", false, "", 0},
                      column_case{"species:S:1:pos:R:3:forces:R:3:", false, "", 0},
                      column_case{"species:S:1:pos:R:3:forces:X:3", false, "", 0},
                      column_case{"species:S:1:pos:R:3:forces:R:0", false, "", 0},
                      column_case{"species:S:1:pos:R:3:forces:R:-3", false, "", 0},
                      column_case{"species:S:1:pos:R:3::R:3", false, "", 0}, column_case{"", false, "", 0}));

// 18446744073709551619 is 4 past the largest uint64, so wrapping would turn it into 3 and the
// total into 3 + 3 + 1 = 7; the bound 2^32 shows that the count stays huge instead.
TEST(extxyz_comment, a_count_past_any_line_does_not_wrap_round)
{
    const column_list columns = read_column_list("species:S:1:pos:R:3:a:R:18446744073709551619:b:R:1");
    ASSERT_EQ(columns.what, column_list::kind::usable);
    EXPECT_GT(columns.values, std::uint64_t{1} << 32);
}

// The name must match a whole name field of the remainder, not a prefix (atom_names) and not a
// type letter (R); an empty remainder names nothing.
TEST(extxyz_comment, finds_a_column_by_its_name)
{
    EXPECT_TRUE(names_column(":forces:R:3:atom_name:S:1", "atom_name"));
    EXPECT_TRUE(names_column(":atom_name:S:1", "atom_name"));
    EXPECT_FALSE(names_column(":atom_names:S:1", "atom_name"));
    EXPECT_FALSE(names_column(":forces:R:3", "R"));
    EXPECT_FALSE(names_column("", "atom_name"));
}

}  // namespace
}  // namespace xyzlabel
