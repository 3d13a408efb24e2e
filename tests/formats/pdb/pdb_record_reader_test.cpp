#include "formats/pdb/pdb_record_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace xyzlabel {
namespace {

using namespace std::string_literals;

// The fields of a line read as a record (and its element columns, where it
// was read by its columns), or none.
struct scanned {
    bool record = false;  // four fields stored
    std::string atom_name, residue_name, chain_id, residue_seq;
    std::string element = {};
    friend bool operator==(const scanned&, const scanned&) = default;
};

std::ostream& operator<<(std::ostream& os, const scanned& s)
{
    if (!s.record)
        return os << "(not a record)";
    return os << '[' << s.atom_name << "][" << s.residue_name << "][" << s.chain_id << "]["
              << s.residue_seq << "] element [" << s.element << ']';
}

scanned scan(const std::string& line)
{
    atom_fields fields;
    scanned result;
    result.record = parse_pdb_atom_line(line, fields) == pdb_record_fields;
    if (result.record)
        result = {true, std::string(fields.atom_name), std::string(fields.residue_name),
                  std::string(fields.chain_id), std::string(fields.residue_seq)};
    return result;
}

// What the C library makes of the line with the scanning rule the program
// follows; only a count of 4 is a record.
scanned scan_with_sscanf(const std::string& line)
{
    char atom[100], residue[100], chain[100], seq[100];
    scanned result;
    result.record =
        std::sscanf(line.c_str(), "%*s %*d %99s %99s %99s %99s", atom, residue, chain, seq) == 4;
    if (result.record)
        result = {true, atom, residue, chain, seq};
    return result;
}

const scanned malformed{};

struct scan_case {
    const char* what;
    std::string line;
    scanned expected;
};

std::ostream& operator<<(std::ostream& os, const scan_case& c) { return os << c.what; }

const std::vector<scan_case> scan_cases = {
    {"fixed-column ATOM record",
     "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N\n",
     {true, "N", "MET", "A", "1"}},
    {"HETATM record", "HETATM  402  O   HOH B 207      -3.1   4.2   0.5\n",
     {true, "O", "HOH", "B", "207"}},
    {"tabs and other white space", "ATOM\t7\v CA\fGLY\r B \t12\n", {true, "CA", "GLY", "B", "12"}},
    {"signed serial", "ATOM -5 CA GLY B 12\n", {true, "CA", "GLY", "B", "12"}},
    {"plus-signed serial", "ATOM +5 CA GLY B 12\n", {true, "CA", "GLY", "B", "12"}},
    {"sign followed by white space", "ATOM - 5 CA GLY B 12\n", malformed},
    {"sign with no digits", "ATOM -x CA GLY B 12\n", malformed},
    {"serial fused with the atom name moves the fields up", "ATOM 12AB CA GLY B 12\n",
     {true, "AB", "CA", "GLY", "B"}},
    {"record name fused with its serial", "HETATM12345  O   HOH A 301      1.0 2.0 3.0\n", malformed},
    {"CRYST1: the fraction becomes the atom name",
     "CRYST1   50.000   60.000   70.000  90.00  90.00  90.00 P 1           1\n",
     {true, ".000", "60.000", "70.000", "90.00"}},
    {"HEADER has no serial", "HEADER    PEPTIDE                                 14-DEC-26   XXXX\n",
     malformed},
    {"REMARK with four words passes", "REMARK   2 RESOLUTION. 1.90 ANGSTROMS. TEST\n",
     {true, "RESOLUTION.", "1.90", "ANGSTROMS.", "TEST"}},
    {"REMARK with three words", "REMARK   2 RESOLUTION. 1.90 ANGSTROMS.\n", malformed},
    {"END record", "END\n", malformed},
    {"TER record", "TER      17      SER A   3\n", malformed},
    {"no chain: the residue number moves into the chain",
     "ATOM      1  N   MET     1      11.104  13.207   2.100\n",
     {true, "N", "MET", "1", "11.104"}},
    {"chain fused with a four-digit residue number", "ATOM   5000  CA  LYS A1234      1.0 2.0 3.0\n",
     {true, "CA", "LYS", "A1234", "1.0"}},
    {"bytes over 0x7F are token bytes", "ATOM 1 C\xc3\xa9 \xff\x80 A 1\n",
     {true, "C\xc3\xa9", "\xff\x80", "A", "1"}},
    {"control bytes are token bytes", "ATOM 1 N\x01 MET \x7f 1\n", {true, "N\x01", "MET", "\x7f", "1"}},
    {"exactly six tokens, no line feed", "ATOM 1 N MET A 1", {true, "N", "MET", "A", "1"}},
    {"five tokens", "ATOM 1 N MET A\n", malformed},
    {"empty line", "\n", malformed},
    {"blank line", " \t \r\n", malformed},
    {"leading white space", "   ATOM 1 N MET A 1\n", {true, "N", "MET", "A", "1"}},
    {"a very long serial", "ATOM " + std::string(500, '7') + " N MET A 1\n", {true, "N", "MET", "A", "1"}},
    {"fields of 99 bytes", "ATOM 1 " + std::string(99, 'a') + " R C " + std::string(99, '9') + "\n",
     {true, std::string(99, 'a'), "R", "C", std::string(99, '9')}},
};

class scan_table : public ::testing::TestWithParam<scan_case> {};

TEST_P(scan_table, matches_the_expected_fields_and_the_c_library)
{
    const scan_case& c = GetParam();
    EXPECT_EQ(scan(c.line), c.expected);
    EXPECT_EQ(scan(c.line), scan_with_sscanf(c.line));
}

INSTANTIATE_TEST_SUITE_P(pdb_lines, scan_table, ::testing::ValuesIn(scan_cases));

TEST(parse_pdb_atom_line, agrees_with_the_c_library_on_random_lines)
{
    // Tokens built from the bytes that matter to the rule: white space of
    // every kind, signs, digits, letters, dots and bytes over 0x7F.
    const std::string alphabet = " \t\n\v\f\r+-0123456789AZaz.\x80\xff\x01";
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    int records = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string line;
        for (int n = length(random); n > 0; --n)
            line += alphabet[pick(random)];
        const scanned ours = scan(line);
        ASSERT_EQ(ours, scan_with_sscanf(line)) << "line: " << ::testing::PrintToString(line);
        records += ours.record;
    }
    // The sample must exercise both verdicts to mean anything.
    EXPECT_GT(records, 1000);
}

