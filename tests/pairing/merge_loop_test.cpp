/*
 * Tests write_listing, which pairs each atom line of an XYZ file with the next atom record of a
 * PDB file. It writes the XYZ line with its first field replaced by a label built from the record,
 * by default name, residue, sequence number and chain. Both files come through line_readers over
 * in-memory sources, and the listing goes through an output_writer into a string_sink. merge
 * catches a run_failure and keeps what was written before it. A table of single-frame cases and a
 * table of trajectories run each case at several block sizes, and separate tests cover a source
 * that cannot be read again, where a malformed line is kept, segment identifiers, and mixed line
 * ends.
 */
#include "pairing/merge_loop.h"

#include "output/listing_writer.h"

#include "io/line_reader.h"
#include "io/output_writer.h"
#include "program/run_failure.h"
#include "support/crlf.h"
#include "support/native_line_ends.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

using namespace std::string_literals;
using testing::with_crlf;

// What one merge gave: the listing as written and the run_failure's message, compared whole so
// that a case checks the kept output and the error together.
struct merge_result {
    std::string output;
    std::string message;  // empty when the merge ran to its end
    friend bool operator==(const merge_result&, const merge_result&) = default;
};

// Lets gtest print both parts of a result, quoted, when a comparison fails.
std::ostream& operator<<(std::ostream& os, const merge_result& r)
{
    return os << "output " << ::testing::PrintToString(r.output) << ", message "
              << ::testing::PrintToString(r.message);
}

// The output as written on this platform: its line feeds as the platform's
// line end (the message is the program's own text, translated only when
// shown).
merge_result as_written(merge_result expected)
{
    expected.output = with_native_line_ends(expected.output);
    return expected;
}

// Uses one block size for both readers and the writer, so a small size splits lines, CR LF pairs
// and records across reads on every side.
merge_result merge(const std::string& xyz_text, byte_source& pdb_source, std::size_t block_size)
{
    string_source xyz_source(xyz_text);
    line_reader xyz(xyz_source, block_size), pdb(pdb_source, block_size);
    string_sink sink;
    output_writer out(sink, block_size);
    merge_result result;
    try {
        write_listing(xyz, pdb, out, {"mol.xyz", "mol.pdb"});
    } catch (const run_failure& failure) {
        result.message = failure.message();
    }
    // The flush comes after the catch, so output written before a failure still reaches the sink;
    // a case's expected output is therefore the pairs made before its error.
    out.flush();
    result.output = sink.text;
    return result;
}

// Wraps the PDB text in a string_source, a source the merge can read again from its start, as the
// trajectory cases of one model require.
merge_result merge(const std::string& xyz_text, const std::string& pdb_text, std::size_t block_size)
{
    string_source pdb_source(pdb_text);
    return merge(xyz_text, pdb_source, block_size);
}

const std::string header = "2\nmethionine fragment\n";
// The header of a frame of `atoms` atom lines.
std::string header_of(int atoms) { return std::to_string(atoms) + "\nmethionine fragment\n"; }
// A MET nitrogen in chain A, residue 1, in fixed columns; pdb_ca is the second record of the same
// residue.
const std::string pdb_n = "ATOM      1  N   MET A   1      11.104  13.207   2.100\n";
const std::string pdb_ca = "ATOM      2  CA  MET A   1      12.560  13.207   2.100\n";
// The XYZ lines that pair with pdb_n and pdb_ca; xyz_c says C and still pairs with the CA record.
const std::string xyz_n = "N             11.104   13.207    2.100\n";
const std::string xyz_c = "C             12.560   13.207    2.100\n";
// In the listing the label takes the element's place and the coordinates stand ten columns further
// right: 14 characters come before 11.104 in xyz_n, and 24 come before it here after the 9 of
// "N.MET.1.A".
const std::string out_n = "N.MET.1.A               11.104   13.207    2.100\n";
const std::string out_ca = "CA.MET.1.A              12.560   13.207    2.100\n";

// One merge case: the two inputs and the result expected before line ends are made native.
struct merge_case {
    const char* what;
    std::string xyz;
    std::string pdb;
    merge_result expected;
};

// Names a failing case by its description.
std::ostream& operator<<(std::ostream& os, const merge_case& c) { return os << c.what; }

