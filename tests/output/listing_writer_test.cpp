#include "formats/pdb/pdb_record_reader.h"
#include "formats/xyz/xyz_line_reader.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "output/listing_writer.h"
#include "pairing/label_format.h"
#include "pairing/merge_loop.h"
#include "program/run_failure.h"
#include "support/native_line_ends.h"
#include "support/padded_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace xyzlabel {
namespace {

using namespace std::string_literals;

std::string label_of(const atom_fields& fields)
{
    atom_label label;
    compose_atom_label(fields, label);
    return std::string(label.view());
}

TEST(compose_atom_label, puts_the_residue_number_before_the_chain)
{
    EXPECT_EQ(label_of({"CA", "GLY", "B", "12"}), "CA.GLY.12.B");
    const std::string longest(max_field_length, 'z');
    EXPECT_EQ(label_of({longest, longest, longest, longest}).size(), atom_label::capacity);
}

struct atom_line_case {
    const char* what;
    std::string label_atom;  // the atom name; the rest of the label is ".R.1.A"
    std::string xyz_line;
    std::string expected;    // empty: the line carries no coordinates
};

std::ostream& operator<<(std::ostream& os, const atom_line_case& c) { return os << c.what; }

std::string written_atom_line(const atom_label& label, const xyz_atom_line& atom)
{
    string_sink sink;
    output_writer out(sink, 64);
    write_atom_line(out, label, atom.coordinates, atom.element_field);
    out.flush();
    return sink.text;
}

class atom_line_table : public ::testing::TestWithParam<atom_line_case> {};

TEST_P(atom_line_table, writes_the_label_field_then_the_coordinates_as_spelled)
{
    const atom_line_case& c = GetParam();
    atom_label label;
    compose_atom_label({c.label_atom, "R", "A", "1"}, label);
    const xyz_atom_line atom = split_xyz_atom_line(c.xyz_line);
    EXPECT_EQ(atom.coordinates, xyz_coordinates(c.xyz_line));
    EXPECT_EQ(has_xyz_coordinates(c.xyz_line), !c.expected.empty());
    EXPECT_EQ(atom.coordinates.empty() ? "" : written_atom_line(label, atom),
              with_native_line_ends(c.expected));
}

// The label field: "N.R.1.A" filled to 19 columns, then a blank.
const std::string field = "N.R.1.A             ";

// The label field of a line whose coordinates start at column `s` before
// column 11: "N.R.1.A" filled to s + 8 columns, then a blank, so that the
// coordinates land at column s + 10.
std::string field_before(std::size_t s)
{
    std::string label = "N.R.1.A";
    label.resize(s + 8, ' ');
    return label + " ";
}

INSTANTIATE_TEST_SUITE_P(
    element_padded_to_ten_columns, atom_line_table,
    ::testing::Values(
        atom_line_case{"short label", "N", "N          1.0 2.0 3.0\n", field + " 1.0 2.0 3.0\n"},
        atom_line_case{"a coordinate starting exactly at column 11", "N", "C         1.0 2.0 3.0\n",
                       field + "1.0 2.0 3.0\n"},
        atom_line_case{"label of 19 bytes", "N123456789012", "C         x\n",
                       "N123456789012.R.1.A x\n"},
        atom_line_case{"label of 20 bytes is written whole", "N12345678901234", "C         x\n",
                       "N12345678901234.R.1.A x\n"},
        atom_line_case{"eleven characters, one token: only the line feed is carried", "N",
                       "C123456789\n", field + "\n"},
        atom_line_case{"eleven blanks and a line feed", "N", "          \n", field + "\n"},
        atom_line_case{"ten characters, one token: no coordinates", "N", "Carbon123\n", ""},
        atom_line_case{"an empty line", "N", "\n", ""},
        atom_line_case{"blanks only, fewer than eleven", "N", "     \n", ""},
        atom_line_case{"last line without a line feed", "N", "C         1 2 3", field + "1 2 3"},
        atom_line_case{"a NUL byte after column 10 is carried like any byte", "N",
                       "C         1\0002\n"s, field + "1\0002\n"s},
        atom_line_case{"an element name wider than ten columns is cut at column 10", "N",
                       "CarbonAtom1 1.0 2.0\n", field + "1 1.0 2.0\n"},
        atom_line_case{"a short line cut at column 10", "N", "Carbon12345\n", field + "5\n"},
        atom_line_case{"a line longer than the writer's buffer", "N",
                       "C         " + std::string(300, '5') + "\n",
                       field + std::string(300, '5') + "\n"}));

// Layouts whose coordinates start before column 11, at column s: the label
// field takes the columns up to s, nine more and a blank, so every byte from
// the coordinates on is kept and lands ten columns right of where it stood,
// as on lines that follow the ten-column field.
INSTANTIATE_TEST_SUITE_P(
    coordinates_before_column_11, atom_line_table,
    ::testing::Values(
        atom_line_case{"%-3s%15.5f: a sign in column 10", "N",
                       "N        -12.34500       3.45600     -78.90100\n",
                       field_before(10) + "-12.34500       3.45600     -78.90100\n"},
        atom_line_case{"%-3s%15.5f: a digit in column 10", "N",
                       "C        123.45600    -103.20000       0.50000\n",
                       field_before(10) + "123.45600    -103.20000       0.50000\n"},
        atom_line_case{"%-3s%15.5f: x under 10 starts at column 11, cut there as before", "N",
                       "N         -2.34500       3.45600      -7.89000\n",
                       field + "-2.34500       3.45600      -7.89000\n"},
        atom_line_case{"%-2s %22.15f", "N",
                       "C      -1.234567890123450     0.000000000000000    12.500000000000000\n",
                       field_before(8) + "-1.234567890123450     0.000000000000000    12.500000000000000\n"},
        atom_line_case{"a second token starting at column 10", "N", "C        1.0 2.0\n",
                       field_before(10) + "1.0 2.0\n"},
        atom_line_case{"hand-written, shorter than eleven", "N", "H 0 0 0\n", field_before(3) + "0 0 0\n"},
        atom_line_case{"ten characters, two tokens", "N", "H 1.0 2.0\n", field_before(3) + "1.0 2.0\n"},
        atom_line_case{"eleven characters, two tokens", "N", "H  1.0 2.0\n", field_before(4) + "1.0 2.0\n"},
        atom_line_case{"tab-separated", "N", "O\t-1.5\t22.25\t-333.125\n",
                       field_before(3) + "-1.5\t22.25\t-333.125\n"},
        atom_line_case{"blanks before the element", "N", "  C  -1.5 2.5 3.5\n",
                       field_before(6) + "-1.5 2.5 3.5\n"},
        atom_line_case{"a lone carriage return is white space", "N", "H\r1.0 2.0\n",
                       field_before(3) + "1.0 2.0\n"},
        atom_line_case{"a NUL byte in the first token is part of it", "N",
                       "C\0 -11.0 2.0 3.0\n"s, field_before(4) + "-11.0 2.0 3.0\n"},
        atom_line_case{"a NUL byte alone is a token", "N", "C \0 -11.0 2.0\n"s,
                       field_before(3) + "\0 -11.0 2.0\n"s},
        atom_line_case{"no line feed at the end of the file", "N", "H 0 0 0", field_before(3) + "0 0 0"},
        atom_line_case{"a label that just fills its field", "N1234", "H 0 0 0\n", "N1234.R.1.A 0 0 0\n"},
        atom_line_case{"a label longer than its field is written whole", "N12345", "H 0 0 0\n",
                       "N12345.R.1.A 0 0 0\n"},
        atom_line_case{"a label over 19 bytes", "N12345678901234", "H -1 -2 -3\n",
                       "N12345678901234.R.1.A -1 -2 -3\n"}));

// The white-space-separated tokens of a text.
std::vector<std::string_view> tokens_of(std::string_view text)
{
    constexpr std::string_view white = " \t\n\v\f\r";
    std::vector<std::string_view> tokens;
    for (std::size_t at = text.find_first_not_of(white); at != std::string_view::npos;) {
        const std::size_t end = std::min(text.find_first_of(white, at), text.size());
        tokens.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(white, end);
    }
    return tokens;
}

// Random lines of element-like tokens, numbers and every kind of white space:
// the element token is the line's first token; where a second token starts
// within the first ten columns, the coordinates start there and are written
// ten columns right of where they stood, and the tokens of the written line
// after its label are exactly the line's tokens after its first; elsewhere
// the line is cut at column 10 as before.
TEST(xyz_coordinates, random_lines_lose_no_token_after_the_element)
{
    std::mt19937 random(20261214);
    const std::string alphabet = "  \t\v\f\rCHNOS-+.0123456789e\0"s;
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    atom_label label;
    compose_atom_label({"CA", "GLY", "B", "12"}, label);
    for (int i = 0; i < 200000; ++i) {
        std::string line;
        for (std::size_t n = length(random); line.size() < n;)
            line += alphabet[pick(random)];
        if (random() % 4 != 0)
            line += '\n';
        const xyz_atom_line atom = split_xyz_atom_line(line);
        const std::string_view coordinates = atom.coordinates;
        const std::vector<std::string_view> tokens = tokens_of(line);
        ASSERT_EQ(atom.element_token, tokens.empty() ? std::string_view() : tokens.front())
            << ::testing::PrintToString(line);
        const bool early_second_token =
            tokens.size() >= 2 && static_cast<std::size_t>(tokens[1].data() - line.data()) < 10;
        if (!early_second_token) {
            ASSERT_EQ(coordinates, line.size() > 10 ? std::string_view(line).substr(10) : "")
                << ::testing::PrintToString(line);
            continue;
        }
        ASSERT_EQ(coordinates.data() + coordinates.size(), line.data() + line.size());
        // The coordinates start with the second token and stand ten columns
        // right of where they stood, after a label that fits its field.
        const auto second_token = static_cast<std::size_t>(tokens[1].data() - line.data());
        ASSERT_EQ(coordinates.data(), tokens[1].data()) << ::testing::PrintToString(line);
        const std::string written = written_atom_line(label, atom);
        if (label.view().size() <= second_token + 9) {
            ASSERT_EQ(written.substr(second_token + 10), with_native_line_ends(std::string(coordinates)))
                << ::testing::PrintToString(line);
        }
        std::vector<std::string_view> written_tokens = tokens_of(written);
        ASSERT_FALSE(written_tokens.empty());
        EXPECT_EQ(written_tokens.front(), label.view());
        written_tokens.erase(written_tokens.begin());
        ASSERT_EQ(written_tokens, std::vector(tokens.begin() + 1, tokens.end()))
            << ::testing::PrintToString(line);
    }
}

// The blocks the writer copies past a field's or the coordinates' end lie
// within what a line reader keeps readable past every line.
static_assert(field_block <= line_reader::readable_past_end &&
              coordinates_block <= line_reader::readable_past_end);

using testing::padded_line;

std::string written_fields_line(std::string_view record, std::string_view coordinates, std::size_t element_field,
                                bool by_label)
{
    atom_fields fields;
    EXPECT_EQ(read_pdb_line(record, fields), pdb_line_kind::atom) << record;
    string_sink sink;
    output_writer out(sink, 4096, line_end::lf);
    if (by_label) {
        atom_label label;
        compose_atom_label(fields, label);
        write_atom_line(out, label, coordinates, element_field);
    } else {
        write_atom_line(out, fields, coordinates, element_field);
    }
    out.flush();
    return sink.text;
}

// The label composed straight into the output from fields that lie in a
// padded line, as the merge writes it, against the label composed apart:
// fields of every length around the 16-byte block, at the line's very end,
// and an empty chain.
TEST(write_atom_line, fields_copied_as_blocks_give_the_composed_label)
{
    const std::string records[] = {
        "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N\n",
        "HETATM 9876  O   HOH W1000      -1.500   2.250   3.000",
        "ATOM 1 N MET A 1",
        "ATOM 1 N MET 7 -1.5 2 3",
        "ATOM 1 " + std::string(15, 'a') + " " + std::string(16, 'b') + " C " + std::string(16, '9'),
        "ATOM 1 " + std::string(17, 'a') + " R C 1\n",
        "ATOM 1 N R C " + std::string(99, '9'),
    };
    // Coordinates of every size around the 64-byte block, that copied as one
    // block among them.
    const std::string coordinate_cases[] = {"\n", "  1.0 2.0 3.0\n", "-1.5", std::string(63, '7') + "\n",
                                            std::string(64, '8'), std::string(64, '9') + "\n"};
    for (const std::string& record : records) {
        const padded_line line(record);
        for (const std::string& coordinates : coordinate_cases) {
            const padded_line xyz(coordinates);
            for (const std::size_t element_field : {2, 10}) {
                const std::string written = written_fields_line(line.view, xyz.view, element_field, false);
                EXPECT_EQ(written, written_fields_line(line.view, xyz.view, element_field, true)) << record;
                EXPECT_EQ(written.find('#'), std::string::npos) << record;
            }
        }
    }
}

// --- Labels of other fields (--label) -----------------------------------------

// The listing of `xyz_text` and `pdb_text` with the label `fields`, the
// element check left out (the records' elements are not the point here),
// read and written in blocks of `block_size` bytes; or the message.
std::string labelled(const std::string& fields, const std::string& xyz_text, const std::string& pdb_text,
                     std::size_t block_size = 4096)
{
    label_format format;
    const std::string message = read_label_format(fields, format);
    if (!message.empty())
        return message;
    string_source xyz_source(xyz_text), pdb_source(pdb_text);
    line_reader xyz(xyz_source, block_size), pdb(pdb_source, block_size);
    string_sink sink;
    output_writer out(sink, block_size, line_end::lf);
    merge_settings settings{"mol.xyz", "mol.pdb"};
    settings.check_elements = false;
    try {
        write_listing(xyz, pdb, out, settings, format);
    } catch (const run_failure& failure) {
        return failure.message();
    }
    out.flush();
    return sink.text;
}

struct label_case {
    const char* what;
    std::string fields;
    std::string record;  // the PDB file: the atom record, maybe after other lines
    std::string label;   // the label written for it
};

std::ostream& operator<<(std::ostream& os, const label_case& c) { return os << c.what; }

class label_table : public ::testing::TestWithParam<label_case> {};

// One atom, its XYZ line's element padded to ten columns: the label filled
// to 19 columns, or written whole when longer, then a blank and the
// coordinates. With small blocks the label goes through the writer's
// ordinary writes, which give the same.
TEST_P(label_table, writes_the_fields_named_with_the_text_between_them)
{
    const label_case& c = GetParam();
    const std::string xyz_text = "1\ntitle\nC         1.0 2.0 3.0\n";
    std::string field = c.label;
    field.resize(std::max(field.size(), label_field_width), ' ');
    const std::string expected = "1\ntitle\n" + field + " 1.0 2.0 3.0\n";
    EXPECT_EQ(labelled(c.fields, xyz_text, c.record), expected);
    EXPECT_EQ(labelled(c.fields, xyz_text, c.record, 8), expected);
}

const std::string plain_record = "ATOM     17  CB  SER A   3      11.104  13.207   2.100  1.00 20.00      PROA C\n";
const std::string rich_record =
    "ATOM    203  CB AASN B  52A     11.104  13.207   2.100  0.50 20.00      PROB C\n";
// Open Babel gives serials past 99,999 six digits, and every later column
// one to the right.
const std::string shifted_record =
    "ATOM  100000  OH2BTIP X1553C      7.196  13.207   2.100  1.00 20.00      WT1 O\n";
const std::string token_record = "ATOM 42 H1 HOH W 7 1.0 2.0 3.0\n";

INSTANTIATE_TEST_SUITE_P(
    fields, label_table,
    ::testing::Values(
        label_case{"the default, named", "name.res.seq.chain", plain_record, "CB.SER.3.A"},
        label_case{"the default in capitals", "NAME.RES.SEQ.CHAIN", plain_record, "CB.SER.3.A"},
        label_case{"name", "name", rich_record, "CB"},
        label_case{"res", "res", rich_record, "ASN"},
        label_case{"seq keeps the insertion code, as the default label does", "seq", rich_record, "52A"},
        label_case{"chain", "chain", rich_record, "B"},
        label_case{"serial", "serial", rich_record, "203"},
        label_case{"index", "index", rich_record, "1"},
        label_case{"element", "element", rich_record, "C"},
        label_case{"icode", "icode", rich_record, "A"},
        label_case{"segment", "segment", rich_record, "PROB"},
        label_case{"altloc", "altloc", rich_record, "A"},
        label_case{"empty fields keep the text around them", "name|altloc|icode|", plain_record, "CB|||"},
        label_case{"text before, between and after, blanks included", "<serial> name-index.", plain_record,
                   "<17> CB-1."},
        label_case{"a field twice", "name/name", plain_record, "CB/CB"},
        // Columns 12 on moved one to the right; the serial is its six digits.
        label_case{"a shifted record", "serial.name.altloc.res.chain.seq.icode.segment.element", shifted_record,
                   "100000.OH2.B.TIP.X.1553C.C.WT1.O"},
        // Tokens give the four fields of the default label and the serial.
        label_case{"a record read as tokens", "serial:name.res.seq.chain:element:icode:segment:altloc",
                   token_record, "42:H1.HOH.7.W::::"},
        // The mark moved every column, the serial's too.
        label_case{"the first record after a byte order mark", "serial/altloc/icode/segment",
                   "\xef\xbb\xbf" + rich_record, "203/A/A/PROB"},
        label_case{"the first record after a byte order mark, read as tokens", "serial.name",
                   "\xef\xbb\xbf ATOM 5 N MET A 1\n", "5.N"},
        label_case{"records before the atom", "serial", "HEADER    PEPTIDE\nREMARK   1\n" + plain_record, "17"},
        // Older entries keep a line number in columns 73-80: " 1" in 77-78
        // is no element.
        label_case{"element columns that name no element", "name:element",
                   "ATOM     17  CB  SER A   3      11.104  13.207   2.100  1.00 20.00      1HPV 186\n", "CB:"},
        label_case{"element columns missing", "name:element",
                   "ATOM     17  CB  SER A   3      11.104  13.207   2.100\n", "CB:"},
        label_case{"a label of 19 bytes fills its field", "name.res.seq.chain.serial......", plain_record,
                   "CB.SER.3.A.17......"},
        label_case{"a longer label is written whole", "name.res.seq.chain.serial.segment", plain_record,
                   "CB.SER.3.A.17.PROA"},
        label_case{"a long label, longer than the blocks", "name.res.seq.chain.serial.segment.element.index",
                   rich_record, "CB.ASN.52A.B.203.PROB.C.1"},
        label_case{"the longest fields, each five times", "name.name.name.name.name.seq.seq.seq.seq.seq",
                   "ATOM 1 " + std::string(99, 'n') + " R C " + std::string(99, '9') + "\n",
                   std::string(99, 'n') + "." + std::string(99, 'n') + "." + std::string(99, 'n') + "." +
                       std::string(99, 'n') + "." + std::string(99, 'n') + "." + std::string(99, '9') + "." +
                       std::string(99, '9') + "." + std::string(99, '9') + "." + std::string(99, '9') + "." +
                       std::string(99, '9')},
        label_case{"--segment-as-chain is not asked: the chain stays blank", "chain|segment",
                   "ATOM      1  N   MET     1      11.104  13.207   2.100  1.00 20.00      PROA N\n", "|PROA"}));

// The atom's number counts the lines written, from 1 in each frame: a line
// that carries no coordinates drops its pair and takes no number.
TEST(custom_label_writer, numbers_the_atoms_of_each_frame_from_1)
{
    const std::string pdb_text = "ATOM 1 H MOL A 1\nATOM 2 H MOL A 1\nATOM 3 O MOL A 1\n";
    const std::string frame_1 = "3\nstep 1\nH         0.0 0.0 0.0\nshort\nO         2.0 0.0 0.0\n";
    const std::string frame_2 = "3\nstep 2\nH         0.1 0.0 0.0\nH         1.1 0.0 0.0\nO         2.1 0.0 0.0\n";
    EXPECT_EQ(labelled("name-index/serial", frame_1 + frame_2, pdb_text),
              "3\nstep 1\n"
              "H-1/1               0.0 0.0 0.0\n"
              "O-2/3               2.0 0.0 0.0\n"
              "3\nstep 2\n"
              "H-1/1               0.1 0.0 0.0\n"
              "H-2/2               1.1 0.0 0.0\n"
              "O-3/3               2.1 0.0 0.0\n");
}

// The label field follows the coordinates where they start before column
// 11, as for the default label, and the merge's messages are the same.
TEST(custom_label_writer, keeps_the_columns_and_the_messages_of_the_default_label)
{
    EXPECT_EQ(labelled("index", "2\nt\nH 0 0 0\nO        -12.5 1 1\n", "ATOM 1 H W A 1\nATOM 2 O W A 1\n"),
              "2\nt\n1" + std::string(11, ' ') + "0 0 0\n2" + std::string(18, ' ') + "-12.5 1 1\n");
    EXPECT_EQ(labelled("serial", "2\nt\nH 0 0 0\nH 1 1 1\n", "ATOM 1 H W A 1\nEND\n"),
              "Error: 'mol.pdb' ends before line 4 of 'mol.xyz'\n");
}

}  // namespace
}  // namespace xyzlabel