TEST(parse_pdb_atom_line, returns_a_negative_count_for_an_empty_or_blank_line)
{
    atom_fields fields;
    for (const std::string& line : {""s, "\n"s, " \t\r\v\f\n"s, "  \0ATOM 1 N MET A 1"s})
        EXPECT_LT(parse_pdb_atom_line(line, fields), 0) << ::testing::PrintToString(line);
}

TEST(parse_pdb_atom_line, counts_the_fields_stored_before_the_line_ran_out)
{
    atom_fields fields;
    EXPECT_EQ(parse_pdb_atom_line("ATOM\n", fields), 0);
    EXPECT_EQ(parse_pdb_atom_line("ATOM 1\n", fields), 0);
    EXPECT_EQ(parse_pdb_atom_line("ATOM 1 N\n", fields), 1);
    EXPECT_EQ(parse_pdb_atom_line("ATOM 1 N MET A\n", fields), 3);
    EXPECT_EQ(fields.chain_id, "A");
}

TEST(parse_pdb_atom_line, a_nul_byte_ends_the_line_for_scanning)
{
    EXPECT_EQ(scan("ATOM 1 N MET A 1\0 junk"s), (scanned{true, "N", "MET", "A", "1"}));
    EXPECT_EQ(scan("ATOM 1 N MET\0 A 1\n"s), malformed);
    EXPECT_EQ(scan("ATOM 1 N MET A\0001\n"s), malformed);
}

TEST(parse_pdb_atom_line, a_stored_token_over_99_bytes_makes_the_line_malformed)
{
    const std::string long_token(100, 'x');
    for (int slot = 0; slot < 4; ++slot) {
        std::string tokens[4] = {"N", "MET", "A", "1"};
        tokens[slot] = long_token;
        const std::string line =
            "ATOM 1 " + tokens[0] + " " + tokens[1] + " " + tokens[2] + " " + tokens[3] + "\n";
        EXPECT_EQ(scan(line), malformed) << "token " << slot + 3;
    }
    // The record name and the serial are never stored, so they may be long.
    EXPECT_EQ(scan(long_token + " 1 N MET A 1\n"), (scanned{true, "N", "MET", "A", "1"}));
}

// The label the record's fields make, "atom.residue.sequence.chain".
std::string label_of(const atom_fields& fields)
{
    std::string label(fields.atom_name);
    for (const std::string_view part : {fields.residue_name, fields.residue_seq, fields.chain_id})
        label.append(".").append(part);
    return label;
}

// What read_pdb_line makes of a line: the label of an atom record, or the
// kind of any other line.
std::string read_as(std::string_view line)
{
    atom_fields fields;
    switch (read_pdb_line(line, fields)) {
    case pdb_line_kind::atom:
        return label_of(fields);
    case pdb_line_kind::passed_over:
        return "(passed over)";
    case pdb_line_kind::end_of_atoms:
        return "(end of atoms)";
    case pdb_line_kind::malformed:
        break;
    }
    return "(malformed)";
}