// A whole entry as the archive gives it: records before the atoms, two
// models with two chains each, and records after them.
const std::string entry =
    "HEADER    PEPTIDE                                 14-DEC-26   XXXX\n"
    "TITLE     TWO CHAINS, TWO MODELS\n"
    "REMARK   2 RESOLUTION. NOT APPLICABLE.\n"
    "CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1\n"
    "MODEL        1\n"
    "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N\n"
    "ATOM      2  CA  MET A   1      12.560  13.207   2.100  1.00 20.00           C\n"
    "TER       3      MET A   1\n"
    "HETATM    4  O   HOH B1000       0.500  -1.250  10.000  1.00 20.00           O\n"
    "TER       5      HOH B1000\n"
    "ENDMDL\n"
    "MODEL        2\n"
    "ATOM      1  N   GLY A   1      21.104  13.207   2.100  1.00 20.00           N\n"
    "ATOM      2  CA  GLY A   1      22.560  13.207   2.100  1.00 20.00           C\n"
    "TER       3      GLY A   1\n"
    "HETATM    4  O   HOH B1000       0.500  -1.250  10.000  1.00 20.00           O\n"
    "ENDMDL\n"
    "CONECT    1    2\n"
    "MASTER        0    0    0    0    0    0    0    0    4    2    2    0\n"
    "END\n";
// Three atoms pair with the first model's two ATOM records and its HETATM water; the records
// before MODEL, the TER records, the second model and the records after it give no label.
const std::string entry_xyz = "3\nfirst model\n" + xyz_n + xyz_c + "O              0.500   -1.250   10.000\n";
// The water's label shows residue HOH, sequence 1000 and chain B, read from the record's columns,
// where 1000 runs straight on from the chain letter.
const std::string entry_listing = "3\nfirst model\n" + out_n + out_ca + "O.HOH.1000.B             0.500   -1.250   10.000\n";

std::string ran_out(int xyz_line_number)
{
    return "Error: 'mol.pdb' ends before line " + std::to_string(xyz_line_number) + " of 'mol.xyz'\n";
}

