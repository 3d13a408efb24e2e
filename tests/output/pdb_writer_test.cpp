/*
 * Tests the path that writes a PDB entry with new coordinates. format_xyz_coordinates turns the
 * first three tokens of an XYZ atom line into the 24 coordinate columns, and it is checked against
 * a table and against a bytewise reference on random lines. write_pdb_atom_record splices those
 * columns into a record at a given offset. write_pdb_form pairs XYZ frames with PDB atom records
 * through line readers into an output writer. The write_form helper runs the whole form and keeps
 * both the bytes written and any run_failure, so each test checks what was refused and what had
 * already been written.
 */
#include "output/pdb_writer.h"

#include "io/line_reader.h"
#include "io/output_writer.h"
#include "pairing/merge_loop.h"
#include "program/run_failure.h"
#include "support/native_line_ends.h"
#include "support/padded_line.h"
#include "support/pipe_source.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace xyzlabel {
namespace {

// One table row: the text after the element on an XYZ line, the result kind expected, and either
// the 24 written columns or, for not_number and too_wide, the token the formatter names.
struct coordinates_case {
    std::string_view after_element;
    xyz_coordinates_kind kind;
    std::string_view expected;  // the columns, or the token refused
};

// Lets gtest print a failing row by its input text instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const coordinates_case& c) { return os << c.after_element; }

class xyz_coordinates_table : public ::testing::TestWithParam<coordinates_case> {};

TEST_P(xyz_coordinates_table, takes_the_first_three_tokens)
{
    const coordinates_case& c = GetParam();
    // Exactly pdb_coordinates_width bytes with no terminator, so the check below compares all
    // sizeof columns bytes.
    char columns[pdb_coordinates_width];
    const testing::padded_line line{std::string(c.after_element)};
    const xyz_coordinates_result result = format_xyz_coordinates(line.view, columns);
    // ASSERT rather than EXPECT: a wrong kind stops the test before it reads columns that only the
    // written kind fills.
    ASSERT_EQ(result.kind, c.kind);
    if (c.kind == xyz_coordinates_kind::written) {
        EXPECT_EQ(std::string_view(columns, sizeof columns), c.expected);
    } else if (c.kind != xyz_coordinates_kind::too_few) {
        EXPECT_EQ(result.token, c.expected);
    }
}

// Rows pin the rounding to three decimals in eight columns. "-1.2345" becomes "  -1.235",
// "1.5e-03" becomes "   0.002", and "-0.0004" keeps its sign as "  -0.000". "9999.9994" fills all
// eight columns as "9999.999", with no space before it. "12345.678" and "-1000.0" would need nine
// characters, so they are too_wide.
INSTANTIATE_TEST_SUITE_P(
    pdb_writer, xyz_coordinates_table,
    ::testing::Values(
        coordinates_case{"   11.104   13.207    2.100\n", xyz_coordinates_kind::written,
                         "  11.104  13.207   2.100"},
        // Tabs, CR, tokens after the third (charges, forces) not read.
        coordinates_case{"\t-1.2345\t1.5e-03 1.5E+01 0.25 x\r\n", xyz_coordinates_kind::written,
                         "  -1.235   0.002  15.000"},
        coordinates_case{"-0.0004 9999.9994 -999.9994", xyz_coordinates_kind::written,
                         "  -0.0009999.999-999.999"},
        coordinates_case{"   1.0   2.0\n", xyz_coordinates_kind::too_few, ""},
        coordinates_case{"\n", xyz_coordinates_kind::too_few, ""},
        coordinates_case{"", xyz_coordinates_kind::too_few, ""},
        coordinates_case{"1.0 abc 3.0\n", xyz_coordinates_kind::not_number, "abc"},
        // Past the first 64 bytes.
        coordinates_case{std::string_view("                                                            1.0 2.0 "
                                          "3.0 4.0\n"),
                         xyz_coordinates_kind::written, "   1.000   2.000   3.000"},
        coordinates_case{std::string_view("                                                            1.0 2.0\n"),
                         xyz_coordinates_kind::too_few, ""},
        coordinates_case{std::string_view("1.0 2.0 -3.00000000000000000000000000000000000000000000000000000000001"),
                         xyz_coordinates_kind::written, "   1.000   2.000  -3.000"},
        coordinates_case{"1.0 2.0 12345.678\n", xyz_coordinates_kind::too_wide, "12345.678"},
        coordinates_case{"1.0 -1000.0 3.0\n", xyz_coordinates_kind::too_wide, "-1000.0"}));

// The token bounds read from the white-space mask against the bytewise
// rule, on random lines of numbers, words and white space of every kind,
// shorter and longer than the 64 bytes of the mask.
TEST(format_xyz_coordinates, reads_the_tokens_as_the_bytewise_rule_does)
{
    // A fixed seed, so a failing line comes back on every run.
    std::mt19937 random(1215);
    const auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    // Pieces mix every white-space byte, numbers that round near the column limit, a twenty-digit
    // integer and non-numbers, so token bounds, refusals and rounding are all exercised.
    const std::string pieces[] = {" ", "  ", "\t", "\r", "\v", "\f", "1.5", "-12.345678", "0.0005",
                                  "9999.9995", "1e3", "x", "-", "12345678901234567890", "7", "\0"};
    for (int round = 0; round < 100000; ++round) {
        std::string text;
        // From 0 to 39 pieces, so some lines are empty and others run well past 64 bytes.
        const int count = pick(40);
        for (int i = 0; i < count; ++i)
            text += pieces[pick(std::size(pieces))];
        // Half the lines end in a line feed and half end with no line end at all.
        if (pick(2))
            text += "\n";
        const testing::padded_line line(text);
        char fast[pdb_coordinates_width] = {}, bytewise[pdb_coordinates_width] = {};
        const xyz_coordinates_result a = format_xyz_coordinates(line.view, fast);
        const xyz_coordinates_result b = detail::format_xyz_coordinates_bytewise(line.view, bytewise);
        // PrintToString escapes the control bytes of the failing line in the message.
        ASSERT_EQ(a.kind, b.kind) << ::testing::PrintToString(text);
        ASSERT_EQ(a.token, b.token) << ::testing::PrintToString(text);
        // The columns are compared only when both versions wrote them; otherwise only the kind and
        // the refused token must agree.
        if (a.kind == xyz_coordinates_kind::written) {
            ASSERT_EQ(std::string_view(fast, sizeof fast), std::string_view(bytewise, sizeof bytewise))
                << ::testing::PrintToString(text);
        }
    }
}

TEST(pdb_writer, replaces_only_the_coordinate_columns)
{
    // A standard record, whose coordinate columns 31 to 54 start at byte offset 30.
    const std::string record = "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N  \n";
    // A record whose columns are shifted one to the right (a six-digit
    // serial) is written at its own offset.
    const std::string shifted = "ATOM  123456  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N\n";
    // One byte more for the literal's terminator; only the first pdb_coordinates_width bytes are
    // copied into fixed.
    const char columns[pdb_coordinates_width + 1] = "  -1.000   2.500 100.125";
    char fixed[pdb_coordinates_width];
    std::copy(columns, columns + pdb_coordinates_width, fixed);
    // A buffer smaller than the line takes the other path.
    for (const std::size_t buffer : {std::size_t{4096}, std::size_t{16}}) {
        SCOPED_TRACE(buffer);
        string_sink sink;
        output_writer out(sink, buffer, line_end::lf);
        // The third argument is the offset where the columns start: 30 for the standard record, 31
        // for the shifted one.
        write_pdb_atom_record(out, testing::padded_line(record).view, 30, fixed);
        write_pdb_atom_record(out, testing::padded_line(shifted).view, 31, fixed);
        // A record longer than the block copied whole.
        const std::string long_record = record.substr(0, record.size() - 1) + std::string(40, 'x') + "\n";
        write_pdb_atom_record(out, testing::padded_line(long_record).view, 30, fixed);
        out.flush();
        // Only the 24 coordinate bytes change. The trailing blanks, the unpadded end of the
        // shifted record and the long tail all pass through unchanged.
        EXPECT_EQ(sink.text,
                  "ATOM      1  N   MET A   1      -1.000   2.500 100.125  1.00 20.00           N  \n"
                  "ATOM  123456  N   MET A   1      -1.000   2.500 100.125  1.00 20.00           N\n"
                  "ATOM      1  N   MET A   1      -1.000   2.500 100.125  1.00 20.00           N  " +
                      std::string(40, 'x') + "\n");
    }
}

TEST(pdb_writer, model_lines_put_the_serial_in_columns_11_to_14)
{
    // The serial is right-justified to end at column 14: 1 gets eight blanks after MODEL, and 9999
    // gets five.
    EXPECT_EQ(pdb_model_line(1), "MODEL        1\n");
    EXPECT_EQ(pdb_model_line(9999), "MODEL     9999\n");
    // A serial wider than four digits widens the line instead of being cut.
    EXPECT_EQ(pdb_model_line(12345), "MODEL     12345\n");
}

using testing::pipe_source;

// What one run of write_pdb_form left behind: the bytes flushed, the failure's opening text (empty
// if none), and the PDB line the failure shows, if any.
struct form_result {
    std::string output;
    std::string message;
    std::string line;  // the PDB line a message shows
};

// Runs the whole form with a 256-byte output buffer and LF line ends, so multi-line entries cross
// buffer ends. The file names given are the ones the messages quote.
form_result write_form(byte_source& xyz_source, byte_source& pdb_source, bool check_elements = true)
{
    line_reader xyz(xyz_source, 64), pdb(pdb_source, 64);
    string_sink sink;
    output_writer out(sink, 256, line_end::lf);
    form_result result;
    // The failure is caught here, not left to end the test, so the lines written before it can
    // still be flushed and compared.
    try {
        write_pdb_form(xyz, pdb, out, {"opt.xyz", "mol.pdb", check_elements});
    } catch (const run_failure& failure) {
        result.message = std::string(failure.opening());
        // Only some failures carry a line to show; in the refusal table only the unreadable
        // "garbage" record does.
        if (failure.line())
            result.line = std::string(*failure.line());
    }
    // Flushing after a failure too shows the records that were paired before the refusal.
    out.flush();
    result.output = sink.text;
    return result;
}

// string_source gives inputs that, unlike pipe_source, one frame writes without MODEL lines
// (compare the one-frame tests below).
form_result write_form(const std::string& xyz_text, const std::string& pdb_text, bool check_elements = true)
{
    string_source xyz(xyz_text), pdb(pdb_text);
    return write_form(xyz, pdb, check_elements);
}

// Records before the first atom, which are expected once at the top of every output.
const std::string entry_header = "HEADER    PEPTIDE                                 01-JAN-26   XXXX              \n"
                                 "CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1          \n";
// Two ATOM records, a TER that gets no coordinates, and a HETATM that does, so a three-atom frame
// fills the N, C and O records in order.
const std::string entry_atoms = "ATOM      1  N   GLY A   1      -1.680  -0.384   0.000  1.00  0.00           N\n"
                                "ATOM      2  CA  GLY A   1      -0.392   0.280   0.000  1.00  0.00           C\n"
                                "TER       3      GLY A   1                                                      \n"
                                "HETATM    4  O   HOH B   2       5.000   5.000   5.000  1.00  0.00           O\n";
// Records after the atoms, expected once at the end of every output.
const std::string entry_tail = "CONECT    1    2\n"
                               "MASTER        0    0    0    0    0    0    0    6    3    1    1    0\n"
                               "END\n";

// A three-atom XYZ frame: its count line, its title, then N, C and O lines that match the elements
// of entry_atoms in order.
std::string frame(const std::string& title, const std::string& a, const std::string& b, const std::string& c)
{
    return "3\n" + title + "\nN " + a + "\nC " + b + "\nO " + c + "\n";
}

TEST(pdb_writer, one_frame_gives_the_entry_with_its_coordinates_replaced)
{
    // Traced: "-0.0001" gives "-0.000", "1.2345" gives "1.235", "1e1" gives "10.000", and
    // "6.66666" gives "6.667".
    const std::string xyz = frame("opt", "1 2 3", "-0.0001 1.2345 1e1", "4.4444 5.5555 6.66666");
    const form_result result = write_form(xyz, entry_header + entry_atoms + entry_tail);
    EXPECT_EQ(result.message, "");
    // A single frame from a re-readable source gives the entry as it is, with no MODEL or ENDMDL
    // lines added and TER left as it was.
    EXPECT_EQ(result.output,
              entry_header +
                  "ATOM      1  N   GLY A   1       1.000   2.000   3.000  1.00  0.00           N\n"
                  "ATOM      2  CA  GLY A   1      -0.000   1.235  10.000  1.00  0.00           C\n"
                  "TER       3      GLY A   1                                                      \n"
                  "HETATM    4  O   HOH B   2       4.444   5.556   6.667  1.00  0.00           O\n" +
                  entry_tail);
}

TEST(pdb_writer, frames_become_models_with_the_header_and_tail_once)
{
    // The source's own MODEL/ENDMDL records and its second model are left
    // out; blank lines between the frames are passed over.
    const std::string pdb = entry_header + "MODEL        1\n" + entry_atoms + "ENDMDL\nMODEL        2\n" +
                            entry_atoms + "ENDMDL\n" + entry_tail;
    // The blank line between the frames tests that blank lines are passed over.
    const std::string xyz = frame("step 1", "1 1 1", "2 2 2", "3 3 3") + "\n" +
                            frame("step 2", "4 4 4", "5 5 5", "6 6 6");
    const std::string tail_written = "CONECT    1    2\n"
                                     "MASTER        0    0    0    0    0    0    0    6    3    1    1    0\n"
                                     "END\n";
    // One expected model block: the given serial, the four records with the frame's columns at
    // offset 30, and ENDMDL.
    const auto model = [](const std::string& serial, const std::string& a, const std::string& b,
                          const std::string& c) {
        return "MODEL        " + serial + "\n"
               "ATOM      1  N   GLY A   1    " + a + "  1.00  0.00           N\n"
               "ATOM      2  CA  GLY A   1    " + b + "  1.00  0.00           C\n"
               "TER       3      GLY A   1                                                      \n"
               "HETATM    4  O   HOH B   2    " + c + "  1.00  0.00           O\n"
               "ENDMDL\n";
    };
    const form_result result = write_form(xyz, pdb);
    EXPECT_EQ(result.message, "");
    // Header once, one model per frame numbered 1 and 2, then the tail once.
    EXPECT_EQ(result.output, entry_header + model("1", "   1.000   1.000   1.000", "   2.000   2.000   2.000",
                                                  "   3.000   3.000   3.000") +
                                 model("2", "   4.000   4.000   4.000", "   5.000   5.000   5.000",
                                       "   6.000   6.000   6.000") +
                                 tail_written);
}

TEST(pdb_writer, an_xyz_file_that_cannot_be_read_again_is_written_as_models)
{
    // Its frames cannot be counted before they are written: one frame is
    // one model. A last line without a line feed gets one before ENDMDL.
    const std::string pdb = "ATOM      1  N   GLY A   1      -1.680  -0.384   0.000  1.00  0.00           N";
    pipe_source xyz("1\ntitle\nN 1 2 3\n");
    string_source pdb_source(pdb);
    const form_result result = write_form(xyz, pdb_source);
    EXPECT_EQ(result.message, "");
    // Even one frame gets MODEL and ENDMDL here, and the missing line feed is added before ENDMDL.
    EXPECT_EQ(result.output, "MODEL        1\n"
                             "ATOM      1  N   GLY A   1       1.000   2.000   3.000  1.00  0.00           N\n"
                             "ENDMDL\n");
}

TEST(pdb_writer, refuses_what_has_no_columns_to_fill_keeping_the_lines_before)
{
    const std::string header = "REMARK   1 TEST\n";
    const std::string first = "ATOM      1  N   GLY A   1      -1.680  -0.384   0.000  1.00  0.00           N\n";
    const std::string first_written = "ATOM      1  N   GLY A   1       1.000   2.000   3.000  1.00  0.00           N\n";
    const std::string second = "ATOM      2  CA  GLY A   1      -0.392   0.280   0.000  1.00  0.00           C\n";
    // For each refused input: the XYZ and PDB texts, the output already flushed, the opening of
    // the message, and the PDB line it shows.
    struct refusal {
        std::string xyz, pdb, output, message, line;
    };
    // In every case but the empty XYZ, the header and the first record are already written with 1
    // 2 3. The refusal falls on the second atom, or on the line or the end that follows it.
    const refusal cases[] = {
        {"2\nt\nN 1 2 3\nC 4 5 6\n", header + first + "ATOM 2 CA GLY A 1 -0.392 0.280 0.000\n",
         header + first_written,
         "Error: line 3 of 'mol.pdb' is an atom record without fixed columns, which the pdb format cannot fill\n",
         ""},
        {"2\nt\nN 1 2 3\nC 4 5\n", header + first + second, header + first_written,
         "Error: line 4 of 'opt.xyz' has no three coordinates\n", ""},
        {"2\nt\nN 1 2 3\n\n", header + first + second, header + first_written,
         "Error: line 4 of 'opt.xyz' has no three coordinates\n", ""},
        {"2\nt\nN 1 2 3\nC 4 5 12345.678\n", header + first + second, header + first_written,
         "Error: line 4 of 'opt.xyz' has a coordinate that does not fit a PDB record: '12345.678'\n", ""},
        {"2\nt\nN 1 2 3\nC 4 five 6\n", header + first + second, header + first_written,
         "Error: line 4 of 'opt.xyz' has a coordinate that is not a number: 'five'\n", ""},
        {"2\nt\nN 1 2 3\nO 4 5 6\n", header + first + second, header + first_written,
         "Error: element mismatch: line 4 of 'opt.xyz' has O, line 3 of 'mol.pdb' has C\n"
         "The files do not list the same atoms in the same order; --no-element-check pairs them anyway.\n",
         ""},
        // END is read, and written, before the XYZ line that finds no record.
        {"2\nt\nN 1 2 3\nC 4 5 6\n", header + first + "END\n", header + first_written + "END\n",
         "Error: 'mol.pdb' ends before line 4 of 'opt.xyz'\n", ""},
        {"2\nt\nN 1 2 3\nC 4 5 6\n", header + first + "garbage\n", header + first_written,
         "Error in pdb file, line 3:\n", "garbage\n"},
        {"1\nt\nN 1 2 3\nC 4 5 6\n", header + first + second, header + first_written,
         "Error: line 4 of 'opt.xyz' is neither an atom line nor a count line\n", ""},
        // No record is left with the coordinates it had: a frame short of
        // the records, by its count or by its end, is refused.
        {"1\nt\nN 1 2 3\n", header + first + second + "TER\nEND\n", header + first_written,
         "Error: 'opt.xyz' has 1 atoms, fewer than the 2 atom records of 'mol.pdb'\n"
         "The pdb format gives every atom record of a model new coordinates.\n",
         ""},
        {"2\nt\nN 1 2 3\n", header + first + second, header + first_written,
         "Error: frame 1 of 'opt.xyz' ends after 1 of its 2 atoms\n", ""},
        {"", header + first + second, "", "Error: 'opt.xyz' has no atoms, so there are no coordinates to write\n",
         ""},
    };
    // The trace carries the expected message, so a failure names the case it belongs to.
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.message);
        const form_result result = write_form(c.xyz, c.pdb);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.line, c.line);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(pdb_writer, pairs_elements_unchecked_on_request)
{
    const std::string pdb = "ATOM      1  N   GLY A   1      -1.680  -0.384   0.000  1.00  0.00           N\n"
                            "END\n";
    // With the check off, the O of the XYZ line fills the N record with no mismatch raised.
    const form_result result = write_form("1\nt\nO 1 2 3\n", pdb, false);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, "ATOM      1  N   GLY A   1       1.000   2.000   3.000  1.00  0.00           N\nEND\n");
}