struct record_case {
    const char* what;
    std::string line;
    std::string expected;  // the label, or the kind of line in parentheses
};

std::ostream& operator<<(std::ostream& os, const record_case& c) { return os << c.what; }

class record_table : public ::testing::TestWithParam<record_case> {};

TEST_P(record_table, gives_the_label_of_the_record_or_the_kind_of_line)
{
    const record_case& c = GetParam();
    EXPECT_EQ(read_as(c.line), c.expected);
}


// Records as real files write them, each read by its columns. Scanning them
// by white space instead gives the labels in the comments.
INSTANTIATE_TEST_SUITE_P(
    fixed_column_records, record_table,
    ::testing::Values(
        record_case{"a chain identifier",  // the row every other row differs from
                    "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N\n",
                    "N.MET.1.A"},
        record_case{"a blank chain",  // N.SER.17.166.4
                    "ATOM      1  N   SER     4      17.166  -7.606  -4.933  1.00 20.00           N\n",
                    "N.SER.4."},
        record_case{"a chain fused with a four-digit residue number",  // O.HOH.-1.500.W1000
                    "HETATM 9876  O   HOH W1000      -1.500   2.250   3.000  1.00 20.00           O\n",
                    "O.HOH.1000.W"},
        record_case{"an alternate location fused with the residue name",  // CA.ATHR.12.A
                    "ATOM      2  CA ATHR A  12       1.000   2.000   3.000  0.50 20.00           C\n",
                    "CA.THR.12.A"},
        record_case{"an insertion code",
                    "ATOM      3  CB  ASN B  52A      1.000   2.000   3.000  1.00 20.00           C\n",
                    "CB.ASN.52A.B"},
        record_case{"a four-letter residue name fused with the chain",  // OH2.TIP3W.1.1.000
                    "ATOM      4  OH2 TIP3W   1       1.000   2.000   3.000  1.00 20.00\n",
                    "OH2.TIP3.1.W"},
        record_case{"a five-digit serial fused with HETATM",  // malformed
                    "HETATM10000  O   HOH A 301       1.000   2.000   3.000  1.00 20.00           O\n",
                    "O.HOH.301.A"},
        record_case{"a hybrid-36 serial and residue number",  // CA.GLY.1.000.AA000
                    "ATOM  A0000  CA  GLY AA000       1.000   2.000   3.000  1.00 20.00           C\n",
                    "CA.GLY.A000.A"},
        record_case{"an atom name starting with a digit",
                    "ATOM      5 1HB  ALA A   1       1.000   2.000   3.000  1.00 20.00           H\n",
                    "1HB.ALA.1.A"},
        record_case{"coordinates filling their columns",
                    "ATOM      6  N   ALA    17    -999.999-100.500 999.999  1.00 20.00           N\n",
                    "N.ALA.17."},
        record_case{"exactly 54 characters and no line feed",
                    "HETATM 9876  O   HOH W1000      -1.500   2.250   3.000", "O.HOH.1000.W"},
        record_case{"exactly 54 characters and a line feed",
                    "HETATM 9876  O   HOH W1000      -1.500   2.250   3.000\n", "O.HOH.1000.W"},
        record_case{"a NUL byte after column 54 is not looked at",
                    "HETATM 9876  O   HOH W1000      -1.500   2.250   3.000\0  1.00\n"s,
                    "O.HOH.1000.W"}));

// Lines that are not fixed-column records are scanned by white space, as
// hand-made files and files with shifted columns need.
INSTANTIATE_TEST_SUITE_P(
    records_read_by_white_space, record_table,
    ::testing::Values(
        record_case{"53 characters: too short for the columns",
                    "HETATM 9876  O   HOH W1000      -1.500   2.250   3.00\n", "O.HOH.W1000."},
        record_case{"a NUL byte before column 54 ends the line",
                    "HETATM 9876  O   HOH W1000      -1.500   2.250 \0 3.000\n"s, "O.HOH.W1000."},
        record_case{"a NUL byte before the atom name", "ATOM   \0  1  N   SER A   4      17.166  -7.606  -4.933\n"s,
                    "(malformed)"},
        record_case{"a coordinate with a blank inside",
                    "ATOM      1  N   SER     4      17 166  -7.606  -4.933  1.00 20.00\n", "N.SER.17.4"},
        record_case{"ATOM in lower case", "atom      1  N   SER     4      17.166  -7.606  -4.933\n",
                    "N.SER.17.166.4"},
        record_case{"columns shifted by one, no chain: the x coordinate is not the residue number",
                    "ATOM      1 HH31 ACE     1     -4.164   0.462   0.807  1.00  0.00\n", "HH31.ACE.1."},
        record_case{"separated by single blanks", "ATOM 1 N MET A 1 1.0 2.0 3.0\n", "N.MET.1.A"},
        record_case{"HETATM without a chain", "HETATM 1 O WAT 1 2.573 -1.034 -1.721\n", "O.WAT.1."},
        record_case{"blanks before ATOM, no chain", "  ATOM 1 N MET 7 -1.5 2 3\n", "N.MET.7."},
        record_case{"six tokens only, the sixth with a full stop", "ATOM 1 N MET 1 2.5", "N.MET.1."},
        record_case{"another first token keeps the x coordinate", "ATOMX 1 N MET 1 2.5\n", "N.MET.2.5.1"},
        record_case{"five tokens", "ATOM 1 N MET A\n", "(malformed)"},
        record_case{"white space before a record name that is none", " \tBOGUS 1 N MET A 1\n", "N.MET.1.A"}));