const std::vector<merge_case> merge_cases = {
    {"one labelled line per pair", header + xyz_n + xyz_c, pdb_n + pdb_ca, {header + out_n + out_ca, ""}},
    {"a whole entry gives its first model", entry_xyz, entry, {entry_listing, ""}},
    {"a whole entry with CR LF line ends", entry_xyz, with_crlf(entry), {entry_listing, ""}},
    {"a final END record ends the atom records", header + xyz_n + xyz_c, pdb_n + pdb_ca + "END\n",
     {header + out_n + out_ca, ""}},
    {"a final END record after an XYZ file without a final line feed",
     header + xyz_n + xyz_c.substr(0, xyz_c.size() - 1), pdb_n + pdb_ca + "END\n",
     {header + out_n + out_ca.substr(0, out_ca.size() - 1), ""}},
    {"a line past the last pair is read and checked when the XYZ file ends with a line feed",
     header + xyz_n + xyz_c, pdb_n + pdb_ca + "BOGUS\n",
     {header + out_n + out_ca, "Error in pdb file, line 3:\nBOGUS\n\n"}},
    {"but not when it ends without one", header + xyz_n + xyz_c.substr(0, xyz_c.size() - 1),
     pdb_n + pdb_ca + "BOGUS\n", {header + out_n + out_ca.substr(0, out_ca.size() - 1), ""}},
    // Read ahead means to the next atom record, not one line: what is passed
    // over on the way is read past.
    {"the PDB file is read past passed-over lines to a malformed one", header + xyz_n + xyz_c,
     pdb_n + pdb_ca + "TER\n\nREMARK   1 MADE BY HAND\nBOGUS\n",
     {header + out_n + out_ca, "Error in pdb file, line 6:\nBOGUS\n\n"}},
    {"an END record before it ends the reading", header + xyz_n + xyz_c, pdb_n + pdb_ca + "TER\nEND\nBOGUS\n",
     {header + out_n + out_ca, ""}},
    {"so does the next atom record, unused", header + xyz_n + xyz_c, pdb_n + pdb_ca + pdb_n + "BOGUS\n",
     {header + out_n + out_ca, ""}},
    {"XYZ atom lines past the last atom record are reported, the pairs before kept",
     header + xyz_n + xyz_c, pdb_n, {header + out_n, ran_out(4)}},
    {"the same past an END record, with records after it", header + xyz_n + xyz_c + xyz_c,
     pdb_n + "TER\nEND\n" + pdb_ca, {header + out_n, ran_out(4)}},
    {"blank lines past the last atom record are passed over", header + xyz_n + xyz_c + "\n   \n",
     pdb_n + pdb_ca + "END\n", {header + out_n + out_ca, ""}},
    {"a line with coordinates after blank ones past the last record",
     header_of(4) + xyz_n + "\n" + "\n" + xyz_c, pdb_n + "END\n", {header_of(4) + out_n, ran_out(6)}},
    {"an empty PDB file", header + xyz_n, "", {header, ran_out(3)}},
    {"a PDB file of passed-over records only", header + xyz_n, "HEADER    PEPTIDE\nEND\n", {header, ran_out(3)}},
    {"a short XYZ line drops its pair and later lines keep their true numbers",
     header_of(5) + xyz_n + "\n" + "shortline\n" + xyz_c + xyz_c, pdb_n + pdb_n + pdb_n + pdb_ca + "TER\nBOGUS\n",
     {header_of(5) + out_n + out_ca, "Error in pdb file, line 6:\nBOGUS\n\n"}},
    {"a malformed first line leaves the header alone in the output", header + xyz_n,
     "ATOM 1 N MET A\n" + pdb_n, {header, "Error in pdb file, line 1:\nATOM 1 N MET A\n\n"}},
    {"a malformed line among passed-over records is reported with its own line number",
     header + xyz_n + xyz_c, "HEADER    PEPTIDE\nREMARK   1\n" + pdb_n + "TER\nCONECT    1    2\nBOGUS\n" + pdb_ca,
     {header + out_n, "Error in pdb file, line 6:\nBOGUS\n\n"}},
    {"an empty XYZ file writes nothing", "", pdb_n, {"", ""}},
    {"an XYZ file of one count line: its frame has none of its atoms", "2", pdb_n,
     {"2", "Error: frame 1 of 'mol.xyz' ends after 0 of its 2 atoms\n"}},
    {"an XYZ file of one line that is no count line: one frame of no atoms", "two\n", pdb_n, {"two\n", ""}},
    {"a header that ends in a line feed still has the first PDB line checked", header, "BOGUS\n",
     {header, "Error in pdb file, line 1:\nBOGUS\n\n"}},
    {"a header without a final line feed: the frame has none of its atoms, the PDB file is not read",
     "2\ntitle", "BOGUS\n", {"2\ntitle", "Error: frame 1 of 'mol.xyz' ends after 0 of its 2 atoms\n"}},
    {"a frame with fewer atom lines than its count", header + xyz_n, pdb_n + pdb_ca,
     {header + out_n, "Error: frame 1 of 'mol.xyz' ends after 1 of its 2 atoms\n"}},
    {"the same without a final line feed", header + xyz_n.substr(0, xyz_n.size() - 1), pdb_n + pdb_ca,
     {header + out_n.substr(0, out_n.size() - 1), "Error: frame 1 of 'mol.xyz' ends after 1 of its 2 atoms\n"}},
    {"a frame with more atom lines than its count", header_of(1) + xyz_n + xyz_c, pdb_n + pdb_ca,
     {header_of(1) + out_n, "Error: line 4 of 'mol.xyz' is neither an atom line nor a count line\n"}},
    {"a PDB file that ends without a line feed", header + xyz_n + xyz_c,
     pdb_n + pdb_ca.substr(0, pdb_ca.size() - 1), {header + out_n + out_ca, ""}},
    {"long lines are never split", header_of(1) + "N         " + std::string(300, '1') + "\n",
     "ATOM " + std::string(300, '2') + " N MET A 1\n",
     {header_of(1) + "N.MET.1.A           " + std::string(300, '1') + "\n", ""}},
    {"a line of 239 characters stays one line", header + "N         " + std::string(229, '1') + "\n" + xyz_c,
     "ATOM 1 N MET A 1" + std::string(223, ' ') + "\n" + pdb_ca,
     {header + "N.MET.1.A           " + std::string(229, '1') + "\n" + out_ca, ""}},
    {"a NUL byte in an XYZ line is written with the rest of the line",
     header_of(1) + "N         1\0002\n"s, pdb_n, {header_of(1) + "N.MET.1.A           1\0002\n"s, ""}},
    {"a malformed line is shown whole, NUL bytes and all", header + xyz_n, "ATOM 1 N\0 MET A 1\n"s,
     {header, "Error in pdb file, line 1:\nATOM 1 N\0 MET A 1\n\n"s}},
    // A NUL ends the line for its tokens, but is no white space: the line is
    // not blank, has no token, and is malformed.
    {"a line blank before its NUL is malformed", header + xyz_n, "   \0"s + pdb_n,
     {header, "Error in pdb file, line 1:\n   \0"s + pdb_n + "\n"}},
    {"tokens after a NUL are not read", header + xyz_n, "ATOM 1 N MET A\0 1\n"s,
     {header, "Error in pdb file, line 1:\nATOM 1 N MET A\0 1\n\n"s}},
    {"a stored token over 99 characters makes the line malformed", header + xyz_n,
     "ATOM 1 " + std::string(100, 'N') + " MET A 1\n",
     {header, "Error in pdb file, line 1:\nATOM 1 " + std::string(100, 'N') + " MET A 1\n\n"}},
    {"Ctrl-Z ends the XYZ data", header_of(1) + xyz_n + "\x1a" + xyz_c, pdb_n + pdb_ca, {header_of(1) + out_n, ""}},
    {"Ctrl-Z ends the PDB data", header + xyz_n + xyz_c, pdb_n + "\x1a" + pdb_ca, {header + out_n, ran_out(4)}},
    {"a lone CR is an ordinary character of the line", header_of(1) + "N         1\r2\n", pdb_n,
     {header_of(1) + "N.MET.1.A           1\r2\n", ""}},
    {"blank lines in the PDB file are passed over, the last one too", header + xyz_n + xyz_c,
     "HEADER    PEPTIDE\n\n" + pdb_n + " \t\r\n" + pdb_ca + "\n", {header + out_n + out_ca, ""}},
    {"the same with CR LF line ends", header + xyz_n + xyz_c, with_crlf(pdb_n + pdb_ca + "\n"),
     {header + out_n + out_ca, ""}},
    {"indented records and a record name ended by a tab are passed over", header + xyz_n + xyz_c,
     " HEADER    output from qmiff\n" + pdb_n + "TER\t 2\tMET A\t1\n" +
         "USER  MOD Set 1.1: B  35 GLN     :FLIP  amide:sc=   -1.24  X(o=-1.2,f=-1.2)\n" + pdb_ca,
     {header + out_n + out_ca, ""}},
    {"a segment identifier stays out of the label without the option", header_of(1) + xyz_n,
     "ATOM      1  N   MET     1      11.104  13.207   2.100  1.00 20.00      PROA N\n",
     {header_of(1) + "N.MET.1.                11.104   13.207    2.100\n", ""}},
    {"CR LF in the header is read as LF", "1\r\ntitle\r\n" + xyz_n, pdb_n, {"1\ntitle\n" + out_n, ""}},
    {"a PDB file with CR LF line ends, records passed over and a blank chain", header + xyz_n + xyz_c,
     "REMARK   1 MADE BY HAND\r\n" + pdb_n.substr(0, pdb_n.size() - 1) + "\r\nTER\r\n" +
         "ATOM      2  CA  MET     1      12.560  13.207   2.100\r\nEND\r\n",
     {header + out_n + "CA.MET.1.               12.560   13.207    2.100\n", ""}},
};

