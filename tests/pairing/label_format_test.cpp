/*
 * Checks read_label_format, which turns a FIELDS string into a label_format: a list of pieces,
 * each the text before a field and that field's label_part, plus the text after the last field. It
 * returns an empty string on success, and on refusal an error message that ends in a hint to try
 * --help. The table test checks both results for each form. The second test checks is_default
 * against spellings of the default and against near misses.
 */
#include "pairing/label_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace xyzlabel {
namespace {

using part = label_part;
using piece = label_format::piece;

// One row of the table: the FIELDS to read, and either the pieces and trailing text expected or,
// when pieces is empty, the refusal message.
struct format_case {
    const char* what;
    std::string fields;
    std::vector<piece> pieces;  // empty: refused with `message`
    std::string text_after;
    std::string message;
};

// Prints only the description, so gtest names a failing row by it.
std::ostream& operator<<(std::ostream& os, const format_case& c) { return os << c.what; }

class label_format_table : public ::testing::TestWithParam<format_case> {};

TEST_P(label_format_table, reads_field_names_and_the_text_between_them)
{
    const format_case& c = GetParam();
    label_format format;
    // A refused FIELDS leaves the format as it was: the default.
    const std::string message = read_label_format(c.fields, format);
    EXPECT_EQ(message, c.message);
    // On refusal the pieces must equal a fresh label_format's, so a failed read may not leave some
    // of its fields behind.
    EXPECT_EQ(format.pieces(), c.pieces.empty() ? label_format().pieces() : c.pieces);
    // A fresh format has no text after its last field, so a refused read must leave that empty
    // too.
    EXPECT_EQ(format.text_after(), c.pieces.empty() ? "" : c.text_after);
}

// Each refusal message ends with this hint and its line feed.
const std::string try_help = " (try 'xyzlabel --help')\n";

// Traced: "[name_1-index]" gives "[" before name, "_1-" before index and "]" after, while
// "name2res" splits at the digit into name, then "2" before res.
INSTANTIATE_TEST_SUITE_P(
    forms, label_format_table,
    ::testing::Values(
        format_case{"the default", "name.res.seq.chain",
                    {{"", part::name}, {".", part::res}, {".", part::seq}, {".", part::chain}}, "", ""},
        format_case{"every field, each once",
                    "name res seq chain serial index element icode segment altloc",
                    {{"", part::name},
                     {" ", part::res},
                     {" ", part::seq},
                     {" ", part::chain},
                     {" ", part::serial},
                     {" ", part::index},
                     {" ", part::element},
                     {" ", part::icode},
                     {" ", part::segment},
                     {" ", part::altloc}},
                    "",
                    ""},
        format_case{"a field alone", "serial", {{"", part::serial}}, "", ""},
        format_case{"names in any letter case", "Name.INDEX", {{"", part::name}, {".", part::index}}, "", ""},
        // Digits, punctuation, blanks and bytes of UTF-8 are text.
        format_case{"text before, between and after", "[name_1-index]",
                    {{"[", part::name}, {"_1-", part::index}}, "]", ""},
        format_case{"text of several characters, blanks and UTF-8", "name \xc2\xb7 index:: ",
                    {{"", part::name}, {" \xc2\xb7 ", part::index}}, ":: ", ""},
        format_case{"a field named twice", "name.name", {{"", part::name}, {".", part::name}}, "", ""},
        format_case{"a digit ends a name", "name2res", {{"", part::name}, {"2", part::res}}, "", ""},
        // A run of letters is one name: two fields need text between them.
        format_case{"two names run together are one unknown name", "nameindex", {}, "",
                    "Error: unknown label field 'nameindex'" + try_help},
        format_case{"an unknown name, shown as given", "name.Atom.index", {}, "",
                    "Error: unknown label field 'Atom'" + try_help},
        format_case{"the first unknown name is told", "resname.resseq", {}, "",
                    "Error: unknown label field 'resname'" + try_help},
        format_case{"no abbreviation", "nam", {}, "", "Error: unknown label field 'nam'" + try_help},
        format_case{"an empty label names no field", "", {}, "",
                    "Error: the label '' names no field" + try_help},
        format_case{"text alone names no field", "-.1", {}, "",
                    "Error: the label '-.1' names no field" + try_help}));

TEST(label_format, the_default_is_told_in_any_spelling_of_it)
{
    EXPECT_TRUE(label_format().is_default());
    for (const char* fields : {"name.res.seq.chain", "NAME.Res.seQ.chain"}) {
        label_format format;
        // Reading "serial" first makes the format something other than the default, so passing the
        // check after the second read shows that a read replaces the earlier pieces and ignores
        // letter case.
        ASSERT_EQ(read_label_format("serial", format), "");
        ASSERT_EQ(read_label_format(fields, format), "");
        EXPECT_TRUE(format.is_default()) << fields;
    }
    // Each near miss differs from the default in one way: trailing text, field order, a separator,
    // or a missing field.
    for (const char* fields : {"name.res.seq.chain.", "name.res.chain.seq", "name:res.seq.chain", "name.res.seq"}) {
        label_format format;
        ASSERT_EQ(read_label_format(fields, format), "");
        EXPECT_FALSE(format.is_default()) << fields;
    }
}

}  // namespace
}  // namespace xyzlabel