// Blank lines, wherever they stand, are passed over as records that are not
// atoms are: a file's last line among them.
INSTANTIATE_TEST_SUITE_P(
    blank_lines, record_table,
    ::testing::Values(record_case{"an empty line", "\n", "(passed over)"},
                      record_case{"an empty line without a line feed", "", "(passed over)"},
                      record_case{"blanks", "   \n", "(passed over)"},
                      record_case{"blanks without a line feed", "   ", "(passed over)"},
                      record_case{"tabs, a form feed and a lone CR", "\t \f\r\n", "(passed over)"},
                      record_case{"a line of 80 blanks", std::string(80, ' ') + "\n", "(passed over)"},
                      record_case{"a NUL byte is not white space", " \0\n"s, "(malformed)"}));

// Records whose serial runs past column 11: every later column moves right
// by the serial's extra digits.
INSTANTIATE_TEST_SUITE_P(
    shifted_column_records, record_table,
    ::testing::Values(
        record_case{"a six-digit serial, the chain fused with the residue number",  // OH2.TIP.X15533.
                    "ATOM  100000  OH2 TIP X15533      7.196  -1.250  10.000  1.00  0.00           O\n",
                    "OH2.TIP.15533.X"},
        record_case{"a seven-digit HETATM serial, a blank chain",
                    "HETATM1000000  O   HOH  1234      -0.500 999.999-100.250  1.00  0.00\n", "O.HOH.1234."},
        record_case{"a six-digit serial that keeps the columns",  // columns 13-16 are the name
                    "ATOM  100000OH2  TIP X1553       7.196  -1.250  10.000  1.00  0.00           O\n",
                    "OH2.TIP.1553.X"},
        record_case{"shifted columns whose coordinates fail the test are read as tokens",
                    "ATOM  100000  OH2 TIP X15533      7.19   -1.250  10.000  1.00  0.00           O\n",
                    "OH2.TIP.X15533."},
        record_case{"a shifted record one character short is read as tokens",
                    "ATOM  100000  OH2 TIP X 1553      7.196  -1.250  10.00\n", "OH2.TIP.1553.X"},
        record_case{"a NUL byte before the shifted coordinates",
                    "ATOM  100000  OH2 TIP X15533\0     7.196  -1.250  10.000\n"s, "(malformed)"},
        record_case{"a five-digit serial is not shifted", 
                    "ATOM  99999  OH2 TIP X1553       7.196  -1.250  10.000  1.00  0.00           O\n",
                    "OH2.TIP.1553.X"}));

// Where the coordinate columns start, the element columns a shifted record
// gives, and its segment identifier.
TEST(read_pdb_line, tells_where_the_coordinates_start)
{
    struct offset_case {
        const char* what;
        std::string line;
        std::size_t coordinates_at;
        std::string element;
        std::string segment;
    };
    constexpr std::size_t none = atom_fields::no_coordinate_columns;
    const offset_case cases[] = {
        {"a fixed-column record",
         "ATOM      1  N   MET     1      11.104  13.207   2.100  1.00 20.00      PROA N\n", 30, "N", "PROA"},
        {"a six-digit serial",
         "ATOM  100000  N   MET     1      11.104  13.207   2.100  1.00 20.00       PRB N\n", 31, "N", "PRB"},
        {"a seven-digit serial",
         "HETATM1000000 CL   CL      1      11.104  13.207   2.100  1.00 20.00      I1  CL\n", 32, "CL", "I1"},
        {"a record that ends at its coordinates",
         "ATOM      1  N   MET     1      11.104  13.207   2.100\n", 30, "", ""},
        {"a record that ends within its segment columns",
         "ATOM      1  N   MET     1      11.104  13.207   2.100  1.00 20.00      PR\n", 30, "", "PR"},
        {"a record read as tokens", "ATOM 1 N MET 1 11.104 13.207 2.100 1.00 20.00 PROA N\n", none, "", ""},
        {"coordinates without a leading zero",
         "ATOM      1  N   MET     1      11.104   -.207    .100  1.00 20.00      PROA N\n", 30, "N", "PROA"},
        {"coordinates without a leading zero and a six-digit serial",
         "ATOM  100000  N   MET     1      11.104   -.207    .100  1.00 20.00       PRB N\n", 31, "N", "PRB"},
    };
    for (const offset_case& c : cases) {
        atom_fields fields;
        ASSERT_EQ(read_pdb_line(c.line, fields), pdb_line_kind::atom) << c.what;
        EXPECT_EQ(fields.coordinates_at, c.coordinates_at) << c.what;
        if (c.coordinates_at != none) {
            EXPECT_EQ(c.line.substr(c.coordinates_at, 8), "  11.104") << c.what;
        }
        EXPECT_EQ(fields.element, c.element) << c.what;
        const std::string_view segment = segment_identifier(c.line, fields);
        EXPECT_EQ(segment, c.segment) << c.what;
        EXPECT_TRUE(segment.data() >= c.line.data() && segment.data() <= c.line.data() + c.line.size()) << c.what;
    }
}