// Runs each case at every block size below and compares it with the expected result made native.
class merge_table : public ::testing::TestWithParam<merge_case> {};

TEST_P(merge_table, writes_the_labelled_listing_whatever_the_block_size)
{
    const merge_case& c = GetParam();
    // A block of 1 byte splits every line and CR LF pair between reads, 3 and 7 split them at
    // changing places, and 65536 holds each input whole; all of them must give the same result.
    for (std::size_t block_size : {1, 3, 7, 64, 65536})
        EXPECT_EQ(merge(c.xyz, c.pdb, block_size), as_written(c.expected)) << "block size " << block_size;
}

INSTANTIATE_TEST_SUITE_P(files, merge_table, ::testing::ValuesIn(merge_cases));

// Trajectories: frames of a count line, a title and the atoms, each paired
// with the PDB file's atom records from the first.
const std::string pdb_o = "HETATM    3  O   HOH W   1       0.000   0.000   0.117\n";
// A frame is its count line, title and atom lines joined; each argument brings its own line feeds.
std::string frame(const std::string& count_line, const std::string& title, const std::string& atoms)
{
    return count_line + title + atoms;
}
// The water atom, labelled as residue HOH 1 in chain W.
const std::string xyz_o = "O              0.000    0.000    0.117\n";
const std::string out_o = "O.HOH.1.W                0.000    0.000    0.117\n";
// Three atoms whose lines, labels and records line up one to one, for frames of three.
const std::string three_atoms = xyz_n + xyz_c + xyz_o;
const std::string three_labels = out_n + out_ca + out_o;
const std::string three_records = pdb_n + pdb_ca + pdb_o;