// An entry of several models: frame k takes model k, whose own records
// (here a water that moved between models) carry the frame's coordinates.
TEST(pdb_writer, frame_k_takes_model_k_of_an_entry_of_several_models)
{
    // An ATOM record with its serial, name and residue columns and its element as given; the
    // coordinates always sit at offset 30.
    const auto atom = [](const std::string& serial_name_residue, const std::string& element) {
        return "ATOM  " + serial_name_residue + "      -1.680  -0.384   0.000  1.00  0.00           " + element +
               "\n";
    };
    // The two models differ only in the water's residue number, so the output shows which model's
    // records each frame received.
    const std::string model_1 = atom("    1  N   GLY A   1", "N") + atom("    2  O   HOH B 835", "O");
    const std::string model_2 = atom("    1  N   GLY A   1", "N") + atom("    2  O   HOH B1032", "O");
    const std::string pdb = entry_header + "MODEL        1\n" + model_1 + "ENDMDL\nMODEL        2\n" + model_2 +
                            "ENDMDL\nMODEL        3\n" + model_1 + "ENDMDL\n" + entry_tail;
    const auto xyz_frame = [](const std::string& a, const std::string& b) {
        return "2\nstep\nN " + a + "\nO " + b + "\n";
    };
    // Puts columns in place of bytes 30 to 53, the 24 coordinate bytes, and keeps the rest of the
    // record.
    const auto written = [](const std::string& record, const std::string& columns) {
        return record.substr(0, 30) + columns + record.substr(54);
    };
    const std::string one = "   1.000   1.000   1.000", two = "   2.000   2.000   2.000";
    // Expected block for one model: its first record gets "one", its second gets "two", wrapped in
    // MODEL and ENDMDL.
    const auto model = [&](const std::string& serial, const std::string& records) {
        const std::string first = records.substr(0, records.find('\n') + 1);
        const std::string second = records.substr(first.size());
        return "MODEL        " + serial + "\n" + written(first, one) + written(second, two) + "ENDMDL\n";
    };

    // Two frames: models 1 and 2, the third left out.
    form_result result = write_form(xyz_frame("1 1 1", "2 2 2") + xyz_frame("1 1 1", "2 2 2"), pdb);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, entry_header + model("1", model_1) + model("2", model_2) + entry_tail);

    // One frame: the file as it is with model 1's coordinates, the models
    // no frame gives coordinates left out.
    result = write_form(xyz_frame("1 1 1", "2 2 2"), pdb);
    EXPECT_EQ(result.message, "");
    const std::size_t second = model_1.find('\n') + 1;
    // Unlike the single-model entry above, model 1 keeps its MODEL and ENDMDL lines, and the tail
    // follows right after them.
    EXPECT_EQ(result.output, entry_header + "MODEL        1\n" + written(model_1.substr(0, second), one) +
                                 written(model_1.substr(second), two) + "ENDMDL\n" + entry_tail);

    // A frame past the last model is refused before its MODEL line.
    const std::string frame = xyz_frame("1 1 1", "2 2 2");
    result = write_form(frame + frame + frame + frame, pdb);
    // With three models in the entry, frame 4 has none to take.
    EXPECT_EQ(result.message, "Error: frame 4 of 'opt.xyz' has no model in 'mol.pdb', which has 3 models\n");
    // Models 1 to 3 are written in full, but no fourth MODEL line and no tail.
    EXPECT_EQ(result.output, entry_header + model("1", model_1) + model("2", model_2) + model("3", model_1));

    // A frame short of its model's records, by its count, is refused
    // before its MODEL line too.
    result = write_form(frame + "1\nstep\nN 1 1 1\n", pdb);
    EXPECT_EQ(result.message, "Error: 'opt.xyz' (frame 2) has 1 atoms, fewer than the 2 atom records of 'mol.pdb' "
                              "(model 2)\nThe pdb format gives every atom record of a model new coordinates.\n");
    // Frame 2 has one atom against model 2's two records, so only model 1 is written before the
    // refusal.
    EXPECT_EQ(result.output, entry_header + model("1", model_1));
}

}  // namespace
}  // namespace xyzlabel