// The serial, the alternate location and the insertion code, which only a
// label of those fields asks for: of every kind of atom record, each a view
// into the line.
TEST(read_pdb_line, gives_the_serial_alternate_location_and_insertion_code)
{
    struct column_case {
        const char* what;
        std::string line;
        std::string serial;
        std::string altloc;
        std::string icode;
    };
    const column_case cases[] = {
        {"a fixed-column record", "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N\n",
         "1", "", ""},
        {"an alternate location and an insertion code",
         "ATOM    203  CB AASN B  52A      1.000   2.000   3.000  0.50 20.00           C\n", "203", "A", "A"},
        {"a five-digit serial next to HETATM", "HETATM10000  O   HOH A 301       1.000   2.000   3.000\n", "10000",
         "", ""},
        {"a hybrid-36 serial and residue number", "ATOM  A0000  CA  GLY AA000       1.000   2.000   3.000\n",
         "A0000", "", ""},
        // Columns 7-12: the sixth digit stands where a blank stands in
        // other records, and the columns after it are not moved.
        {"a six-digit serial that keeps the columns", "ATOM  123456 N  BMET A   1B     11.104  13.207   2.100\n",
         "123456", "B", "B"},
        {"a six-digit serial: every later column moved",
         "ATOM  100000  OH2BTIP X1553C      7.196  13.207   2.100  1.00 20.00       PRB O\n", "100000", "B", "C"},
        {"a seven-digit serial: moved by two",
         "HETATM1000000 CL  CCL      1D     11.104  13.207   2.100  1.00 20.00      I1  CL\n", "1000000", "C",
         "D"},
        {"a coordinate without a leading zero", "ATOM      2  CA ALYS I  26        .800   2.000   3.000\n", "2", "A",
         ""},
        {"read as tokens", "ATOM 7 N MET A 1 11.104 13.207 2.100\n", "7", "", ""},
        {"read as tokens, blanks and tabs before", " \tHETATM\t42 N MET A 1\n", "42", "", ""},
        {"read as tokens, a signed serial", "ATOM -5 N MET A 1\n", "-5", "", ""},
        {"read as tokens, a serial that runs into the atom name", "ATOM 12ABC MET A 1\n", "12", "", ""},
        {"read as tokens without a chain", "ATOM 9 N MET 7 -1.500 2.000 3.000\n", "9", "", ""},
        // Columns 17 and 27 of a line read as tokens are no fields of it.
        {"read as tokens, letters in columns 17 and 27", "ATOM 1 N MET A 1 xxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n", "1",
         "", ""},
    };
    for (const column_case& c : cases) {
        SCOPED_TRACE(c.what);
        atom_fields fields;
        ASSERT_EQ(read_pdb_line(c.line, fields), pdb_line_kind::atom);
        const std::string_view line = c.line;
        for (const auto& [field, expected] : {std::pair{serial_number(line, fields), c.serial},
                                              std::pair{alternate_location(line, fields), c.altloc},
                                              std::pair{insertion_code(line, fields), c.icode}}) {
            EXPECT_EQ(field, expected);
            EXPECT_TRUE(field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size());
        }
    }
}

template <typename Read>
scanned read_columns(Read read, const std::string& line)
{
    atom_fields fields;
    if (!read(line, fields))
        return {};
    return {true, std::string(fields.atom_name), std::string(fields.residue_name),
            std::string(fields.chain_id), std::string(fields.residue_seq), std::string(fields.element)};
}