const std::vector<merge_case> trajectory_cases = {
    {"three frames", frame("3\n", "step 1\n", three_atoms) + frame("3\n", "step 2\n", three_atoms) +
                         frame("3\n", "step 3\n", three_atoms),
     three_records,
     {frame("3\n", "step 1\n", three_labels) + frame("3\n", "step 2\n", three_labels) +
          frame("3\n", "step 3\n", three_labels),
      ""}},
    {"frames of other sizes, count lines with blanks and tabs",
     frame(" \t3 \n", "one\n", three_atoms) + frame("2\t\n", "two\n", xyz_n + xyz_c) +
         frame("\t 1\n", "three\n", xyz_n),
     three_records,
     {frame(" \t3 \n", "one\n", three_labels) + frame("2\t\n", "two\n", out_n + out_ca) +
          frame("\t 1\n", "three\n", out_n),
      ""}},
    {"CR LF line ends", with_crlf(frame("3\n", "a\n", three_atoms) + frame("3\n", "b\n", three_atoms)),
     with_crlf(three_records),
     {frame("3\n", "a\n", three_labels) + frame("3\n", "b\n", three_labels), ""}},
    // A run killed while it wrote its last frame: what it wrote is labelled,
    // and the run is not reported as a success.
    {"the last frame cut short, without a final line feed",
     frame("3\n", "a\n", three_atoms) + frame("3\n", "b\n", xyz_n + xyz_c.substr(0, xyz_c.size() - 1)),
     three_records,
     {frame("3\n", "a\n", three_labels) + frame("3\n", "b\n", out_n + out_ca.substr(0, out_ca.size() - 1)),
      "Error: frame 2 of 'mol.xyz' ends after 2 of its 3 atoms\n"}},
    {"the last frame cut short after a line feed", frame("3\n", "a\n", three_atoms) + frame("3\n", "b\n", xyz_n),
     three_records,
     {frame("3\n", "a\n", three_labels) + frame("3\n", "b\n", out_n),
      "Error: frame 2 of 'mol.xyz' ends after 1 of its 3 atoms\n"}},
    {"a header with no atoms after the last frame", frame("3\n", "a\n", three_atoms) + "3\nb\n",
     three_records,
     {frame("3\n", "a\n", three_labels) + "3\nb\n", "Error: frame 2 of 'mol.xyz' ends after 0 of its 3 atoms\n"}},
    {"a count line with nothing after it", frame("3\n", "a\n", three_atoms) + "3",
     three_records,
     {frame("3\n", "a\n", three_labels) + "3", "Error: frame 2 of 'mol.xyz' ends after 0 of its 3 atoms\n"}},
    {"a frame of no atoms, counted so, at the end", frame("3\n", "a\n", three_atoms) + "0\nnone\n",
     three_records, {frame("3\n", "a\n", three_labels) + "0\nnone\n", ""}},
    {"a PDB file longer than a frame: its last records are not used",
     frame("2\n", "a\n", xyz_n + xyz_c) + frame("2\n", "b\n", xyz_n + xyz_c), three_records,
     {frame("2\n", "a\n", out_n + out_ca) + frame("2\n", "b\n", out_n + out_ca), ""}},
    {"a PDB file shorter than the second frame: reported with the line's number in the whole file",
     frame("2\n", "a\n", xyz_n + xyz_c) + frame("3\n", "b\n", three_atoms), pdb_n + pdb_ca + "END\n",
     {frame("2\n", "a\n", out_n + out_ca) + frame("3\n", "b\n", out_n + out_ca), ran_out(9)}},
    {"a malformed line found in a later frame is reported with its own number",
     frame("1\n", "a\n", xyz_n) + frame("2\n", "b\n", xyz_n + xyz_c), pdb_n + "BOGUS\n",
     {frame("1\n", "a\n", out_n), "Error in pdb file, line 2:\nBOGUS\n\n"}},
    {"a PDB file with records around the atoms and END",
     frame("3\n", "a\n", three_atoms) + frame("3\n", "b\n", three_atoms),
     "HEADER    WATER AND MET\nREMARK   1\n" + pdb_n + pdb_ca + "TER\n" + pdb_o + "END\n",
     {frame("3\n", "a\n", three_labels) + frame("3\n", "b\n", three_labels), ""}},
    {"a PDB file of one model with MODEL records: every frame takes it",
     frame("3\n", "a\n", three_atoms) + frame("3\n", "b\n", three_atoms) + frame("3\n", "c\n", three_atoms),
     "HEADER    ONE MODEL\nMODEL        1\n" + three_records + "ENDMDL\nCONECT    1    2\nEND\n",
     {frame("3\n", "a\n", three_labels) + frame("3\n", "b\n", three_labels) + frame("3\n", "c\n", three_labels),
      ""}},
    // An NMR ensemble or an entry of several models, converted to a
    // trajectory of one frame a model: each frame is labelled from its own
    // model, whose waters may be others.
    {"a PDB file of several models: frame k takes model k",
     frame("2\n", "a\n", xyz_n + xyz_o) + frame("2\n", "b\n", xyz_n + xyz_o) + frame("1\n", "c\n", xyz_n),
     "HEADER    THREE MODELS\nMODEL        1\n" + pdb_n + pdb_o + "ENDMDL\nMODEL        2\n" + pdb_n +
         "HETATM    3  O   HOH W1032       0.000   0.000   0.117\nENDMDL\nMODEL        3\n" +
         "ATOM      1  N   GLY B   7      11.104  13.207   2.100\nENDMDL\nEND\n",
     {frame("2\n", "a\n", out_n + out_o) +
          frame("2\n", "b\n", out_n + "O.HOH.1032.W             0.000    0.000    0.117\n") +
          frame("1\n", "c\n", "N.GLY.7.B               11.104   13.207    2.100\n"),
      ""}},
    {"a frame with fewer atoms than its model passes over the rest of the model",
     frame("1\n", "a\n", xyz_n) + frame("1\n", "b\n", xyz_n),
     "MODEL        1\n" + pdb_n + pdb_o + "TER\nENDMDL\nMODEL        2\n" +
         "ATOM      1  N   GLY B   7      11.104  13.207   2.100\n" + pdb_o + "ENDMDL\n",
     {frame("1\n", "a\n", out_n) + frame("1\n", "b\n", "N.GLY.7.B               11.104   13.207    2.100\n"), ""}},
    {"a frame past the last of several models is refused",
     frame("1\n", "a\n", xyz_n) + frame("1\n", "b\n", xyz_n) + frame("1\n", "c\n", xyz_n),
     "MODEL        1\n" + pdb_n + "ENDMDL\nMODEL        2\n" + pdb_n + "ENDMDL\nCONECT    1    2\nEND\n",
     {frame("1\n", "a\n", out_n) + frame("1\n", "b\n", out_n),
      "Error: frame 3 of 'mol.xyz' has no model in 'mol.pdb', which has 2 models\n"}},
    {"a model too short for its frame is reported with the line in the whole file",
     frame("1\n", "a\n", xyz_n) + frame("2\n", "b\n", xyz_n + xyz_o),
     "MODEL        1\n" + pdb_n + "ENDMDL\nMODEL        2\n" + pdb_n + "ENDMDL\n",
     {frame("1\n", "a\n", out_n) + frame("2\n", "b\n", out_n), ran_out(7)}},
    {"a malformed line in a later model is reported with its number in the file",
     frame("1\n", "a\n", xyz_n) + frame("1\n", "b\n", xyz_n),
     "MODEL        1\n" + pdb_n + "ENDMDL\nMODEL        2\nBOGUS\n" + pdb_n + "ENDMDL\n",
     {frame("1\n", "a\n", out_n) + "1\nb\n", "Error in pdb file, line 5:\nBOGUS\n\n"}},
    {"a first line that is not a count: one frame, as ever",
     frame("three\n", "a\n", xyz_n + xyz_c) + "2\n" + "b\n" + "C              0.000    0.000    0.117\n",
     three_records + three_records,
     {frame("three\n", "a\n", out_n + out_ca) + "CA.MET.1.A               0.000    0.000    0.117\n", ""}},
    {"a count line where the frame still has atoms begins the next frame early",
     frame("3\n", "a\n", xyz_n + "2\n" + "O             12.560   13.207    2.100\n"), three_records,
     {frame("3\n", "a\n", out_n), "Error: frame 1 of 'mol.xyz' ends after 1 of its 3 atoms\n"}},
    {"the same with blanks around the count",
     frame("3\n", "a\n", xyz_n + "   2  \n" + "O             12.560   13.207    2.100\n"), three_records,
     {frame("3\n", "a\n", out_n), "Error: frame 1 of 'mol.xyz' ends after 1 of its 3 atoms\n"}},
    {"an atom line that starts with a number is no count line",
     frame("2\n", "a\n", "7              0.000    0.000    0.117\n  1   0.0 0.0 0.0\n"), pdb_o + pdb_o,
     {frame("2\n", "a\n", "O.HOH.1.W                0.000    0.000    0.117\nO.HOH.1.W       0.0 0.0 0.0\n"), ""}},
    // A title taken for an atom would be labelled as one.
    {"after as many atom lines as counted, a line that is not a count is refused",
     frame("1\n", "a\n", xyz_n + xyz_c + xyz_o), three_records,
     {frame("1\n", "a\n", out_n), "Error: line 4 of 'mol.xyz' is neither an atom line nor a count line\n"}},
    {"a frame of no atoms", "0\nempty\n" + frame("1\n", "b\n", xyz_n), pdb_n,
     {"0\nempty\n" + frame("1\n", "b\n", out_n), ""}},
    {"a byte order mark before the first count line", "\xef\xbb\xbf" + frame("1\n", "a\n", xyz_n) +
                                                          frame("1\n", "b\n", xyz_n),
     pdb_n, {"\xef\xbb\xbf" + frame("1\n", "a\n", out_n) + frame("1\n", "b\n", out_n), ""}},
    {"blank lines between frames are passed over",
     frame("1\n", "a\n", xyz_n) + "\n \t\n" + frame("1\n", "b\n", xyz_n) + "\n" + frame("1\n", "c\n", xyz_n) + "\n",
     pdb_n, {frame("1\n", "a\n", out_n) + frame("1\n", "b\n", out_n) + frame("1\n", "c\n", out_n), ""}},
    {"the same with CR LF line ends and after a frame of no atoms",
     with_crlf("0\nempty\n\n" + frame("2\n", "b\n", xyz_n + xyz_c) + "\n" + frame("2\n", "c\n", xyz_n + xyz_c)),
     pdb_n + pdb_ca,
     {"0\nempty\n" + frame("2\n", "b\n", out_n + out_ca) + frame("2\n", "c\n", out_n + out_ca), ""}},
    {"a blank line within a frame still drops its pair",
     frame("3\n", "a\n", xyz_n + "\n" + xyz_o) + frame("1\n", "b\n", xyz_n), three_records,
     {frame("3\n", "a\n", out_n + out_o) + frame("1\n", "b\n", out_n), ""}},
    {"an element mismatch in a later frame names the frame",
     frame("1\n", "a\n", xyz_n) + "\n" + frame("1\n", "b\n", xyz_o), pdb_n,
     {frame("1\n", "a\n", out_n) + "1\nb\n",
      "Error: element mismatch: line 7 of 'mol.xyz' (frame 2) has O, line 1 of 'mol.pdb' has N\n"
      "The files do not list the same atoms in the same order; --no-element-check pairs them anyway.\n"}},
    {"a byte order mark before the first PDB record, in every frame",
     frame("1\n", "a\n", xyz_n) + frame("1\n", "b\n", xyz_n), "\xef\xbb\xbf" + pdb_n,
     {frame("1\n", "a\n", out_n) + frame("1\n", "b\n", out_n), ""}},
};

