/*
 * Tests the element checks used to pair XYZ atom lines with PDB atom records. read_pdb_line fills
 * atom_fields from a record. elements_agree decides whether an XYZ token fits those fields,
 * compared_element gives the text a mismatch message names, and element_symbol and element_number
 * map between symbols and atomic numbers. record_with builds fixed-column records, so the cases
 * vary only the atom name and columns 73 to 80. The tables show the element columns used where
 * they name an element, and the atom name standing in otherwise. In the cases shown, tokens that
 * name no element, such as numbers, X, Bq and numbered names, always agree.
 */
#include "formats/pdb/pdb_record_reader.h"
#include "pairing/elements.h"

#include <gtest/gtest.h>

#include <string>

namespace xyzlabel {
namespace {

// A fixed-column record of the atom name `atom` whose columns 73-80 hold
// `last_columns`, the element in 77-78.
std::string record_with(const std::string& atom, const std::string& last_columns)
{
    // Names shorter than four characters start in column 14, four-character names in column 13:
    // "CA" becomes " CA " and "1HH3" stays as it is. An empty name becomes four blanks.
    std::string name = atom.size() < 4 ? " " + atom : atom;
    name.resize(4, ' ');
    // An empty last_columns ends the record at column 72, which the tables call a record with no
    // element columns.
    return "ATOM      1 " + name + " ALA A   1      11.104  13.207   2.100  1.00 20.00      " +
           last_columns + "\n";
}

TEST(elements_agree, compares_the_elements_that_both_lines_name)
{
    // One pairing: a label for failure output, the XYZ element token, the PDB record, and whether
    // the two should agree.
    struct pair_case {
        const char* what;
        std::string xyz_token;
        std::string record;
        bool agree;
    };
    // Contrasts to note: "CA" against a CB record disagrees, because CA names an element that is
    // not this record's. "CD" against CD1 agrees, because it matches the start of the name. "Cl"
    // against C1 disagrees, because only the one-letter C is taken from that name. Line numbers in
    // columns 73 to 80 are read as no element, so the atom name decides.
    const pair_case cases[] = {
        {"the same symbol", "C", record_with("CA", "     C"), true},
        {"a symbol in another letter case", "CL", record_with("CL1", "    Cl"), true},
        {"lower case on both sides", "cl", record_with("CL1", "    cl"), true},
        {"an element written to the right of its columns", "N", record_with("N", "    N "), true},
        {"an atomic number", "6", record_with("CA", "     C"), true},
        {"an atomic number that is not the record's may be a type index", "7", record_with("CA", "     C"), true},
        {"LAMMPS type numbers", "2", record_with("N", "     N"), true},
        {"an atomic number past the last element names none", "119", record_with("CA", "     C"), true},
        {"deuterium is hydrogen", "D", record_with("H", "     H"), true},
        {"tritium is hydrogen", "T", record_with("H", "     H"), true},
        {"deuterium in the record", "H", record_with("D", "     D"), true},
        {"the atom name in the element field", "CA", record_with("CA", "     C"), true},
        {"the atom name in another case", "Hg1", record_with("HG1", "     H"), true},
        {"an atom name that is an element but not this record's", "CA", record_with("CB", "     C"), false},
        {"a two-letter symbol against a one-letter one", "Cl", record_with("C1", "     C"), false},
        {"a one-letter symbol against a two-letter one", "C", record_with("1CL", "    CL"), false},
        {"the start of the atom name", "CD", record_with("CD1", "     C"), true},
        {"the start of the atom name in another case", "Cd", record_with("CD1", "     C"), true},
        {"a one-letter start of the atom name", "C", record_with("CL", "    CL"), true},
        {"more than the atom name", "CD", record_with("C", "     N"), false},
        {"another element", "O", record_with("N", "     N"), false},
        {"X names no element", "X", record_with("N", "     N"), true},
        {"a ghost atom names no element", "Bq", record_with("N", "     N"), true},
        {"a numbered name names no element", "C1", record_with("C1", "     N"), true},
        {"blank element columns: the atom name stands in", "O", record_with("N", "      "), false},
        {"no element columns, another element", "O", "ATOM      1  N   ALA A   1      11.104  13.207   2.100\n", false},
        {"no element columns, the first letter of the name", "C", record_with("CA", ""), true},
        {"no element columns, calcium against an alpha carbon's name", "Ca", record_with("CA", ""), true},
        {"no element columns, leading digits passed over", "H", record_with("1HH3", ""), true},
        {"no element columns, leading digits in lower case", "h", record_with("2HB", ""), true},
        {"no element columns, oxygen against an alpha carbon", "O", record_with("CA", ""), false},
        {"no element columns, a two-letter symbol the name does not start with", "Cl", record_with("C1", ""), false},
        {"no element columns, a number is not compared", "8", record_with("CA", ""), true},
        {"no element columns, a token naming no element", "X", record_with("CA", ""), true},
        {"no element columns, a name of digits alone", "O", record_with("123", ""), true},
        {"no element columns, a name going on with no letter", "O", record_with("1'", ""), true},
        {"no element columns, a blank name", "O", record_with("", ""), true},
        {"an element right-justified, the line ending after it", "O", "ATOM      1  N   ALA A   1      11.104  13.207   2.100  1.00 20.00           N\n", false},
        // Older entries keep the entry code and a line number in columns
        // 73-80: their element columns name no element, and the atom name
        // stands in for them.
        {"a line number in columns 73-80, another element", "O", record_with("N", "1ABC0123"), false},
        {"a line number in columns 73-80, the same element", "N", record_with("N", "1ABC0123"), true},
        {"a line number in columns 73-80, the first letter of the name", "C", record_with("CA", "1HPV 186"), true},
        {"a line number of one digit in column 78", "O", record_with("CA", "1HPV 186"), false},
        {"digits in the element columns", "O", record_with("N", "    12"), false},
        {"other text in the element columns", "O", record_with("N", "    ?*"), false},
        {"other text in the element columns, the same element", "N", record_with("N", "    ?*"), true},
        // Deuterium and tritium are hydrogen, and carry hydrogen's names.
        {"no element columns, deuterium against a hydrogen's name", "D", record_with("HD1", ""), true},
        {"no element columns, tritium against a hydrogen's name", "T", record_with("H", ""), true},
        {"no element columns, deuterium past the name's digits", "d", record_with("1HH3", ""), true},
        {"deuterium against a hydrogen's name and a line number", "D", record_with("HA", "1ABC0123"), true},
        {"no element columns, deuterium against a deuterium's name", "D", record_with("D1", ""), true},
        {"no element columns, deuterium against a carbon's name", "D", record_with("CD1", ""), false},
        {"no element columns, hydrogen against a carbon's name", "H", record_with("CH3", ""), false},
        {"a record read as tokens: its atom name stands in", "O", "ATOM 1 N ALA A 1 1.0 2.0 3.0 1.00 0.00 N\n", false},
        {"a record read as tokens, the same element", "N", "ATOM 1 N ALA A 1 1.0 2.0 3.0 1.00 0.00 N\n", true},
        {"a shifted record gives its element", "O",
         "ATOM  100000  N   ALA A   1      11.104  13.207   2.100  1.00 20.00           N\n", false},
        {"the same element in a shifted record", "N",
         "ATOM  100000  CA  ALA A   1      11.104  13.207   2.100  1.00 20.00           N\n", true},
    };
    for (const pair_case& c : cases) {
        atom_fields fields;
        // The record must first read as an atom, so that elements_agree is only judged on filled
        // fields.
        ASSERT_EQ(read_pdb_line(c.record, fields), pdb_line_kind::atom) << c.what;
        EXPECT_EQ(elements_agree(c.xyz_token, fields), c.agree) << c.what;
    }
}

// The mismatch message names what the token was compared with.
TEST(compared_element, is_the_element_columns_where_they_name_one_else_the_atom_name)
{
    struct compared_case {
        const char* what;
        std::string record;
        std::string compared;
    };
    // Where the element columns hold blanks, a line number or other text, the whole atom name is
    // named, not its first letter. A record read as tokens names its atom name "OG1", even though
    // its last token is O.
    const compared_case cases[] = {
        {"element columns", record_with("CA", "     C"), "C"},
        {"a two-letter element", record_with("CL1", "    Cl"), "Cl"},
        {"deuterium", record_with("D1", "     D"), "D"},
        {"blank element columns", record_with("CA", "      "), "CA"},
        {"no element columns", record_with("CA", ""), "CA"},
        {"a line number in columns 73-80", record_with("CA", "1ABC0123"), "CA"},
        {"other text in the element columns", record_with("CA", "    ?*"), "CA"},
        {"a record read as tokens", "ATOM 1 OG1 THR A 1 1.0 2.0 3.0 1.00 0.00 O\n", "OG1"},
    };
    // Every record must read as an atom before its compared text is checked.
    for (const compared_case& c : cases) {
        atom_fields fields;
        ASSERT_EQ(read_pdb_line(c.record, fields), pdb_line_kind::atom) << c.what;
        EXPECT_EQ(compared_element(fields), c.compared) << c.what;
    }
}

// Every symbol is written as it is spelt, whatever the case it was read
// in; hydrogen's isotopes and no element have symbols of their own.
TEST(element_symbol, spells_each_element_as_its_symbol)
{
    // Atomic numbers 1 to 118 round-trip through their symbols, and each symbol has an upper-case
    // first letter and, if it has a second, a lower-case second.
    for (int number = 1; number <= 118; ++number) {
        const std::string_view symbol = element_symbol(number);
        ASSERT_EQ(element_number(symbol), number) << symbol;
        EXPECT_TRUE(symbol[0] >= 'A' && symbol[0] <= 'Z') << symbol;
        EXPECT_TRUE(symbol.size() == 1 || (symbol[1] >= 'a' && symbol[1] <= 'z')) << symbol;
    }
    // A symbol read as "CL" comes back spelt "Cl".
    EXPECT_EQ(element_symbol(element_number("CL")), "Cl");
    // Deuterium's symbol maps to hydrogen's number, so it is written back as H.
    EXPECT_EQ(element_symbol(element_number("D")), "H");
    // Both 0 and 119, which lie outside 1 to 118, give the no-element symbol X.
    EXPECT_EQ(element_symbol(0), "X");
    EXPECT_EQ(element_symbol(119), "X");
}

}  // namespace
}  // namespace xyzlabel