// The fixed-column test is made from bit masks where the processor allows
// and byte by byte elsewhere; both must take and read the same lines. Lines
// made from a record by changing a few of its bytes to those that matter to
// the test (blanks, signs, full stops, digits, letters, NUL, line feed), and
// by cutting it, reach every branch of both.
TEST(read_pdb_line, both_ways_of_reading_columns_agree_on_changed_records)
{
    const std::string record =
        "HETATM 9876  O   HOH W1000      -1.500   2.250   3.000  1.00 20.00           O\n";
    const std::string alphabet = "  --..0123456789AZ\0\n\t"s;
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> position(0, record.size() - 1);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    int records = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string line = record;
        for (int changes = static_cast<int>(random() % 4); changes > 0; --changes)
            line[position(random)] = alphabet[pick(random)];
        if (random() % 8 == 0)
            line.resize(50 + random() % 8);
        const scanned fast = read_columns(detail::read_fixed_columns, line);
        ASSERT_EQ(fast, read_columns(detail::read_fixed_columns_bytewise, line))
            << ::testing::PrintToString(line);
        records += fast.record;
    }
    // Both verdicts must be common for the comparison to mean anything.
    EXPECT_GT(records, 20000);
    EXPECT_LT(records, 180000);
}

TEST(read_pdb_line, both_ways_of_reading_columns_agree_on_every_coordinate_form)
{
    // The four columns before the full stop: blanks, then an optional minus,
    // then at least one digit.
    const std::pair<std::string, bool> whole_parts[] = {
        {"   0", true},  {"  12", true},  {" 123", true},  {"1234", true},  {"  -1", true},
        {" -12", true},  {"-123", true},  {"   -", false}, {"  - ", false}, {" - 1", false},
        {"-  1", false}, {"1  2", false}, {" 1 2", false}, {"--12", false}, {"1-23", false},
        {"    ", false}, {"  1-", false}, {" 1-1", false}, {"  +1", false}, {" 1.2", false}};
    for (const auto& [whole, valid] : whole_parts) {
        for (int coordinate = 0; coordinate < 3; ++coordinate) {
            std::string line =
                "ATOM      1  N   SER     4      17.166  -7.606  -4.933  1.00 20.00           N\n";
            line.replace(30 + 8 * coordinate, 4, whole);
            const scanned fast = read_columns(detail::read_fixed_columns, line);
            EXPECT_EQ(fast.record, valid) << ::testing::PrintToString(line);
            EXPECT_EQ(fast, read_columns(detail::read_fixed_columns_bytewise, line))
                << ::testing::PrintToString(line);
        }
    }
}

// Coordinates in other decimal forms than "%8.3f" writes, as BALL and elNemo
// write them without a leading zero: the record is read by its columns all
// the same, where the tokens would give the labels in the comments.
INSTANTIATE_TEST_SUITE_P(
    decimal_column_records, record_table,
    ::testing::Values(
        record_case{"an alternate location, coordinates without a leading zero",  // CA.ALYS.26.I
                    "ATOM      2  CA ALYS I  26        .800   -.020  12.500  0.50 20.00           C\n",
                    "CA.LYS.26.I"},
        record_case{"a four-digit residue number next to its chain, no leading zero",  // O.HOH.W1000.
                    "HETATM 9876  O   HOH W1000       -.500   2.250    .000  1.00 20.00           O\n",
                    "O.HOH.1000.W"},
        record_case{"two decimals, right-aligned",  // CA.ALYS.26.I
                    "ATOM      2  CA ALYS I  26       17.16   -7.60   -4.93  0.50 20.00\n", "CA.LYS.26.I"},
        record_case{"two decimals ending before the columns do: read as tokens",
                    "ATOM      2  CA ALYS I  26      17.16   -7.60   -4.93   0.50 20.00\n", "CA.ALYS.26.I"},
        record_case{"a blank chain, one decimal",  // N.SER.17.2.4
                    "ATOM      1  N   SER     4        17.2    -7.6    -4.9  1.00 20.00           N\n",
                    "N.SER.4."},
        record_case{"five decimals and a plus sign",  // N.SER.17.16600.4
                    "ATOM      1  N   SER     4    17.16600+7.60600-4.93300  1.00 20.00           N\n",
                    "N.SER.4."},
        record_case{"a full stop and no decimals",  // N.SER.17..4
                    "ATOM      1  N   SER     4         17.     -7.     -4.  1.00 20.00           N\n",
                    "N.SER.4."},
        record_case{"a six-digit serial, no leading zero",  // OH2.TIP.X15533.
                    "ATOM  100000  OH2 TIP X15533       .196   -.250  10.000  1.00  0.00           O\n",
                    "OH2.TIP.15533.X"},
        // Read unmoved, the columns of this record would hold numbers too
        // ("    7.19", "61234.56", "72345.67"): a serial of six digits moves
        // them, and only "%8.3f" numbers are read where it does not.
        record_case{"a six-digit serial and coordinates filling their columns",
                    "ATOM  100000  OH2 TIP X15533      7.1961234.5672345.678  1.00  0.00           O\n",
                    "OH2.TIP.15533.X"},
        record_case{"a coordinate left-aligned in its columns is read as tokens",
                    "ATOM      2  CA ALYS I  26      17.166  -7.606  -4.9     0.50 20.00           C\n",
                    "CA.ALYS.26.I"},
        record_case{"a coordinate without a full stop is read as tokens",
                    "ATOM      2  CA ALYS I  26      17.166  -7.606      -5  0.50 20.00           C\n",
                    "CA.ALYS.26.I"},
        record_case{"a full stop alone is read as tokens",
                    "ATOM      1  N   SER A   4      17.166  -7.606       .  1.00 20.00           N\n",
                    "N.SER.4.A"},
        record_case{"an exponent is read as tokens",
                    "ATOM      1  N   SER A   4      17.166  -7.606  1.5e-3  1.00 20.00           N\n",
                    "N.SER.4.A"}));