INSTANTIATE_TEST_SUITE_P(trajectories, merge_table, ::testing::ValuesIn(trajectory_cases));

// Frames are paired with the records read again from the PDB file's start:
// a source that cannot start again, as a pipe cannot, is a read failure,
// after the frames before it were written.
class stream_source final : public byte_source {
public:
    // Overrides only read_some, forwarding it to the string_source it holds, so the bytes come
    // once.
    explicit stream_source(std::string_view data) : data_(data) {}
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        return data_.read_some(buffer, capacity);
    }

private:
    string_source data_;
};

// Frame 1 is labelled from the single record. Frame 2 needs the records from the start again,
// which the stream cannot give, so the run fails with a read error after frame 1 is written.
TEST(merge_atom_lines, a_pdb_file_that_cannot_be_read_again_ends_at_the_second_frame)
{
    stream_source pdb_source(pdb_n);
    EXPECT_EQ(merge(frame("1\n", "a\n", xyz_n) + frame("1\n", "b\n", xyz_n), pdb_source, 64),
              as_written({frame("1\n", "a\n", out_n), "Error: cannot read 'mol.pdb'\n"}));
}

// The models of a file of several models are read in their order, once:
// such a file may come through a pipe.
TEST(merge_atom_lines, a_pdb_pipe_of_several_models_gives_every_frame_its_model)
{
    // Two models in order, so frame 1 takes model 1 and frame 2 takes model 2 in one pass through
    // the stream, without starting it again.
    const std::string models = "MODEL        1\n" + pdb_n + "ENDMDL\nMODEL        2\n" +
                               "ATOM      1  N   GLY B   7      11.104  13.207   2.100\nENDMDL\nEND\n";
    stream_source pdb_source(models);
    EXPECT_EQ(merge(frame("1\n", "a\n", xyz_n) + frame("1\n", "b\n", xyz_n), pdb_source, 64),
              as_written({frame("1\n", "a\n", out_n) +
                              frame("1\n", "b\n", "N.GLY.7.B               11.104   13.207    2.100\n"),
                          ""}));
}

// A malformed line can be as long as its file. It is shown from the
// reader's buffer where it lies: the failure's own text is the heading
// alone, and the failure, copied as a thrown one may be, still shows the
// same bytes, not a copy of them.
TEST(merge_atom_lines, shows_a_malformed_line_where_it_lies)
{
    // A token of 1 << 20, that is 1048576, letters N is far over the 99 characters a stored token
    // may have, so the line is malformed.
    const std::string huge_line = "ATOM 1 " + std::string(std::size_t{1} << 20, 'N') + " MET A 1\n";
    const std::string xyz_text = header + xyz_n;
    string_source xyz_source(xyz_text), pdb_source(huge_line);
    // Readers and writer here use their default block size.
    line_reader xyz(xyz_source), pdb(pdb_source);
    string_sink sink;
    output_writer out(sink);
    try {
        write_listing(xyz, pdb, out, {"mol.xyz", "mol.pdb"});
        // Reached only if write_listing returns without throwing.
        ADD_FAILURE() << "the malformed line was not reported";
    } catch (const run_failure& failure) {
        // Compared by size first, so that a failure report stays short.
        const std::string_view heading = "Error in pdb file, line 1:\n";
        ASSERT_EQ(failure.opening().size(), heading.size());
        EXPECT_EQ(failure.opening(), heading);
        // line() holds the malformed line itself, its line feed included, as the comparison with
        // huge_line shows.
        ASSERT_TRUE(failure.line().has_value());
        EXPECT_TRUE(*failure.line() == huge_line);
        // The copy's line points at the same bytes, so line() is a view: the buffer it points into
        // must outlive any use of the failure or its copies.
        const run_failure copy = failure;
        EXPECT_EQ(static_cast<const void*>(copy.line()->data()),
                  static_cast<const void*>(failure.line()->data()));
        // message() joins the heading, the line and one more line feed into one string.
        EXPECT_TRUE(copy.message() == "Error in pdb file, line 1:\n" + huge_line + "\n");
    }
}