// The forms of decimal number that a coordinate's eight columns may hold,
// each in the place of x, y and z: read by its columns or not, as the whole
// rule read byte by byte says.
TEST(read_pdb_line, reads_the_columns_of_every_decimal_number_form)
{
    const std::pair<std::string, bool> forms[] = {
        {"  17.166", true},  {"    .800", true},  {"   -.020", true},  {"  +1.500", true},  {"12.34567", true},
        {"     12.", true},  {"-1234.56", true},  {".1234567", true},  {"    -0.5", true},  {"  -0.000", true},
        {"       .", false}, {"      -.", false}, {"    1.5 ", false},  {"1.5     ", false}, {"  1 .50 ", false},
        {"  1. 50 ", false}, {" --1.500", false}, {" -+1.500", false}, {"  1.5.0 ", false}, {"  1.5e+3", false},
        {"     500", false}, {"        ", false}, {"  - 1.50", false}, {" 1-1.500", false}, {"\t  1.500", false}};
    for (const auto& [form, valid] : forms) {
        for (int coordinate = 0; coordinate < 3; ++coordinate) {
            std::string line =
                "ATOM      1  N   SER     4      17.166  -7.606  -4.933  1.00 20.00           N\n";
            line.replace(30 + 8 * coordinate, 8, form.substr(0, 8));
            atom_fields fields;
            const bool columns = read_pdb_line(line, fields) == pdb_line_kind::atom &&
                                 fields.coordinates_at != atom_fields::no_coordinate_columns;
            EXPECT_EQ(columns, valid) << ::testing::PrintToString(line);
            EXPECT_EQ(read_columns(detail::read_columns_bytewise, line).record, valid)
                << ::testing::PrintToString(line);
        }
    }
}

// read_pdb_line reads the columns of a record in two steps, the common
// "%8.3f" record from the byte masks and any other from the out-of-line
// reading of decimal numbers; together they must take and read the lines
// that the whole rule read byte by byte takes. Records of each kind changed
// in a few bytes, and cut, reach every branch of both.
TEST(read_pdb_line, both_steps_of_reading_columns_give_the_whole_rule)
{
    const std::string records[] = {
        "HETATM 9876  O   HOH W1000      -1.500   2.250   3.000  1.00 20.00           O\n",
        "ATOM      2  CA ALYS I  26        .800   -.020  12.5    0.50 20.00           C\n",
        "ATOM  100000  OH2 TIP X15533       .196   -.250  10.000  1.00  0.00           O\n",
        "HETATM1000000 O   HOH X1553  1234.5671234.567   -.0001  1.00  0.00           O\n"};
    const std::string alphabet = "  --+..0123456789AZ\0\n\t"s;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    int records_read = 0;
    int decimal_records = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string line = records[random() % std::size(records)];
        std::uniform_int_distribution<std::size_t> position(0, line.size() - 1);
        for (int changes = static_cast<int>(random() % 4); changes > 0; --changes)
            line[position(random)] = alphabet[pick(random)];
        if (random() % 8 == 0)
            line.resize(50 + random() % 8);
        const auto both_steps = [](std::string_view text, atom_fields& fields) {
            return detail::read_fixed_columns(text, fields) || detail::read_decimal_columns(text, fields);
        };
        const scanned read = read_columns(both_steps, line);
        ASSERT_EQ(read, read_columns(detail::read_columns_bytewise, line)) << ::testing::PrintToString(line);
        atom_fields fields, reference;
        if (both_steps(line, fields)) {
            ASSERT_TRUE(detail::read_columns_bytewise(line, reference));
            ASSERT_EQ(fields.coordinates_at, reference.coordinates_at) << ::testing::PrintToString(line);
            decimal_records += !detail::read_fixed_columns(line, fields);
        }
        records_read += read.record;
    }
    // Both verdicts, and both steps, must be common for the comparison to
    // mean anything.
    EXPECT_GT(records_read, 20000);
    EXPECT_LT(records_read, 180000);
    EXPECT_GT(decimal_records, 20000);
}