// With segment_as_chain, a blank chain takes the segment identifier of a
// record read by its columns, shifted ones included; a chain that is there,
// and a record read as tokens, keep their own.
TEST(merge_atom_lines, gives_a_blank_chain_the_segment_identifier_when_asked)
{
    // Four identical atom lines, one for each record of pdb_text.
    const std::string xyz_text = "4\nsegments\n" + xyz_n + xyz_n + xyz_n + xyz_n;
    // Record 1 has a blank chain and segment PROA in its columns. Record 2's six-digit serial
    // shifts its columns by one and carries segment PRB. Record 3 has chain A, and record 4 is
    // read as tokens.
    const std::string pdb_text =
        "ATOM      1  N   MET     1      11.104  13.207   2.100  1.00 20.00      PROA N\n"
        "ATOM  100000  N   MET     1      11.104  13.207   2.100  1.00 20.00       PRB N\n"
        "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00      PROA N\n"
        "ATOM 1 N MET 1 11.104 13.207 2.100 1.00 20.00 PROA N\n";
    string_source xyz_source(xyz_text), pdb_source(pdb_text);
    line_reader xyz(xyz_source, 7), pdb(pdb_source, 7);
    string_sink sink;
    {
        // The writer lives in its own scope, so it is finished with the sink before sink.text is
        // read.
        output_writer out(sink, 7);
        // The two names appear in messages; segment_as_chain stays off unless set, as the table
        // case without the option shows.
        merge_settings settings{"mol.xyz", "mol.pdb"};
        settings.segment_as_chain = true;
        write_listing(xyz, pdb, out, settings);
        out.flush();
    }
    EXPECT_EQ(sink.text, with_native_line_ends("4\nsegments\n"
                                               "N.MET.1.PROA            11.104   13.207    2.100\n"
                                               "N.MET.1.PRB             11.104   13.207    2.100\n"
                                               "N.MET.1.A               11.104   13.207    2.100\n"
                                               "N.MET.1.                11.104   13.207    2.100\n"));
}

// Every combination of line ends across the two files. A file that ends
// without a line feed has its end-of-file indicator set by its last line,
// which stops the loop before the malformed last line of the PDB file.
TEST(merge_atom_lines, every_combination_of_line_ends)
{
    // One way of ending lines: the bytes after each line and whether the last line keeps them.
    struct ending {
        const char* name;
        std::string end;  // the bytes that end each line
        bool final_line_feed;
    };
    // Three endings for each file, so nine combinations run.
    const ending endings[] = {{"LF", "\n", true}, {"CR LF", "\r\n", true}, {"none at the end", "\n", false}};
    // Joins the lines, each followed by e.end, then drops the last line's end when final_line_feed
    // is false; for "none at the end" that removes one line feed.
    const auto file = [](const std::vector<std::string>& lines, const ending& e) {
        std::string text;
        for (const std::string& line : lines)
            text += line + e.end;
        if (!e.final_line_feed)
            text.resize(text.size() - e.end.size());
        return text;
    };
    const std::vector<std::string> xyz_lines = {"2", "title", "N         1 2 3", "C         4 5 6"};
    const std::vector<std::string> pdb_lines = {"ATOM 1 N MET A 1", "ATOM 2 CA MET A 1", "BOGUS"};
    for (const ending& xyz_end : endings) {
        for (const ending& pdb_end : endings) {
            // The listing keeps the XYZ file's last line feed only when that file had one, and CR
            // LF input is written as LF before it is made native.
            const std::string last_line_end = xyz_end.final_line_feed ? "\n" : "";
            merge_result expected{"2\ntitle\nN.MET.1.A           1 2 3\nCA.MET.1.A          4 5 6" + last_line_end,
                                  ""};
            // Only an XYZ file ending in a line feed makes the merge read past the second record
            // to BOGUS. The shown line keeps a line feed only when the PDB file's last line had
            // one, with CR LF shown as LF.
            if (xyz_end.final_line_feed)
                expected.message = "Error in pdb file, line 3:\nBOGUS" + std::string(pdb_end.final_line_feed ? "\n" : "") + "\n";
            // A block size of 5 splits lines and CR LF pairs between reads in both files.
            EXPECT_EQ(merge(file(xyz_lines, xyz_end), file(pdb_lines, pdb_end), 5), as_written(expected))
                << "XYZ " << xyz_end.name << ", PDB " << pdb_end.name;
        }
    }
}

}  // namespace
}  // namespace xyzlabel