// Standard records that are not atoms, by their record name in columns 1-6.
INSTANTIATE_TEST_SUITE_P(
    other_records, record_table,
    ::testing::Values(
        record_case{"END", "END\n", "(end of atoms)"},
        record_case{"END without a line feed", "END", "(end of atoms)"},
        record_case{"END padded with blanks", "END                                      \n", "(end of atoms)"},
        record_case{"ENDMDL", "ENDMDL\n", "(end of atoms)"},
        record_case{"END before a NUL byte", "END\0 1 N MET A 1\n"s, "(end of atoms)"},
        record_case{"TER with its fields", "TER      17      SER A   3\n", "(passed over)"},
        record_case{"TER alone", "TER\n", "(passed over)"},
        record_case{"HEADER", "HEADER    PEPTIDE                                 14-DEC-26   XXXX\n",
                    "(passed over)"},
        record_case{"CRYST1, which scans as an atom by white space",
                    "CRYST1   50.000   60.000   70.000  90.00  90.00  90.00 P 1           1\n",
                    "(passed over)"},
        record_case{"REMARK with a number and four words, which scans as an atom",
                    "REMARK   2 RESOLUTION. 1.90 ANGSTROMS. TEST\n", "(passed over)"},
        record_case{"MODEL", "MODEL        1\n", "(passed over)"},
        record_case{"ANISOU, which scans as an atom",
                    "ANISOU    1  N   MET A   1     2406   1892   1614    198    519   -328       N\n",
                    "(passed over)"},
        record_case{"CONECT", "CONECT    1    2    3\n", "(passed over)"},
        record_case{"MASTER", "MASTER      0    0    0    0    0    0    0    0    2    0    0    0\n",
                    "(passed over)"},
        record_case{"HET, a name shorter than six", "HET    HOH  A 301       1\n", "(passed over)"},
        record_case{"FTNOTE, an older record", "FTNOTE   1 SEE REMARK 5\n", "(passed over)"},
        record_case{"a name that only starts like END", "ENDS\n", "(malformed)"},
        record_case{"USER, as a hydrogen-placement tool writes it",
                    "USER  MOD reduce.3.24.130724 H: found=0, std=0, add=89, rem=0, adj=3\n", "(passed over)"},
        record_case{"a record name after a blank", " HEADER output from qmiff\n", "(passed over)"},
        record_case{"END after blanks and a tab", "  \tEND\n", "(end of atoms)"},
        record_case{"a record name ended by a tab", "TER\t 16\tUNK A\t1\n", "(passed over)"},
        record_case{"a record name ended by a CR", "END\r\n", "(end of atoms)"},
        record_case{"CONECT with a five-digit serial after it", "CONECT12345123461234712348\n", "(passed over)"},
        record_case{"a name that only starts like TER after a blank", " TERM 1 N MET A 1\n", "N.MET.1.A"}));

// What parse_pdb_atom_line and its bytewise rule make of a line: the count
// and the fields stored, which must be the same.
std::string scan_result(int (*scan)(std::string_view, atom_fields&), std::string_view line)
{
    atom_fields fields;
    const int stored = scan(line, fields);
    const std::string_view parts[] = {fields.atom_name, fields.residue_name, fields.chain_id,
                                      fields.residue_seq};
    std::string result = std::to_string(stored);
    for (int i = 0; i < stored; ++i)
        result.append("[").append(parts[i]).append("]");
    return result;
}

// The scan reads the masks of a line's first 32 bytes where they hold six
// tokens: lines around that size, tokens of every length, signs, white space
// and NUL bytes reach each way it leaves a line to the bytewise rule.
TEST(parse_pdb_atom_line, the_masks_give_what_the_bytewise_rule_gives)
{
    for (const scan_case& c : scan_cases)
        EXPECT_EQ(scan_result(parse_pdb_atom_line, c.line),
                  scan_result(detail::parse_pdb_atom_line_bytewise, c.line)) << c.what;
    const std::string alphabet = "    \t\r\n+-0123456789AZ.\0"s;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(24, 48);
    int records = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string line = "ATOM ";
        for (std::size_t n = length(random); line.size() < n;)
            line += alphabet[pick(random)];
        const std::string fast = scan_result(parse_pdb_atom_line, line);
        ASSERT_EQ(fast, scan_result(detail::parse_pdb_atom_line_bytewise, line))
            << ::testing::PrintToString(line);
        records += fast[0] == '4';
    }
    EXPECT_GT(records, 10000);
}

}  // namespace
}  // namespace xyzlabel
