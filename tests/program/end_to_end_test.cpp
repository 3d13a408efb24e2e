// Runs the built program as a user does: answers on standard input, files in
// a temporary folder, and compares what it prints, its status and the output
// file byte for byte.

#include "support/crlf.h"
#include "support/gzip_test_data.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace xyzlabel::testing {
namespace {

namespace fs = std::filesystem;

// The second line of the element mismatch message.
const std::string wrong_order_hint =
    "\nThe files do not list the same atoms in the same order; --no-element-check pairs them anyway.\n";
// Both paths come from the build as macros: the built program under test, and the folder of
// example files.
const std::string program = XYZLABEL_PROGRAM;
const fs::path examples = XYZLABEL_EXAMPLES;

// The prompts carry no line feed, and the typed answers are not echoed. After both prompts,
// standard output is therefore the two prompts run together, as in both_prompts.
const std::string first_prompt = "Filename (no extension): ";
const std::string both_prompts = "Filename (no extension): Output filename: ";

// The tripeptide's XYZ file pads each element to ten columns; the assembly's
// is written as "%-3s%15.5f%15.5f%15.5f", with coordinates beyond 10 and 100
// in both directions along every axis; the trajectory is three frames of a
// glycine, its PDB file one model for each.
TEST(end_to_end, labels_the_example_molecules)
{
    // Each molecule gets a fresh temp_folder, so one molecule's output cannot satisfy another's
    // check. The example XYZ and PDB files are copied in beside it.
    for (const std::string molecule : {"tripeptide", "assembly", "trajectory"}) {
        SCOPED_TRACE(molecule);
        temp_folder folder;
        for (const char* extension : {".xyz", ".pdb"})
            fs::copy_file(examples / (molecule + extension), folder / (molecule + extension));
        // The answers are typed one per line: the base name, then the output name. The program
        // adds ".xyz" and ".pdb" to the base name.
        const run_result run =
            run_program(program, folder.path(), molecule + "\n" + molecule + ".lab\n");
        EXPECT_EQ(run.out, both_prompts);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        // The expected listing has LF line ends; the program writes the platform's.
        EXPECT_EQ(read_file(folder / (molecule + ".lab")),
                  as_written(read_file(examples / (molecule + ".lab"))));
    }
}

// Two atoms, N then C. Their element order matches pdb_text's two records, so the element check
// passes and each line takes its record's label.
const std::string xyz_text = "2\ndipeptide fragment\n"
                             "N             11.104   13.207    2.100\n"
                             "C             12.560   13.207    2.100\n";
// Two fixed-column records with the element in columns 77-78. Their atom names N and CA and their
// residue fields give the labels in `listing`.
const std::string pdb_text = "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N\n"
                             "ATOM      2  CA  MET A   1      12.560  13.207   2.100  1.00 20.00           C\n";
// Atom lines as other writers lay them out, every coordinate kept.
const std::string layouts_pdb = "ATOM      1  N   MET A   1     -12.345  -3.456 -78.901  1.00 20.00           N\n"
                                "ATOM      2  CA  MET A   1     123.456 -10.000   0.500  1.00 20.00           C\n"
                                "ATOM      3  C   MET A   1      -1.234   0.000  12.500  1.00 20.00           C\n"
                                "ATOM      4  O   MET A   1       0.000   0.000   0.000  1.00 20.00           O\n"
                                "ATOM      5  CB  MET A   1       1.500  -2.250   3.125  1.00 20.00           C\n"
                                "ATOM      6  SD  MET A   1       4.000   5.000   6.000  1.00 20.00           S\n";
// One atom line in each layout: fixed columns, sixteen decimals, bare zeros after single spaces,
// tabs, and a coordinate starting after column 11. Its elements follow layouts_pdb's records, so
// the check passes.
const std::string layouts_xyz = "6\nlayouts\n"
                                "N        -12.34500      -3.45600     -78.90100\n"
                                "C        123.45600     -10.00000       0.50000\n"
                                "C      -1.234000000000000     0.000000000000000    12.500000000000000\n"
                                "O 0 0 0\n"
                                "C\t1.5\t-2.25\t3.125\n"
                                "S          4.0 5.0 6.0\n";
// Each line is shifted ten columns from its coordinates on. "O 0 0 0" has its coordinates at index
// 2, and its label "O.MET.1.A" is padded with spaces to index 12. In "C\t1.5", the tab before
// index 2 is replaced by the padding of "CB.MET.1.A". In "S          4.0", the coordinates start
// at index 11 and move to 21.
const std::string layouts_listing =
    "6\nlayouts\n"
    "N.MET.1.A          -12.34500      -3.45600     -78.90100\n"
    "CA.MET.1.A         123.45600     -10.00000       0.50000\n"
    "C.MET.1.A        -1.234000000000000     0.000000000000000    12.500000000000000\n"
    "O.MET.1.A   0 0 0\n"
    "CB.MET.1.A  1.5\t-2.25\t3.125\n"
    "SD.MET.1.A           4.0 5.0 6.0\n";

// The default label is name.res.seq.chain, padded to 19 bytes and followed by a space. "N.MET.1.A"
// takes 15 spaces, so the coordinates that stood at index 14 in xyz_text now stand at index 24.
const std::string listing = "2\ndipeptide fragment\n"
                            "N.MET.1.A               11.104   13.207    2.100\n"
                            "CA.MET.1.A              12.560   13.207    2.100\n";

// The lines of a text, without their line feeds.
std::vector<std::string> lines_of(const std::string& text)
{
    // Splits at each line feed. A last line without one is still taken, because find's npos is
    // clamped to the text's size. A trailing line feed adds no empty line, and empty text gives no
    // line. Two line feeds in a row give an empty line between them.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Atom lines as three writers lay them out, x from -999 to 999: whatever
// column each line's coordinates start in, every byte from the coordinates
// on is written ten columns right of where it stood, so the coordinate
// columns stay aligned and every byte of them is kept.
TEST(end_to_end, keeps_the_coordinate_columns_of_every_layout_aligned)
{
    // Each layout is named by its printf pattern, as the trace shows. The x values run from -999
    // to 123, the y values reach 104 and -103, and z reaches -100. Every element name is one or
    // two letters.
    const std::vector<std::pair<std::string, std::vector<std::string>>> layouts = {
        {"%-3s%15.5f%15.5f%15.5f (Open Babel)",
         {"O        -12.34500      104.50000        0.11700",
          "H         -9.58800      104.50000       -0.46900",
          "Cl      -999.00000        0.00000        1.00000",
          "C        123.45600     -103.20000        0.50000",
          "N          2.00000        3.00000     -100.00000"}},
        {"%-2s %16.8f %16.8f %16.8f (ASE-like)",
         {"O      -12.34500000     104.50000000       0.11700000",
          "H       -9.58800000     104.50000000      -0.46900000",
          "Cl    -999.00000000       0.00000000       1.00000000",
          "C        1.00000000       2.00000000       3.00000000"}},
        {"%-10s%12.6f%12.6f%12.6f (the examples' own)",
         {"O            -12.345000  104.500000    0.117000",
          "H             -9.588000  104.500000   -0.469000",
          "Cl          -999.000000    0.000000    1.000000"}},
    };
    // One run for each layout, in its own folder.
    for (const auto& [layout, atom_lines] : layouts) {
        SCOPED_TRACE(layout);
        // The count line is the number of atom lines, so the frame is complete.
        std::string xyz = std::to_string(atom_lines.size()) + "\nlayout\n";
        std::string pdb;
        for (const std::string& line : atom_lines) {
            xyz += line + "\n";
            // The same record for every atom, paired without the element
            // check.
            pdb += "ATOM      1  X   MET A   1       0.000   0.000   0.000\n";
        }
        temp_folder folder;
        write_file(folder / "mol.xyz", xyz);
        write_file(folder / "mol.pdb", pdb);
        // The check is off because every PDB record has the element X.
        run_options unchecked;
        unchecked.arguments = {"--no-element-check"};
        const run_result run = run_program(program, folder.path(), "mol\nmol.lab\n", unchecked);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string written = read_file(folder / "mol.lab");
        // Carriage returns are removed, so positions are counted the same whatever line end the
        // platform writes.
        written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
        const std::vector<std::string> lines = lines_of(written);
        // The count line, the comment line, then one line per atom.
        ASSERT_EQ(lines.size(), atom_lines.size() + 2);
        for (std::size_t i = 0; i < atom_lines.size(); ++i) {
            const std::string& line = atom_lines[i];
            const std::string& out = lines[i + 2];
            // Every record gives the label "X.MET.1.A", nine bytes, and the tenth column is a
            // space.
            EXPECT_EQ(out.substr(0, 10), "X.MET.1.A ") << out;
            // Where the coordinates start: the second token when it starts
            // within columns 1-10, else column 11.
            const std::size_t second = line.find_first_not_of(' ', line.find(' '));
            // With the examples' own layout the element is padded past column 10. In "O
            // -12.345000" the second token starts at 13. start is 10, so the three blanks from
            // index 10 to 12 must also be kept, shifted ten columns.
            const std::size_t start = std::min<std::size_t>(second, 10);
            EXPECT_EQ(out.substr(start + 10), line.substr(start)) << out;
            // From index 9, the last byte of the label's ten columns, only blanks may stand before
            // the shifted coordinates.
            EXPECT_EQ(out.find_first_not_of(' ', 9), second + 10) << out;
        }
        // The full stops of the three coordinates stand in the same columns
        // on every line.
        const auto stops = [](const std::string& text) {
            // The search starts at index 10, so the dots inside the label are skipped and only
            // coordinate dots are counted.
            std::vector<std::size_t> columns;
            for (std::size_t at = text.find('.', 10); at != std::string::npos; at = text.find('.', at + 1))
                columns.push_back(at);
            return columns;
        };
        // Every later atom line must have its coordinate dots in the same columns as the first
        // atom line, lines[2].
        for (std::size_t i = 3; i < lines.size(); ++i)
            EXPECT_EQ(stops(lines[i]), stops(lines[2])) << lines[i];
    }
}

// One dialogue run: files to create (a name may hold a folder part), the typed answers, the
// expected standard output, error text and exit status, and which file to inspect afterwards.
struct run_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::string answers;
    std::string expected_out;
    std::string expected_err;
    int expected_status;
    std::string output_name;                    // the file to check
    // An empty optional means the file must not exist after the run. For a folder output such as
    // "nowhere/out", the name checked is the folder, which must not be created either.
    std::optional<std::string> expected_output;  // nothing: the file must not exist
};

// gtest prints a parameter with this operator, so a failing case is shown by its description
// instead of its bytes.
std::ostream& operator<<(std::ostream& os, const run_case& c) { return os << c.what; }

// A fixture only for TEST_P; run_case values come from INSTANTIATE_TEST_SUITE_P below.
class run_table : public ::testing::TestWithParam<run_case> {};

TEST_P(run_table, prints_writes_and_ends_as_expected)
{
    // Each case gets a fresh folder, so files written by one case never reach another.
    const run_case& c = GetParam();
    temp_folder folder;
    for (const auto& [name, contents] : c.files) {
        // Makes the parent folders first, so a case may list a file under a sub-folder.
        fs::create_directories((folder / name).parent_path());
        write_file(folder / name, contents);
    }
    const run_result run = run_program(program, folder.path(), c.answers);
    EXPECT_EQ(run.out, c.expected_out);
    // The expected messages are written with line feeds only; as_written gives them the line ends
    // the program writes on this platform.
    EXPECT_EQ(run.err, as_written(c.expected_err));
    EXPECT_EQ(run.status, c.expected_status);
    // What the program wrote has the platform's line end; a file it left as
    // it was (an input refused as the output) keeps its own.
    const bool left_as_it_was = std::any_of(c.files.begin(), c.files.end(), [&c](const auto& file) {
        return file.first == c.output_name && file.second == c.expected_output;
    });
    if (c.expected_output)
        EXPECT_EQ(read_file(folder / c.output_name),
                  left_as_it_was ? *c.expected_output : as_written(*c.expected_output));
    else
        EXPECT_FALSE(fs::exists(folder / c.output_name));
}

// A base name of 235 bytes is the longest taken; "a base name over its limit" adds one byte to
// reach 236. With the four bytes of ".xyz" or ".pdb", a 235-byte base name makes a 239-byte name.
const std::string long_base(235, 'b');
// An output name of 239 bytes is the longest taken.
const std::string long_output(239, 'o');

// The second line of a failed open of BASE.xyz or BASE.pdb when BASE ends
// in one of the two extensions.
std::string extension_hint(const std::string& stem)
{
    // The stem is the typed name with its ".xyz" or ".pdb" removed: for "MOL.PDB" the hint says to
    // give 'MOL'.
    return "The extension is added to the base name: give '" + stem +
           "', or name each file whole with -x and -p.\n";
}

// Some rows stop partway. The short PDB file keeps the listing up to the second atom's label,
// since the first pair was written before the failure. A missing file or a refused name ends the
// run before the output is asked for, so only first_prompt appears. An existing output of 5000
// bytes must hold just the listing afterwards, proving it is emptied and not overwritten in place.
INSTANTIATE_TEST_SUITE_P(
    runs, run_table,
    ::testing::Values(
        run_case{"the typical run", {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}}, "mol\nmol.lab\n",
                 both_prompts, "", 0, "mol.lab", listing},
        run_case{"coordinates before column 11 lose no byte",
                 {{"mol.xyz", layouts_xyz}, {"mol.pdb", layouts_pdb}}, "mol\nmol.lab\n", both_prompts, "",
                 0, "mol.lab", layouts_listing},
        run_case{"the same with CR LF line ends",
                 {{"mol.xyz", with_crlf(layouts_xyz)}, {"mol.pdb", layouts_pdb}}, "mol\nmol.lab\n",
                 both_prompts, "", 0, "mol.lab", layouts_listing},
        run_case{"a whole entry: records that are not atoms are passed over",
                 {{"mol.xyz", xyz_text},
                  {"mol.pdb", "HEADER    PEPTIDE\nCRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1\n"
                              "MODEL        1\n" + pdb_text + "TER\nENDMDL\nMODEL        2\n" + pdb_text +
                              "ENDMDL\nCONECT    1    2\nEND\n"}},
                 "mol\nmol.lab\n", both_prompts, "", 0, "mol.lab", listing},
        // Notepad and Windows PowerShell 5.1 start a UTF-8 file with a byte
        // order mark: the count line and the first record are still read,
        // and the header keeps the mark.
        run_case{"byte order marks before the count line and the first record",
                 {{"mol.xyz", "\xef\xbb\xbf" + xyz_text + xyz_text},
                  {"mol.pdb", "\xef\xbb\xbfHEADER    PEPTIDE\n" + pdb_text}},
                 "mol\nmol.lab\n", both_prompts, "", 0, "mol.lab", "\xef\xbb\xbf" + listing + listing},
        run_case{"a PDB file with fewer atoms: the pairs before are kept",
                 {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text.substr(0, pdb_text.find('\n') + 1) + "END\n"}},
                 "mol\nmol.lab\n", both_prompts, "Error: 'mol.pdb' ends before line 4 of 'mol.xyz'\n", 1,
                 "mol.lab", listing.substr(0, listing.rfind("CA."))},
        run_case{"a blank chain column",
                 {{"mol.xyz", xyz_text},
                  {"mol.pdb", "ATOM      1  N   MET     1      11.104  13.207   2.100  1.00 20.00           N\n"
                              "HETATM10000  CA  MET     1      12.560  13.207   2.100  1.00 20.00           C\n"}},
                 "mol\nmol.lab\n", both_prompts, "", 0, "mol.lab",
                 "2\ndipeptide fragment\n"
                 "N.MET.1.                11.104   13.207    2.100\n"
                 "CA.MET.1.               12.560   13.207    2.100\n"},
        run_case{"a short XYZ line drops its pair",
                 {{"mol.xyz", "3\nt\nN         1\n" "shortline\n" "C         2\n"},
                  {"mol.pdb", "ATOM 1 N A 1 1\nATOM 2 X B 2 2\nATOM 3 C C 3 3\n"}},
                 "mol\nmol.lab\n", both_prompts, "", 0, "mol.lab",
                 "3\nt\nN.A.1.1             1\nC.C.3.3             2\n"},
        run_case{"answers with CR LF line ends and a last one without a line feed",
                 {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}}, "mol\r\nmol.lab", both_prompts, "", 0,
                 "mol.lab", listing},
        run_case{"an existing output file is emptied first",
                 {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}, {"mol.lab", std::string(5000, 'z')}},
                 "mol\nmol.lab\n", both_prompts, "", 0, "mol.lab", listing},
        run_case{"blanks are part of the base name",
                 {{" my mol .xyz", xyz_text}, {" my mol .pdb", pdb_text}}, " my mol \nout\n", both_prompts,
                 "", 0, "out", listing},
        // Enter alone at the first prompt names nothing, even where the
        // files ".xyz" and ".pdb" are there to be opened.
        run_case{"an empty base name is no name",
                 {{".xyz", xyz_text}, {".pdb", pdb_text}}, "\nout\n", first_prompt, "Error: no file name given\n",
                 1, "out", std::nullopt},
        run_case{"a base name of blanks is a name", {}, " \nout\n", first_prompt,
                 "Error: cannot open ' .xyz' for reading\n", 1, "out", std::nullopt},
        run_case{"the extension is added to a name that has one already", {{"mol.xyz", xyz_text}},
                 "mol.xyz\nout\n", first_prompt,
                 "Error: cannot open 'mol.xyz.xyz' for reading\n" + extension_hint("mol"), 1, "out",
                 std::nullopt},
        run_case{"the other input's extension, in capitals", {{"MOL.xyz", xyz_text}}, "MOL.PDB\nout\n",
                 first_prompt, "Error: cannot open 'MOL.PDB.xyz' for reading\n" + extension_hint("MOL"), 1, "out",
                 std::nullopt},
        run_case{"the hint for the PDB file too", {{"mol.xyz.xyz", xyz_text}, {"mol.pdb", pdb_text}},
                 "mol.xyz\nout\n", first_prompt,
                 "Error: cannot open 'mol.xyz.pdb' for reading\n" + extension_hint("mol"), 1, "out",
                 std::nullopt},
        run_case{"a base name with an extension whose files are there",
                 {{"mol.xyz.xyz", xyz_text}, {"mol.xyz.pdb", pdb_text}}, "mol.xyz\nout\n", both_prompts, "", 0,
                 "out", listing},
        // Not an input's extension, or nothing before it: no hint.
        run_case{"another extension", {}, "mol.xy\nout\n", first_prompt,
                 "Error: cannot open 'mol.xy.xyz' for reading\n", 1, "out", std::nullopt},
        run_case{"an extension alone", {}, ".pdb\nout\n", first_prompt,
                 "Error: cannot open '.pdb.xyz' for reading\n", 1, "out", std::nullopt},
        run_case{"both inputs missing: the XYZ file is named", {}, "mol\nout\n", first_prompt,
                 "Error: cannot open 'mol.xyz' for reading\n", 1, "out", std::nullopt},
        run_case{"a missing PDB file is named and no output is asked for", {{"mol.xyz", xyz_text}},
                 "mol\nout\n", first_prompt, "Error: cannot open 'mol.pdb' for reading\n", 1, "out",
                 std::nullopt},
        run_case{"an output in a missing folder", {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}},
                 "mol\nnowhere/out\n", both_prompts, "Error: cannot open 'nowhere/out' for writing\n", 1,
                 "nowhere", std::nullopt},
        run_case{"an empty output name", {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}}, "mol\n\n",
                 both_prompts, "Error: cannot open '' for writing\n", 1, "mol.lab", std::nullopt},
        run_case{"the output may not be an input", {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}},
                 "mol\nmol.xyz\n", both_prompts, "Error: output file 'mol.xyz' is an input file\n", 1,
                 "mol.xyz", xyz_text},
        run_case{"nor an input spelled another way", {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}},
                 "mol\n./mol.pdb\n", both_prompts, "Error: output file './mol.pdb' is an input file\n", 1,
                 "mol.pdb", pdb_text},
        run_case{"no answer at the first prompt", {}, "", first_prompt, "Error: no file name given\n", 1,
                 "out", std::nullopt},
        run_case{"no answer at the second prompt", {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}}, "mol\n",
                 both_prompts, "Error: no file name given\n", 1, "mol.lab", std::nullopt},
        run_case{"a base name at its limit is taken", {}, long_base + "\n", first_prompt,
                 "Error: cannot open '" + long_base + ".xyz' for reading\n", 1, "out", std::nullopt},
        run_case{"a base name over its limit is refused", {}, long_base + "b\n", first_prompt,
                 "Error: file name too long (at most 235 bytes)\n", 1, "out", std::nullopt},
        run_case{"an output name at its limit is taken", {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}},
                 "mol\n" + long_output + "\r\n", both_prompts, "", 0, long_output, listing},
        run_case{"an output name over its limit is refused", {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}},
                 "mol\n" + long_output + "o\n", both_prompts,
                 "Error: file name too long (at most 239 bytes)\n", 1, long_output + "o", std::nullopt}));

// --- Names as arguments -------------------------------------------------------

// A run with arguments: `xyzlabel ARGUMENTS`, answers on standard input.
struct argument_case {
    // One run with arguments. Besides run_case's fields, it can accept any standard output that
    // starts with the expected text, which the help rows need.
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::string answers;
    // Compared whole, or only as a prefix when out_starts_with is set.
    std::string expected_out;  // the start of standard output when `out_starts_with`
    bool out_starts_with;
    std::string expected_err;
    int expected_status;
    std::string output_name;                     // the file to check
    // An empty optional means the output file must not exist after the run.
    std::optional<std::string> expected_output;  // nothing: the file must not exist
};

// Lets gtest name each parameter by its description.
std::ostream& operator<<(std::ostream& os, const argument_case& c) { return os << c.what; }

class argument_table : public ::testing::TestWithParam<argument_case> {};

// Unlike run_table, the arguments go to the program, and standard output is also converted with
// as_written, because here it can carry help, version text or a listing with line feeds.
TEST_P(argument_table, prints_writes_and_ends_as_expected)
{
    const argument_case& c = GetParam();
    temp_folder folder;
    for (const auto& [name, contents] : c.files)
        write_file(folder / name, contents);
    run_options options;
    options.arguments = c.arguments;
    const run_result run = run_program(program, folder.path(), c.answers, options);
    // The prefix check cuts run.out to the expected length. A shorter output fails rather than
    // throwing, since substr accepts a count past the end.
    const std::string expected_out = as_written(c.expected_out);
    if (c.out_starts_with)
        EXPECT_EQ(run.out.substr(0, expected_out.size()), expected_out);
    else
        EXPECT_EQ(run.out, expected_out);
    EXPECT_EQ(run.err, as_written(c.expected_err));
    EXPECT_EQ(run.status, c.expected_status);
    if (c.expected_output) {
        // As in run_table: an input that the run had to leave untouched is compared with its bytes
        // as written into the folder.
        const bool left_as_it_was = std::any_of(c.files.begin(), c.files.end(), [&c](const auto& file) {
            return file.first == c.output_name && file.second == c.expected_output;
        });
        EXPECT_EQ(read_file(folder / c.output_name),
                  left_as_it_was ? *c.expected_output : as_written(*c.expected_output));
    } else {
        EXPECT_FALSE(fs::exists(folder / c.output_name));
    }
}

// The two files of xyz_text and pdb_text under the base name "mol", shared by many rows.
const std::vector<std::pair<std::string, std::string>> molecule = {{"mol.xyz", xyz_text},
                                                                    {"mol.pdb", pdb_text}};
// The first line of the help. The help rows compare only this line, leaving the rest to
// help_text's own test.
const std::string usage = "Usage: xyzlabel [OPTION]... [BASE [OUTPUT]]\n";
// The full standard output of --version: XYZLABEL_VERSION comes from the build, and a single
// licence line follows.
const std::string version = "xyzlabel " XYZLABEL_VERSION "\n"
                            "Copyright 2026 The xyzlabel authors; MIT licence, with no warranty.\n";
const std::string unknown_option = "Error: unknown option '--bogus' (try 'xyzlabel --help')\n";
const std::string too_many_names = "Error: too many names (try 'xyzlabel --help')\n";
// Answers that would name other files, to show which names a run took.
const std::string other_answers = "other\nother.lab\n";
// Gives the "accented names" and "names in UTF-8" rows a name of non-ASCII bytes, to show such
// names reach the files and the messages unchanged.
const std::string cafe = "caf\xc3\xa9";

INSTANTIATE_TEST_SUITE_P(
    arguments, argument_table,
    ::testing::Values(
        argument_case{"--help", {"--help"}, molecule, other_answers, usage, true, "", 0, "mol.lab", std::nullopt},
        argument_case{"-h", {"-h"}, molecule, other_answers, usage, true, "", 0, "mol.lab", std::nullopt},
        argument_case{"--version", {"--version"}, molecule, other_answers, version, false, "", 0, "mol.lab",
                      std::nullopt},
        argument_case{"an option after the names", {"mol", "mol.lab", "--version"}, molecule, "", version,
                      false, "", 0, "mol.lab", std::nullopt},
        argument_case{"two names: no prompt, no answer read", {"mol", "mol.lab"}, molecule, other_answers, "",
                      false, "", 0, "mol.lab", listing},
        argument_case{"one name: the output name is asked for", {"mol"}, molecule, "mol.lab\n",
                      "Output filename: ", false, "", 0, "mol.lab", listing},
        argument_case{"one name and no answer", {"mol"}, molecule, "", "Output filename: ", false,
                      "Error: no file name given\n", 1, "mol.lab", std::nullopt},
        argument_case{"-- then names that start with '-'",
                      {"--", "-mol", "-mol.lab"},
                      {{"-mol.xyz", xyz_text}, {"-mol.pdb", pdb_text}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "-mol.lab",
                      listing},
        argument_case{"a name that starts with '-' without --", {"-mol", "out"},
                      {{"-mol.xyz", xyz_text}, {"-mol.pdb", pdb_text}}, "", "", false,
                      "Error: unknown option '-mol' (try 'xyzlabel --help')\n", 1, "out", std::nullopt},
        argument_case{"an unknown option", {"--bogus", "mol", "mol.lab"}, molecule, other_answers, "", false,
                      unknown_option, 1, "mol.lab", std::nullopt},
        argument_case{"an unknown option after the names", {"mol", "mol.lab", "--bogus"}, molecule,
                      other_answers, "", false, unknown_option, 1, "mol.lab", std::nullopt},
        argument_case{"three names", {"mol", "mol.lab", "extra"}, molecule, other_answers, "", false,
                      too_many_names, 1, "mol.lab", std::nullopt},
        argument_case{"a base name too long as an argument", {long_base + "b", "out"}, molecule, other_answers,
                      "", false, "Error: file name too long (at most 235 bytes)\n", 1, "out", std::nullopt},
        argument_case{"an output name too long as an argument", {"mol", long_output + "o"}, molecule,
                      other_answers, "", false, "Error: file name too long (at most 239 bytes)\n", 1,
                      long_output + "o", std::nullopt},
        argument_case{"the output given as an input", {"mol", "mol.xyz"}, molecule, other_answers, "", false,
                      "Error: output file 'mol.xyz' is an input file\n", 1, "mol.xyz", xyz_text},
        argument_case{"accented names",
                      {cafe, cafe + ".lab"},
                      {{cafe + ".xyz", xyz_text}, {cafe + ".pdb", pdb_text}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      cafe + ".lab",
                      listing},
        argument_case{"an accented output name in a message", {"mol", "nowhere/" + cafe}, molecule, "", "",
                      false, "Error: cannot open 'nowhere/" + cafe + "' for writing\n", 1, "nowhere",
                      std::nullopt}));

// --- Names given to options, and the standard streams -----------------------

// A QM program's XYZ file and a structure's PDB file, of different names.
const std::vector<std::pair<std::string, std::string>> opt_and_entry = {{"opt.xyz", xyz_text},
                                                                         {"1hpv.pdb", pdb_text}};
// The message when -o closes the argument list with no file name.
const std::string missing_output_value = "Error: option '-o' needs a file name (try 'xyzlabel --help')\n";
const std::string output_for_standard_input =
    "Error: the output must be named when the XYZ file is read from standard input (try 'xyzlabel --help')\n";
// The same two-atom frame twice: a trajectory of two frames that each need the PDB file's records.
const std::string two_frames = xyz_text + xyz_text;

// Some rows use "-" as a name. An output of "-" sends the listing to standard output, and checking
// the name "-" confirms no file of that name is made. In the "-o" then "-" row, the prompt moves
// to standard error, so first_prompt is the expected error text. The -n rows show an existing
// output left as "old" with the run refused, while a new output or standard output is still
// written.
INSTANTIATE_TEST_SUITE_P(
    name_options, argument_table,
    ::testing::Values(
        argument_case{"-x, -p and -o", {"-x", "opt.xyz", "-p", "1hpv.pdb", "-o", "opt.lab"}, opt_and_entry,
                      other_answers, "", false, "", 0, "opt.lab", listing},
        argument_case{"the long forms with =", {"--xyz=opt.xyz", "--pdb=1hpv.pdb", "--output=opt.lab"},
                      opt_and_entry, other_answers, "", false, "", 0, "opt.lab", listing},
        argument_case{"the long forms with the name after them",
                      {"--output", "opt.lab", "--xyz", "opt.xyz", "--pdb", "1hpv.pdb"}, opt_and_entry,
                      other_answers, "", false, "", 0, "opt.lab", listing},
        argument_case{"both inputs named: a lone name is the output", {"-x", "opt.xyz", "-p", "1hpv.pdb", "opt.lab"},
                      opt_and_entry, other_answers, "", false, "", 0, "opt.lab", listing},
        argument_case{"both inputs named: only the output is asked for", {"-x", "opt.xyz", "-p", "1hpv.pdb"},
                      opt_and_entry, "opt.lab\n", "Output filename: ", false, "", 0, "opt.lab", listing},
        argument_case{"the base name gives the XYZ file", {"-p", "1hpv.pdb", "opt", "opt.lab"}, opt_and_entry,
                      other_answers, "", false, "", 0, "opt.lab", listing},
        argument_case{"the base name gives the PDB file", {"-x", "opt.xyz", "1hpv", "opt.lab"}, opt_and_entry,
                      other_answers, "", false, "", 0, "opt.lab", listing},
        argument_case{"the base name asked for, the output given by -o", {"-p", "1hpv.pdb", "-o", "opt.lab"},
                      opt_and_entry, "opt\n", first_prompt, false, "", 0, "opt.lab", listing},
        argument_case{"a name given to an option is used as given",
                      {"-x", "opt", "-p", "1hpv.pdb", "opt.lab"}, opt_and_entry, "", "", false,
                      "Error: cannot open 'opt' for reading\n", 1, "opt.lab", std::nullopt},
        argument_case{"a whole name given to an option gets no hint",
                      {"-x", "other.xyz", "-p", "1hpv.pdb", "opt.lab"}, opt_and_entry, "", "", false,
                      "Error: cannot open 'other.xyz' for reading\n", 1, "opt.lab", std::nullopt},
        argument_case{"a base name with an extension beside an option", {"-x", "opt.xyz", "1hpv.pdb", "opt.lab"},
                      opt_and_entry, "", "", false,
                      "Error: cannot open '1hpv.pdb.pdb' for reading\n" + extension_hint("1hpv"), 1, "opt.lab",
                      std::nullopt},
        argument_case{"an empty base name beside an option", {"-x", "opt.xyz", "", "opt.lab"}, opt_and_entry,
                      other_answers, "", false, "Error: no file name given\n", 1, "opt.lab", std::nullopt},
        argument_case{"an output given twice", {"-o", "a.lab", "mol", "b.lab"}, molecule, other_answers, "", false,
                      too_many_names, 1, "a.lab", std::nullopt},
        argument_case{"-o given twice", {"-o", "a.lab", "-o", "b.lab", "mol"}, molecule, other_answers, "",
                      false, too_many_names, 1, "b.lab", std::nullopt},
        argument_case{"both inputs named and two names", {"-x", "opt.xyz", "-p", "1hpv.pdb", "opt", "opt.lab"},
                      opt_and_entry, other_answers, "", false, too_many_names, 1, "opt.lab", std::nullopt},
        argument_case{"a missing value", {"mol", "-o"}, molecule, other_answers, "", false, missing_output_value,
                      1, "mol.lab", std::nullopt},
        argument_case{"the output names an input through an option",
                      {"-x", "opt.xyz", "-p", "1hpv.pdb", "-o", "./opt.xyz"}, opt_and_entry, "", "", false,
                      "Error: output file './opt.xyz' is an input file\n", 1, "opt.xyz", xyz_text},
        argument_case{"the output names the input an option named", {"-p", "1hpv.pdb", "opt", "1hpv.pdb"},
                      opt_and_entry, "", "", false, "Error: output file '1hpv.pdb' is an input file\n", 1,
                      "1hpv.pdb", pdb_text},
        argument_case{"a name given to -x has the limit of a whole name",
                      {"-x", long_output, "-p", "1hpv.pdb", "out"}, opt_and_entry, "", "", false,
                      "Error: cannot open '" + long_output + "' for reading\n", 1, "out", std::nullopt},
        argument_case{"a name given to -p over that limit", {"-p", long_output + "o", "opt", "out"}, opt_and_entry,
                      "", "", false, "Error: file name too long (at most 239 bytes)\n", 1, "out", std::nullopt},
        argument_case{"the XYZ file from standard input, the listing to standard output",
                      {"-x", "-", "-p", "1hpv.pdb", "-"}, opt_and_entry, xyz_text, listing, false, "", 0, "-",
                      std::nullopt},
        argument_case{"the XYZ file from standard input into a named output", {"-x", "-", "1hpv", "opt.lab"},
                      opt_and_entry, xyz_text, "", false, "", 0, "opt.lab", listing},
        argument_case{"the XYZ file from standard input and no output named", {"-x", "-", "-p", "1hpv.pdb"},
                      opt_and_entry, xyz_text, "", false, output_for_standard_input, 1, "-", std::nullopt},
        argument_case{"the PDB file from standard input", {"-p", "-", "opt", "opt.lab"}, opt_and_entry, pdb_text,
                      "", false, "", 0, "opt.lab", listing},
        // A file on standard input is read again for each frame, as by name.
        argument_case{"the PDB file from standard input, two frames", {"-p", "-", "opt", "opt.lab"},
                      {{"opt.xyz", two_frames}}, pdb_text, "", false, "", 0, "opt.lab", listing + listing},
        argument_case{"both inputs from standard input", {"-x", "-", "-p", "-", "out"}, molecule, xyz_text, "",
                      false, "Error: the XYZ and PDB files cannot both be read from standard input\n", 1, "out",
                      std::nullopt},
        argument_case{"the listing to standard output", {"mol", "-"}, molecule, other_answers, listing, false, "",
                      0, "-", std::nullopt},
        argument_case{"with the listing on standard output the prompt goes to standard error", {"-o", "-"},
                      molecule, "mol\n", listing, false, first_prompt, 0, "-", std::nullopt},
        argument_case{"a typed '-' is a file name", {"mol"}, molecule, "-\n", "Output filename: ", false, "", 0,
                      "-", listing},
        argument_case{"--no-clobber and an existing output",
                      {"--no-clobber", "mol", "mol.lab"},
                      {molecule[0], molecule[1], {"mol.lab", "old"}},
                      "",
                      "",
                      false,
                      "Error: output file 'mol.lab' exists\n",
                      1,
                      "mol.lab",
                      "old"},
        argument_case{"-n and a typed output that exists", {"-n", "mol"},
                      {molecule[0], molecule[1], {"mol.lab", "old"}}, "mol.lab\n", "Output filename: ", false,
                      "Error: output file 'mol.lab' exists\n", 1, "mol.lab", "old"},
        argument_case{"-n and a new output", {"-n", "mol", "mol.lab"}, molecule, "", "", false, "", 0, "mol.lab",
                      listing},
        argument_case{"-n and standard output", {"-n", "mol", "-"}, molecule, "", listing, false, "", 0, "-",
                      std::nullopt},
        argument_case{"without -n an existing output is written over", {"mol", "mol.lab"},
                      {molecule[0], molecule[1], {"mol.lab", "old"}}, "", "", false, "", 0, "mol.lab",
                      listing}));

// --- The PDB format -----------------------------------------------------------

// An entry with header records, TER, a water, CONECT and END, and an
// optimised geometry of its atoms.
const std::string entry_pdb =
    "HEADER    PEPTIDE FRAGMENT                        01-JAN-26   1ABC              \n"
    "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 P 1           1          \n"
    "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N  \n"
    "ATOM      2  CA  MET A   1      12.560  13.207   2.100  1.00 20.00           C  \n"
    "TER       3      MET A   1                                                      \n"
    "HETATM    4  O   HOH A 101      -5.000   0.000   1.000  1.00 30.00           O  \n"
    "CONECT    1    2\n"
    "END\n";
// The coordinates test rounding to three decimals in an 8-column field. Per entry_written,
// 11.2004999 becomes 11.200, 1.25e+01 becomes 12.500, -0.0004 becomes -0.000, -999.9994 becomes
// -999.999, and -5.0005 becomes -5.001.
const std::string entry_xyz = "3\noptimised\n"
                              "N     11.2004999   13.1   2.0\n"
                              "C     1.25e+01    -0.0004  -999.9994\n"
                              "O     -5.0005      0.0     1.0\n";
// Only columns 31-54 of the ATOM and HETATM records change. In the second record, -999.999 fills
// its eight columns, so it touches the y value: "-0.000-999.999". HEADER, CRYST1, TER, CONECT and
// END are copied unchanged.
const std::string entry_written =
    "HEADER    PEPTIDE FRAGMENT                        01-JAN-26   1ABC              \n"
    "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 P 1           1          \n"
    "ATOM      1  N   MET A   1      11.200  13.100   2.000  1.00 20.00           N  \n"
    "ATOM      2  CA  MET A   1      12.500  -0.000-999.999  1.00 20.00           C  \n"
    "TER       3      MET A   1                                                      \n"
    "HETATM    4  O   HOH A 101      -5.001   0.000   1.000  1.00 30.00           O  \n"
    "CONECT    1    2\n"
    "END\n";
// The two files are named apart (opt.xyz and mol.pdb), so the PDB-format rows name them with -x
// and -p.
const std::vector<std::pair<std::string, std::string>> entry = {{"opt.xyz", entry_xyz}, {"mol.pdb", entry_pdb}};
const std::vector<std::string> pdb_arguments = {"-f", "pdb", "-x", "opt.xyz", "-p", "mol.pdb"};

// Appends the given arguments to pdb_arguments. pdb_run({"-o", "opt.pdb"}) gives the six fixed
// arguments and then "-o" and "opt.pdb".
std::vector<std::string> pdb_run(std::vector<std::string> more)
{
    std::vector<std::string> arguments = pdb_arguments;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The entry with its first atom line changed: the records before it stay.
std::vector<std::pair<std::string, std::string>> entry_with_atom_line(const std::string& line)
{
    std::string xyz = entry_xyz;
    const std::size_t first = xyz.find("C ");
    xyz.replace(first, xyz.find('\n', first) - first, line);
    return {{"opt.xyz", xyz}, {"mol.pdb", entry_pdb}};
}
const std::string entry_to_first_atom = entry_written.substr(0, entry_written.find("ATOM      2"));

INSTANTIATE_TEST_SUITE_P(
    pdb_format, argument_table,
    ::testing::Values(
        argument_case{"an entry with its coordinates replaced", pdb_run({"-o", "opt.pdb"}), entry, "", "", false, "",
                      0, "opt.pdb", entry_written},
        argument_case{"the long form, to standard output", {"--format=pdb", "-x", "opt.xyz", "-p", "mol.pdb", "-"},
                      entry, "", entry_written, false, "", 0, "-", std::nullopt},
        argument_case{"every layout of XYZ line", {"-f", "pdb", "-x", "l.xyz", "-p", "l.pdb", "out"},
                      {{"l.xyz", layouts_xyz}, {"l.pdb", layouts_pdb}}, "", "", false, "", 0, "out", layouts_pdb},
        argument_case{"the listing by name", {"--format", "listing", "mol", "mol.lab"}, molecule, "", "", false, "",
                      0, "mol.lab", listing},
        argument_case{"a coordinate too wide", pdb_run({"opt.pdb"}), entry_with_atom_line("C 1 2 -1000"), "", "",
                      false, "Error: line 4 of 'opt.xyz' has a coordinate that does not fit a PDB record: '-1000'\n",
                      1, "opt.pdb", entry_to_first_atom},
        argument_case{"two coordinates", pdb_run({"opt.pdb"}), entry_with_atom_line("C 1 2"), "", "", false,
                      "Error: line 4 of 'opt.xyz' has no three coordinates\n", 1, "opt.pdb", entry_to_first_atom},
        argument_case{"a coordinate that is no number", pdb_run({"opt.pdb"}), entry_with_atom_line("C 1 2 0x10"), "",
                      "", false, "Error: line 4 of 'opt.xyz' has a coordinate that is not a number: '0x10'\n", 1,
                      "opt.pdb", entry_to_first_atom},
        argument_case{"an element that disagrees", pdb_run({"opt.pdb"}), entry_with_atom_line("S 1 2 3"), "", "",
                      false,
                      "Error: element mismatch: line 4 of 'opt.xyz' has S, line 4 of 'mol.pdb' has C" + wrong_order_hint, 1,
                      "opt.pdb", entry_to_first_atom},
        argument_case{"a record read as tokens", pdb_run({"opt.pdb"}),
                      {{"opt.xyz", entry_xyz},
                       {"mol.pdb", "HEADER    T\nATOM 1 N MET A 1 11.104 13.207 2.100\n"}},
                      "", "", false,
                      "Error: line 2 of 'mol.pdb' is an atom record without fixed columns, which the pdb format "
                      "cannot fill\n",
                      1, "opt.pdb", "HEADER    T\n"},
        argument_case{"--no-clobber and an existing output", pdb_run({"-n", "opt.pdb"}),
                      {entry[0], entry[1], {"opt.pdb", "old"}}, "", "", false, "Error: output file 'opt.pdb' exists\n",
                      1, "opt.pdb", "old"},
        argument_case{"an unknown format", {"-f", "mol2", "mol", "out"}, molecule, "", "", false,
                      "Error: unknown format 'mol2' (try 'xyzlabel --help')\n", 1, "out", std::nullopt},
        argument_case{"a format name in capitals", {"-f", "PDB", "-x", "opt.xyz", "-p", "mol.pdb", "opt.pdb"},
                      entry, "", "", false, "", 0, "opt.pdb", entry_written}));

// --- Labels of other fields (--label) -----------------------------------------

// A water as Open Babel writes one with hydrogens added: both named H.
const std::string water_pdb = "HETATM    1  O   HOH A   1       0.000   0.000   0.117  1.00  0.00           O\n"
                              "HETATM    2  H   HOH A   1       0.000   0.757  -0.469  1.00  0.00           H\n"
                              "HETATM    3  H   HOH A   1       0.000  -0.757  -0.469  1.00  0.00           H\n";
// Both hydrogens share a name, residue and chain, so the default label cannot tell them apart. The
// --label rows can.
const std::string water_xyz = "3\nwater\n"
                              "O             0.000000    0.000000    0.117300\n"
                              "H             0.000000    0.757200   -0.469200\n"
                              "H             0.000000   -0.757200   -0.469200\n";
// Named w, so the rows use "w" as the base name.
const std::vector<std::pair<std::string, std::string>> water = {{"w.xyz", water_xyz}, {"w.pdb", water_pdb}};

// The water's listing with the labels given, in order.
std::string water_listing(const std::vector<std::string>& labels)
{
    // water_xyz's lines: the count and comment, then one atom line each.
    const std::vector<std::string> lines = lines_of(water_xyz);
    std::string text = "3\nwater\n";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::string field = labels[i];
        // Pads each label to at least 19 bytes, then adds a space and the atom line from column 11
        // on. "O.1" becomes "O.1" and 16 blanks, then one blank and the bytes after the first ten
        // columns, so the coordinates land ten columns right of where they stood.
        field.resize(std::max<std::size_t>(field.size(), 19), ' ');
        text += field + " " + lines[i + 2].substr(10) + "\n";
    }
    return text;
}

// The listing of the layouts with each label replaced by the atom's number,
// left-justified in the label's place: a label that fits its field leaves
// the coordinates where the default label leaves them.
std::string numbered(const std::string& listing_text)
{
    // Only the first two lines of the whole text are kept as header, so this suits one frame. For
    // two frames the tests call it once per listing.
    std::string text;
    int index = 0;
    for (const std::string& line : lines_of(listing_text)) {
        if (++index > 2) {
            // For a line past the header, the label is the part before the first blank or tab. It
            // is replaced by the line's index in the frame, padded to the same width. "CA.MET.1.A
            // 12.560" has its first blank at 10, so it becomes "2" and nine blanks before the rest
            // of the line.
            const std::string number = std::to_string(index - 2);
            text += number + std::string(line.find_first_of(" \t") - number.size(), ' ') +
                    line.substr(line.find_first_of(" \t"));
        } else {
            text += line;
        }
        text += "\n";
    }
    // lines_of drops a final line feed, and one is added after every line here. The extra one is
    // removed only when the given text lacked it.
    if (listing_text.back() != '\n')
        text.pop_back();
    return text;
}

// The six-digit serial takes one column more than the record's serial field, so every later column
// sits one place to the right. The expected label shows each field is still read: name CB, residue
// ASN, seq 52A, chain B, altloc A, segment PROB.
const std::string the_record_with_every_field =
    "ATOM  100000  CB AASN B  52A     11.104  13.207   2.100  0.50 20.00      PROB C\n";

// The same atom as mmCIF rows (which have no segment), the last with its
// values in quotes, its insertion code and alternate location missing.
const std::string the_rows_with_every_field =
    "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
    "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.auth_seq_id\n"
    "_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
    "_atom_site.auth_asym_id\n"
    "ATOM 100000 C CB A ASN C 52 A 11.104 13.207 2.100 B\n"
    "ATOM 100001 C CB B ASN C 52 A 11.104 13.207 2.100 B\n"
    "ATOM '100002' 'C' 'CG' . 'ASN' 'C' '52' ? 1 2 3 'B'\n#\n";

// Several label forms appear: with "." or ":" between fields, with spaces between all ten fields,
// and with "/" under --segment-as-chain. The "index" rows number atoms from 1 in every frame,
// keeping each layout's columns. The last three rows have no files at all, so their errors show
// the label is checked before any file is opened.
INSTANTIATE_TEST_SUITE_P(
    labels, argument_table,
    ::testing::Values(
        argument_case{"hydrogens told apart by their number in the frame", {"--label", "name.index", "w", "w.lab"},
                      water, "", "", false, "", 0, "w.lab", water_listing({"O.1", "H.2", "H.3"})},
        argument_case{"by their serial, the = form", {"--label=res:serial", "w", "w.lab"}, water, "", "", false, "", 0,
                      "w.lab", water_listing({"HOH:1", "HOH:2", "HOH:3"})},
        argument_case{"the default, named", {"--label", "name.res.seq.chain", "mol", "mol.lab"}, molecule, "", "",
                      false, "", 0, "mol.lab", listing},
        argument_case{"every field of a shifted record",
                      {"--label", "name res seq chain serial index element icode segment altloc", "-x", "one.xyz",
                       "-p", "one.pdb", "-"},
                      {{"one.xyz", "1\none\nC             11.104   13.207    2.100\n"},
                       {"one.pdb", the_record_with_every_field}},
                      "", "1\none\nCB ASN 52A B 100000 1 C A PROB A     11.104   13.207    2.100\n", false, "", 0, "-",
                      std::nullopt},
        argument_case{"every field of mmCIF rows, read alone, in the common layout and in quotes",
                      {"--label", "name res seq chain serial index element icode segment altloc", "-x", "one.xyz",
                       "-p", "one.cif", "-"},
                      {{"one.xyz", "3\none\nC 11.104 13.207 2.100\nC 11.104 13.207 2.100\nC 1 2 3\n"},
                       {"one.cif", the_rows_with_every_field}},
                      "",
                      "3\none\nCB ASN 52A B 100000 1 C A  A 11.104 13.207 2.100\n"
                      "CB ASN 52A B 100001 2 C A  B 11.104 13.207 2.100\n"
                      "CG ASN 52 B 100002 3 C    1 2 3\n",
                      false, "", 0, "-", std::nullopt},
        argument_case{"every frame numbered from 1", {"--label", "index", "mol", "-"},
                      {{"mol.xyz", two_frames}, {"mol.pdb", pdb_text}}, "", numbered(listing) + numbered(listing),
                      false, "", 0, "-", std::nullopt},
        argument_case{"the columns of every layout kept", {"--label", "index", "l", "l.lab"},
                      {{"l.xyz", layouts_xyz}, {"l.pdb", layouts_pdb}}, "", "", false, "", 0, "l.lab",
                      numbered(layouts_listing)},
        argument_case{"--segment-as-chain gives the chain field the segment",
                      {"--segment-as-chain", "--label", "chain/seq", "-x", "s.xyz", "-p", "s.pdb", "-"},
                      {{"s.xyz", "1\nsegment\nN             11.104   13.207    2.100\n"},
                       {"s.pdb", "ATOM      1  N   MET     1      11.104  13.207   2.100  1.00 20.00      PROA N\n"}},
                      "", "1\nsegment\nPROA/1                  11.104   13.207    2.100\n", false, "", 0, "-",
                      std::nullopt},
        argument_case{"the PDB format writes no label", {"--label", "serial", "-f", "pdb", "-x", "mol.xyz", "-p",
                      "mol.pdb", "mol.out"}, molecule, "", "", false, "", 0, "mol.out", pdb_text},
        // Refused before any file is opened: the inputs are missing.
        argument_case{"an unknown field", {"--label", "name.atom", "none", "out"}, {}, "", "", false,
                      "Error: unknown label field 'atom' (try 'xyzlabel --help')\n", 1, "out", std::nullopt},
        argument_case{"a label of no field", {"--label", "--", "none", "out"}, {}, "", "", false,
                      "Error: the label '--' names no field (try 'xyzlabel --help')\n", 1, "out", std::nullopt},
        argument_case{"--label at the end", {"none", "out", "--label"}, {}, "", "", false,
                      "Error: option '--label' needs fields (try 'xyzlabel --help')\n", 1, "out", std::nullopt}));

// --- The extended XYZ format -------------------------------------------------

const std::string extxyz_columns =
    "Properties=species:S:1:pos:R:3:atom_name:S:1:residue_name:S:1:residue_number:S:1:chain:S:1";
// A frame with a Properties column line and the comment moved into comment=, each atom line
// gaining four columns: atom name, residue name, residue number and chain from its record.
const std::string extxyz = "2\n" + extxyz_columns + " comment=\"dipeptide fragment\"\n"
                           "N             11.104   13.207    2.100 N MET 1 A\n"
                           "C             12.560   13.207    2.100 CA MET 1 A\n";

// The failing rows show what extxyz needs. A file whose first line is no atom count leaves an
// empty output. An atom line with four values after its element is refused. Only the first atom's
// line, which was written before the failure, is kept.
INSTANTIATE_TEST_SUITE_P(
    extxyz_format, argument_table,
    ::testing::Values(
        argument_case{"the molecule as extended XYZ", {"-f", "extxyz", "mol", "mol.extxyz"}, molecule, "", "", false,
                      "", 0, "mol.extxyz", extxyz},
        argument_case{"the long form, to standard output", {"--format=extxyz", "-x", "opt.xyz", "-p", "1hpv.pdb", "-"},
                      opt_and_entry, "", extxyz, false, "", 0, "-", std::nullopt},
        argument_case{"the XYZ file from standard input", {"-f", "extxyz", "-x", "-", "1hpv", "opt.extxyz"},
                      opt_and_entry, xyz_text, "", false, "", 0, "opt.extxyz", extxyz},
        argument_case{"a trajectory, every frame", {"-f", "extxyz", "-p", "-", "opt", "opt.extxyz"},
                      {{"opt.xyz", two_frames}}, pdb_text, "", false, "", 0, "opt.extxyz", extxyz + extxyz},
        argument_case{"an XYZ file without a count line", {"-f", "extxyz", "mol", "mol.extxyz"},
                      {{"mol.xyz", xyz_text.substr(2)}, {"mol.pdb", pdb_text}}, "", "", false,
                      "Error: the first line of 'mol.xyz' is no atom count, which the extxyz format needs at the "
                      "start of every frame\n",
                      1, "mol.extxyz", ""},
        argument_case{"an atom line with a value more",
                      {"-f", "extxyz", "mol", "mol.extxyz"},
                      {{"mol.xyz", xyz_text.substr(0, xyz_text.size() - 1) + " 0.25\n"}, {"mol.pdb", pdb_text}},
                      "",
                      "",
                      false,
                      "Error: line 4 of 'mol.xyz' has 4 values after its element, not the 3 its frame's columns "
                      "give\n",
                      1,
                      "mol.extxyz",
                      extxyz.substr(0, extxyz.find("\nC") + 1)}));

// An XYZ file on standard input that can be read again (a file) is looked
// ahead in as by name; from a pipe its frames cannot be counted before they
// are written, and one frame is one model.
TEST(pdb_format, an_xyz_file_from_a_pipe_is_one_model_per_frame)
{
    // Builds the expected output for a pipe. The header records stay. "MODEL        1" is put
    // before the first ATOM record and "ENDMDL" after the last HETATM, and CONECT and END follow.
    const std::size_t atoms = entry_written.find("ATOM");
    const std::string models = entry_written.substr(0, atoms) + "MODEL        1\n" +
                               entry_written.substr(atoms, entry_written.find("CONECT") - atoms) +
                               "ENDMDL\nCONECT    1    2\nEND\n";
    // The same XYZ bytes reach standard input from a file and then from a pipe. Only the pipe run
    // must give the output with MODEL and ENDMDL around its single frame.
    for (const answers_source source : {answers_source::file, answers_source::pipe}) {
        const bool pipe = source == answers_source::pipe;
        SCOPED_TRACE(pipe ? "pipe" : "file");
        temp_folder folder;
        write_file(folder / "mol.pdb", entry_pdb);
        run_options options;
        options.answers_from = source;
        // -x - takes the XYZ file from standard input, and -o names the output.
        options.arguments = {"-f", "pdb", "-x", "-", "-p", "mol.pdb", "-o", "opt.pdb"};
        const run_result run = run_program(program, folder.path(), entry_xyz, options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        // A file on standard input gives entry_written unchanged, like a file given by name.
        EXPECT_EQ(read_file(folder / "opt.pdb"), as_written(pipe ? models : entry_written));
    }
}

// The examples' XYZ files hold their PDB files' coordinates, the trajectory
// one frame per model: the PDB format gives each PDB file back, byte for
// byte but for the platform's line ends.
TEST(pdb_format, gives_back_the_examples)
{
    // The three examples, each copied into a fresh folder with both its files.
    for (const std::string molecule : {"tripeptide", "assembly", "trajectory"}) {
        SCOPED_TRACE(molecule);
        temp_folder folder;
        for (const char* extension : {".xyz", ".pdb"})
            fs::copy_file(examples / (molecule + extension), folder / (molecule + extension));
        run_options options;
        // Two names as arguments, so no prompt is shown and no answer is read.
        options.arguments = {"-f", "pdb", molecule, "out.pdb"};
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        // The expected file is the example's own PDB file, compared byte for byte after the
        // platform's line ends are applied.
        EXPECT_EQ(read_file(folder / "out.pdb"), as_written(read_file(examples / (molecule + ".pdb"))));
    }
}

// Runs "/?" in an empty folder, so off Windows it fails to open "/?.xyz".
TEST(arguments, the_systems_help_switch)
{
    temp_folder folder;
    run_options options;
    options.arguments = {"/?"};
    const run_result run = run_program(program, folder.path(), "", options);
    // On Windows only the usage line at the start of standard output is checked.
    if (running_on_windows()) {
        EXPECT_EQ(run.out.substr(0, as_written(usage).size()), as_written(usage));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    } else {
        // A base name like any other.
        EXPECT_EQ(run.err, "Error: cannot open '/?.xyz' for reading\n");
        EXPECT_EQ(run.status, 1);
    }
}

// A pipe is read once: the second frame finds nothing to read again, and the
// first frame's listing stays.
TEST(arguments, a_pdb_file_from_a_pipe_serves_one_frame)
{
    // opt.xyz holds one frame and two.xyz two frames, both against one PDB file sent through a
    // pipe.
    temp_folder folder;
    write_file(folder / "opt.xyz", xyz_text);
    write_file(folder / "two.xyz", two_frames);
    run_options options;
    options.answers_from = answers_source::pipe;
    // The second "-" is the output, so the listing goes to standard output.
    options.arguments = {"-p", "-", "opt", "-"};
    const run_result one = run_program(program, folder.path(), pdb_text, options);
    EXPECT_EQ(one.out, as_written(listing));
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.status, 0);
    // The second run writes to a file so the listing it keeps can be read after the failure.
    options.arguments = {"-p", "-", "two", "two.lab"};
    const run_result two = run_program(program, folder.path(), pdb_text, options);
    // The second frame tries to read the piped PDB file again, which a pipe cannot give.
    EXPECT_EQ(two.err, as_written("Error: cannot read 'standard input'\n"));
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(read_file(folder / "two.lab"), as_written(listing));
}

TEST(arguments, standard_output_that_is_an_input_is_refused)
{
    // Skipped on Windows, because the runner there cannot point standard output at a file in the
    // folder.
    if (running_on_windows())
        GTEST_SKIP() << "the runner cannot send standard output to a file of the folder there";
    temp_folder folder;
    write_file(folder / "mol.xyz", xyz_text);
    write_file(folder / "mol.pdb", pdb_text);
    run_options options;
    options.arguments = {"-x", "-", "-p", "mol.pdb", "-"};
    // Standard output is sent to mol.pdb itself, which is also given with -p, so the program must
    // see the two are one file.
    options.output_to = name_of(folder / "mol.pdb");
    const run_result run = run_program(program, folder.path(), xyz_text, options);
    EXPECT_EQ(run.err, "Error: standard output is an input file\n");
    EXPECT_EQ(run.status, 1);
}

// A full disk under standard output is a failed write, told once, not a
// reader that went away.
TEST(arguments, a_full_standard_output_is_a_failed_write)
{
    if (running_on_windows())
        GTEST_SKIP() << "no full device there";
    temp_folder folder;
    write_file(folder / "mol.xyz", xyz_text);
    write_file(folder / "mol.pdb", pdb_text);
    run_options options;
    options.arguments = {"mol", "-"};
    // A device where every write fails for lack of space.
    options.output_to = "/dev/full";
    const run_result run = run_program(program, folder.path(), "", options);
    // The failed write is reported once as a write error, not ended quietly as when the reader has
    // left.
    EXPECT_EQ(run.err, "Error: cannot write 'standard output'\n");
    EXPECT_EQ(run.status, 1);
}

// `xyzlabel mol - | head -c 100`: the reader goes away long before the end.
// The program stops at once and says nothing, as cat does: on POSIX it ends
// by SIGPIPE, which shells report as status 141; on Windows with status 1.
TEST(arguments, a_reader_that_goes_away_ends_the_run_quietly)
{
    temp_folder folder;
    std::string frames;
    // 20000 frames make an output much longer than the 100 bytes read, so the reader leaves while
    // the program still writes.
    for (int frame = 0; frame < 20000; ++frame)
        frames += xyz_text;
    write_file(folder / "mol.xyz", frames);
    write_file(folder / "mol.pdb", pdb_text);
    // The output is sent to standard output once as the second name and once through -o.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"mol", "-"}, std::vector<std::string>{"-x", "mol.xyz", "-p", "mol.pdb", "-o", "-"}}) {
        SCOPED_TRACE(arguments.back());
        run_options options;
        options.arguments = arguments;
        // The reader takes 100 bytes and closes its end of the pipe.
        options.output_reader_takes = 100;
        const run_result run = run_program(program, folder.path(), "", options);
        // The 100 bytes read must be the start of the listing. Three copies of the one-frame
        // listing are more than enough to cover them.
        EXPECT_EQ(run.out, as_written(listing + listing + listing).substr(0, 100));
        EXPECT_EQ(run.err, "");
        if (running_on_windows()) {
            EXPECT_EQ(run.status, 1);
        } else {
            // On POSIX the run must end by the signal closed_pipe_signal gives, not with an exit
            // status.
            EXPECT_EQ(run.signal, closed_pipe_signal());
        }
    }
}

// `xyzlabel --help | true`, where the reader is gone before a byte is
// written: the help, the version and the listing end alike, quietly, as the
// listing does for `| head` (SIGPIPE on POSIX, status 141 in a shell).
TEST(arguments, every_text_ends_quietly_for_a_reader_that_has_gone)
{
    temp_folder folder;
    write_file(folder / "mol.xyz", xyz_text);
    write_file(folder / "mol.pdb", pdb_text);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
          std::vector<std::string>{"-h"}, std::vector<std::string>{"mol", "-"}}) {
        SCOPED_TRACE(arguments.front());
        run_options options;
        options.arguments = arguments;
        // The pipe's reading end is closed before the program writes anything.
        options.output_reader_gone = true;
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, "");
        if (running_on_windows()) {
            EXPECT_EQ(run.status, 1);
        } else {
            EXPECT_EQ(run.signal, closed_pipe_signal());
        }
    }
}

// The help's last line says where to read more, on the system it runs on:
// Windows has no manual pages, and the zip package holds a README.txt.
TEST(arguments, the_help_ends_with_where_to_read_more)
{
    temp_folder folder;
    run_options options;
    options.arguments = {"--help"};
    const run_result run = run_program(program, folder.path(), "", options);
    // The last line differs by platform. The expected text goes through as_written because help is
    // printed with the platform's line ends.
    const std::string more = as_written(running_on_windows() ? "More: README.txt beside xyzlabel.exe\n"
                                                             : "More: man xyzlabel\n");
    // Asserted first, so the substr below has a start within range.
    ASSERT_GE(run.out.size(), more.size());
    EXPECT_EQ(run.out.substr(run.out.size() - more.size()), more);
    if (running_on_windows()) {
        // On Windows the help must not mention manual pages anywhere.
        EXPECT_EQ(run.out.find("man "), std::string::npos);
    }
    EXPECT_EQ(run.status, 0);
}

// --- Elements -----------------------------------------------------------------

// The same atoms in another order, as a writer that sorts them gives: the
// run stops at the first pair whose elements disagree, the pairs before it
// kept. --no-element-check pairs them all the same.
const std::string n_line = "N             11.104   13.207    2.100\n";
// With n_line, the two atom lines of xyz_text, to be put in any order.
const std::string c_line = "C             12.560   13.207    2.100\n";
const std::string n_labelled = "N.MET.1.A               11.104   13.207    2.100\n";
const std::string element_pdb = "REMARK   1 MADE BY HAND\n" + pdb_text;
// The same records without element columns, as many writers leave them.
const std::string nameless_pdb = "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00\n"
                                 "ATOM      2  CA  MET A   1      12.560  13.207   2.100  1.00 20.00\n";
// The second atom's default label line, with the coordinates shifted ten columns as in `listing`.
const std::string ca_labelled = "CA.MET.1.A              12.560   13.207    2.100\n";
// A CHARMM record: a blank chain, the segment identifier in columns 73-76.
const std::string segment_pdb = "ATOM      1  N   MET     1      11.104  13.207   2.100  1.00 20.00      PROA N\n"
                                "ATOM      2  CA  MET     1      12.560  13.207   2.100  1.00 20.00      PROB C\n";

INSTANTIATE_TEST_SUITE_P(
    elements, argument_table,
    ::testing::Values(
        argument_case{"the atoms in another order",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", "2\nsorted\n" + c_line + n_line}, {"mol.pdb", element_pdb}},
                      "",
                      "",
                      false,
                      "Error: element mismatch: line 3 of 'mol.xyz' has C, line 2 of 'mol.pdb' has N" + wrong_order_hint,
                      1,
                      "mol.lab",
                      "2\nsorted\n"},
        argument_case{"a later atom of another element",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", "2\none wrong\n" + n_line + "S" + c_line.substr(1)}, {"mol.pdb", element_pdb}},
                      "",
                      "",
                      false,
                      "Error: element mismatch: line 4 of 'mol.xyz' has S, line 3 of 'mol.pdb' has C" + wrong_order_hint,
                      1,
                      "mol.lab",
                      "2\none wrong\n" + n_labelled},
        argument_case{"an atom of another element in a later frame",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", "2\na\n" + n_line + c_line + "2\nb\n" + c_line + n_line},
                       {"mol.pdb", element_pdb}},
                      "",
                      "",
                      false,
                      "Error: element mismatch: line 7 of 'mol.xyz' (frame 2) has C, line 2 of 'mol.pdb' has N" +
                          wrong_order_hint,
                      1,
                      "mol.lab",
                      "2\na\n" + n_labelled + "CA.MET.1.A              12.560   13.207    2.100\n2\nb\n"},
        argument_case{"the atoms in another order, the records without element columns",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", "2\nsorted\n" + c_line + n_line}, {"mol.pdb", nameless_pdb}},
                      "",
                      "",
                      false,
                      "Error: element mismatch: line 3 of 'mol.xyz' has C, line 1 of 'mol.pdb' has N" +
                          wrong_order_hint,
                      1,
                      "mol.lab",
                      "2\nsorted\n"},
        argument_case{"atom type numbers as LAMMPS writes them",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", "2\ntypes\n2" + n_line.substr(1) + "1" + c_line.substr(1)},
                       {"mol.pdb", element_pdb}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.lab",
                      "2\ntypes\n" + n_labelled + ca_labelled},
        argument_case{"a blank line after the last record and between frames",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", "2\na\n" + n_line + c_line + "\n  \n2\nb\n" + n_line + c_line},
                       {"mol.pdb", pdb_text + "\n"}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.lab",
                      "2\na\n" + n_labelled + ca_labelled + "2\nb\n" + n_labelled + ca_labelled},
        argument_case{"--segment-as-chain fills a blank chain",
                      {"--segment-as-chain", "mol", "mol.lab"},
                      {{"mol.xyz", "2\nsegments\n" + n_line + c_line}, {"mol.pdb", segment_pdb}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.lab",
                      "2\nsegments\nN.MET.1.PROA            11.104   13.207    2.100\n"
                      "CA.MET.1.PROB           12.560   13.207    2.100\n"},
        argument_case{"a blank chain stays blank without --segment-as-chain",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", "2\nsegments\n" + n_line + c_line}, {"mol.pdb", segment_pdb}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.lab",
                      "2\nsegments\nN.MET.1.                11.104   13.207    2.100\n"
                      "CA.MET.1.               12.560   13.207    2.100\n"},
        argument_case{"--no-element-check pairs them all the same",
                      {"--no-element-check", "mol", "mol.lab"},
                      {{"mol.xyz", "2\nsorted\n" + c_line + n_line}, {"mol.pdb", element_pdb}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.lab",
                      "2\nsorted\nN.MET.1.A               12.560   13.207    2.100\n"
                      "CA.MET.1.A              11.104   13.207    2.100\n"},
        argument_case{"--no-element-check with the dialogue",
                      {"--no-element-check"},
                      {{"mol.xyz", "2\nsorted\n" + c_line + n_line}, {"mol.pdb", element_pdb}},
                      "mol\nmol.lab\n",
                      "Filename (no extension): Output filename: ",
                      false,
                      "",
                      0,
                      "mol.lab",
                      "2\nsorted\nN.MET.1.A               12.560   13.207    2.100\n"
                      "CA.MET.1.A              11.104   13.207    2.100\n"}));

// --- Older entries, other decimal forms, extreme numbers -------------------------

// Each row once gave a wrong result with status 0, or refused what is right.
// An older entry keeps its code and a line number in columns 73-80, so its
// element columns (77-78) hold digits: its atom names stand in for them.
const std::string line_numbered_pdb =
    "ATOM      1  N   PRO A   1      13.120  39.003   5.159  1.00 55.41      1ABC 186\n"
    "ATOM      2  CA  PRO A   1      12.941  39.418   6.575  1.00 31.00      1ABC 187\n"
    "ATOM      3  O   PRO A   1      11.169  14.977   2.445  1.00 20.00      1ABC 188\n";
// A molecular-graphics program's order of the same atoms.
const std::string line_numbered_reordered = "3\nreordered\n"
                                            "C 12.941 39.418 6.575\n"
                                            "N 13.120 39.003 5.159\n"
                                            "O 11.169 14.977 2.445\n";
// Records without element columns, a hydrogen written as deuterium.
const std::string deuterated_pdb = "ATOM      1  N   HIS A   1      11.104  13.207   2.100  1.00 20.00\n"
                                   "ATOM      2  HD1 HIS A   1      12.560  13.207   2.100  1.00 20.00\n";
// D is paired with the record named HD1, which has no element columns, and the run goes on.
const std::string deuterated_xyz = "2\ndeuterated\n"
                                   "N             11.104   13.207    2.100\n"
                                   "D             12.560   13.207    2.100\n";
// Coordinates without a leading zero, as BALL and elNemo write them, beside
// an alternate location and a four-digit residue number next to its chain.
const std::string no_leading_zero_pdb =
    "ATOM      2  CA ALYS I  26        .800   -.020  12.500  0.50 20.00           C\n"
    "HETATM 9876  O   HOH W1000       -.500   2.250    .000  1.00 20.00           O\n";
// The same coordinates as no_leading_zero_pdb's records, written with leading zeros.
const std::string no_leading_zero_xyz = "2\nBALL\n"
                                        "C               0.800   -0.020   12.500\n"
                                        "O              -0.500    2.250    0.000\n";
// A coordinate of a million digits and an exponent of eight.
const std::string huge_token = "1" + std::string(1'000'001, '0') + "e-10000000";

// The huge token is 1, then 1,000,001 zeros, then e-10000000, that is ten to the power 1000001
// times ten to the power -10000000. It is zero to every shown digit, so the record's x column
// becomes 0.000. The pdb-format rows show that a reordered entry leaves an empty output, and that
// coordinates without leading zeros are written back with them.
INSTANTIATE_TEST_SUITE_P(
    entries_and_numbers, argument_table,
    ::testing::Values(
        argument_case{"an older entry's line numbers, the atoms in another order",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", line_numbered_reordered}, {"mol.pdb", line_numbered_pdb}},
                      "",
                      "",
                      false,
                      "Error: element mismatch: line 3 of 'mol.xyz' has C, line 1 of 'mol.pdb' has N" + wrong_order_hint,
                      1,
                      "mol.lab",
                      "3\nreordered\n"},
        argument_case{"an older entry's line numbers in the pdb format, the atoms in another order",
                      {"-f", "pdb", "mol", "mol.out"},
                      {{"mol.xyz", line_numbered_reordered}, {"mol.pdb", line_numbered_pdb}},
                      "",
                      "",
                      false,
                      "Error: element mismatch: line 3 of 'mol.xyz' has C, line 1 of 'mol.pdb' has N" + wrong_order_hint,
                      1,
                      "mol.out",
                      ""},
        argument_case{"deuterium against a hydrogen's name without element columns",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", deuterated_xyz}, {"mol.pdb", deuterated_pdb}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.lab",
                      "2\ndeuterated\n"
                      "N.HIS.1.A               11.104   13.207    2.100\n"
                      "HD1.HIS.1.A             12.560   13.207    2.100\n"},
        argument_case{"coordinates without a leading zero",
                      {"mol", "mol.lab"},
                      {{"mol.xyz", no_leading_zero_xyz}, {"mol.pdb", no_leading_zero_pdb}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.lab",
                      "2\nBALL\n"
                      "CA.LYS.26.I               0.800   -0.020   12.500\n"
                      "O.HOH.1000.W             -0.500    2.250    0.000\n"},
        argument_case{"coordinates without a leading zero in the pdb format",
                      {"-f", "pdb", "mol", "mol.out"},
                      {{"mol.xyz", no_leading_zero_xyz}, {"mol.pdb", no_leading_zero_pdb}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.out",
                      "ATOM      2  CA ALYS I  26       0.800  -0.020  12.500  0.50 20.00           C\n"
                      "HETATM 9876  O   HOH W1000      -0.500   2.250   0.000  1.00 20.00           O\n"},
        argument_case{"a coordinate of a million digits and an eight-digit exponent",
                      {"-f", "pdb", "mol", "mol.out"},
                      {{"mol.xyz", "1\nhuge\nO " + huge_token + " 2.25 0\n"},
                       {"mol.pdb", "HETATM 9876  O   HOH W1000      -1.500   2.250   3.000  1.00 20.00           O\n"}},
                      "",
                      "",
                      false,
                      "",
                      0,
                      "mol.out",
                      "HETATM 9876  O   HOH W1000       0.000   2.250   0.000  1.00 20.00           O\n"}));

// Runs the short and long forms in the same empty folder and compares their whole standard output.
TEST(arguments, short_help_option_prints_the_same_help)
{
    temp_folder folder;
    run_options short_form;
    short_form.arguments = {"-h"};
    run_options long_form;
    long_form.arguments = {"--help"};
    EXPECT_EQ(run_program(program, folder.path(), "", short_form).out,
              run_program(program, folder.path(), "", long_form).out);
}

// Everything in a folder, by name: a file with its bytes, a folder.
std::map<std::string, std::string> contents_of(const fs::path& folder)
{
    // Maps each path, relative to the folder, to "folder" for a directory or "file: " and its
    // bytes for a file. The prefix means a file holding the word "folder" never equals a
    // directory, and std::map orders the entries, so two folders compare the same whatever order
    // the filesystem lists them in.
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        contents[name_of(fs::relative(entry.path(), folder))] =
            entry.is_directory() ? "folder" : "file: " + read_file(entry.path());
    return contents;
}

// Names given as arguments meet every limit, check and message of the
// dialogue: each case runs once with the names typed and once with them as
// arguments, and the two runs must end alike, but for the prompts.
struct same_as_dialogue_case {
    // The files to place, and the two names, which are typed in one run and passed as arguments in
    // the other.
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string base_name;
    std::string output_name;
};

// Lets gtest name each parameter by its description.
std::ostream& operator<<(std::ostream& os, const same_as_dialogue_case& c) { return os << c.what; }

class same_as_dialogue : public ::testing::TestWithParam<same_as_dialogue_case> {};

// Two folders with the same files are used, so each run starts from the same state and neither
// sees the other's output.
TEST_P(same_as_dialogue, ends_as_the_dialogue_does)
{
    const same_as_dialogue_case& c = GetParam();
    temp_folder typed;
    temp_folder given;
    for (const auto& [name, contents] : c.files) {
        write_file(typed / name, contents);
        write_file(given / name, contents);
    }
    // The dialogue run: both names typed, each ending in a line feed.
    const run_result dialogue = run_program(program, typed.path(), c.base_name + "\n" + c.output_name + "\n");
    run_options options;
    options.arguments = {c.base_name, c.output_name};
    const run_result arguments = run_program(program, given.path(), "", options);
    // With both names as arguments, no prompt is printed.
    EXPECT_EQ(arguments.out, "");
    EXPECT_EQ(arguments.err, dialogue.err);
    EXPECT_EQ(arguments.status, dialogue.status);
    // Compares every file and folder left behind, which covers outputs made, left as they were, or
    // never created.
    EXPECT_EQ(contents_of(given.path()), contents_of(typed.path()));
}

// Each row is a case the dialogue already covers above: missing inputs, an extension in the base
// name, empty names, a missing folder, an input spelled another way, and names at and over their
// limits. The row "a missing input and an output name over its limit" shows which of two faults
// both runs report.
INSTANTIATE_TEST_SUITE_P(
    names, same_as_dialogue,
    ::testing::Values(
        same_as_dialogue_case{"the typical run", molecule, "mol", "mol.lab"},
        same_as_dialogue_case{"an existing output", {molecule[0], molecule[1], {"mol.lab", "old"}}, "mol",
                              "mol.lab"},
        same_as_dialogue_case{"a missing XYZ file", {}, "mol", "mol.lab"},
        same_as_dialogue_case{"a missing PDB file", {molecule[0]}, "mol", "mol.lab"},
        same_as_dialogue_case{"an extension in the base name", molecule, "mol.xyz", "mol.lab"},
        same_as_dialogue_case{"an empty base name", {{".xyz", xyz_text}, {".pdb", pdb_text}}, "", "out"},
        same_as_dialogue_case{"an empty output name", molecule, "mol", ""},
        same_as_dialogue_case{"an output in a missing folder", molecule, "mol", "nowhere/out"},
        same_as_dialogue_case{"an input as the output, spelled another way", molecule, "mol", "./mol.pdb"},
        same_as_dialogue_case{"a base name at its limit", {}, long_base, "out"},
        same_as_dialogue_case{"a base name over its limit", molecule, long_base + "b", "out"},
        same_as_dialogue_case{"an output name at its limit", molecule, "mol", long_output},
        same_as_dialogue_case{"an output name over its limit", molecule, "mol", long_output + "o"},
        same_as_dialogue_case{"a missing input and an output name over its limit", {}, "mol",
                              long_output + "o"},
        same_as_dialogue_case{"names in UTF-8",
                              {{cafe + ".xyz", xyz_text}, {cafe + ".pdb", pdb_text}},
                              cafe,
                              "\xe6\xb0\xb4.lab"}));

// --- Compressed files -----------------------------------------------------------

// A molecule of `atoms` atoms and a trajectory of its atoms in `frames`
// frames: enough atoms make a PDB file of more than a MiB, which the
// program inflates on a second thread, and which every frame reads again.
struct generated {
    // The text of the XYZ file and of the PDB file.
    std::string xyz;
    std::string pdb;
};

// Builds `frames` frames of `atoms` atom lines each and one PDB model of the same atoms. Even
// atoms are C and odd atoms O, in both files, so the element check passes. The XYZ x is atom
// modulo 997, then a dot and 100 plus the frame index. Atom 5 in the first frame gives "5.100",
// and atom 1000 gives "3.100".
generated molecule_of(int atoms, int frames)
{
    generated files;
    for (int frame = 0; frame < frames; ++frame) {
        files.xyz += std::to_string(atoms) + "\nframe " + std::to_string(frame + 1) + "\n";
        for (int atom = 0; atom < atoms; ++atom) {
            const std::string x = std::to_string(atom % 997) + "." + std::to_string(100 + frame);
            files.xyz += (atom % 2 == 0 ? "C         " : "O         ") + x + "   1.500  -2.250\n";
        }
    }
    for (int atom = 0; atom < atoms; ++atom) {
        char record[100];
        // Serials wrap at 100000 and residue numbers at 10000, so both fit their five- and
        // four-column fields. Atom 3 gives the serial 3, the name O, chain 'A' + 3 % 3, which is
        // A, residue 1 and element O. Each record is 81 bytes with its line feed, within the
        // 100-byte buffer.
        std::snprintf(record, sizeof record,
                      "ATOM  %5d  %-3s GLY %c%4d       0.000   0.000   0.000  1.00  0.00           %c\n",
                      atom % 100000, atom % 2 == 0 ? "CA" : "O", 'A' + atom % 3, atom / 2 % 10000,
                      atom % 2 == 0 ? 'C' : 'O');
        files.pdb += record;
    }
    return files;
}

// The listing of plain files, as the program writes it.
std::string listing_of(const std::string& xyz, const std::string& pdb)
{
    // Makes the expected listing by running the program on the plain files, so the compressed runs
    // are compared with the program's own output, not a hand-written one.
    temp_folder folder;
    write_file(folder / "mol.xyz", xyz);
    write_file(folder / "mol.pdb", pdb);
    run_options options;
    options.arguments = {"mol", "mol.lab"};
    const run_result run = run_program(program, folder.path(), "", options);
    // Throws when the plain run fails, which ends the calling test with the error text. The
    // compressed runs are then never compared with a message.
    if (run.status != 0)
        throw std::runtime_error("the plain run failed: " + run.err);
    return read_file(folder / "mol.lab");
}

// Either input, compressed, given by name or on standard input from a file
// or a pipe, in one member or in bgzip's many: the same listing as from
// the plain files. The trajectory's PDB file is read again for every frame.
TEST(compressed, inputs_give_the_listing_of_the_plain_files)
{
    // The example trajectory: its expected listing is the example .lab file with the platform's
    // line ends.
    const std::string trajectory_xyz = read_file(examples / "trajectory.xyz");
    const std::string trajectory_pdb = read_file(examples / "trajectory.pdb");
    const std::string expected = as_written(read_file(examples / "trajectory.lab"));
    struct input_case {
        const char* what;
        // "-" sends this file's bytes through standard input instead of writing them to the
        // folder.
        std::string xyz_file;  // the name, or "-" for standard input
        std::string pdb_file;
        std::string xyz;       // the bytes
        std::string pdb;
        answers_source stdin_from;
    };
    // The third row gives plain names (run.xyz, mol.pdb) to compressed bytes cut into two members
    // at 500 and 300 bytes. It shows compression is found by content, and that several members are
    // read one after another.
    const std::vector<input_case> cases = {
        {"both compressed, by name", "run.xyz.gz", "mol.pdb.gz", gzip_member(trajectory_xyz),
         gzip_member(trajectory_pdb), answers_source::file},
        {"the XYZ file compressed by bgzip, the PDB file plain", "run.xyz.gz", "mol.pdb",
         bgzip_members(trajectory_xyz, 1000), trajectory_pdb, answers_source::file},
        {"members one after another, whatever the names", "run.xyz", "mol.pdb",
         gzip_member(trajectory_xyz.substr(0, 500)) + gzip_member(trajectory_xyz.substr(500)),
         gzip_member(trajectory_pdb.substr(0, 300)) + gzip_member(trajectory_pdb.substr(300)), answers_source::file},
        {"the compressed XYZ file on standard input, from a file", "-", "mol.pdb.gz", gzip_member(trajectory_xyz),
         gzip_member(trajectory_pdb), answers_source::file},
        {"the compressed XYZ file on standard input, from a pipe", "-", "mol.pdb.gz", gzip_member(trajectory_xyz),
         gzip_member(trajectory_pdb), answers_source::pipe},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        // The XYZ bytes are written only when named. With "-" they are passed to standard input
        // below.
        if (c.xyz_file != "-")
            write_file(folder / c.xyz_file, c.xyz);
        write_file(folder / c.pdb_file, c.pdb);
        run_options options;
        options.answers_from = c.stdin_from;
        options.arguments = {"-x", c.xyz_file, "-p", c.pdb_file, "-o", "run.lab"};
        const run_result run = run_program(program, folder.path(), c.xyz_file == "-" ? c.xyz : "", options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(folder / "run.lab"), expected);
    }
}

// A compressed PDB file from a pipe serves one frame, as a plain one does.
TEST(compressed, a_compressed_pdb_file_from_a_pipe)
{
    temp_folder folder;
    write_file(folder / "opt.xyz", xyz_text);
    run_options options;
    options.answers_from = answers_source::pipe;
    options.arguments = {"-p", "-", "opt", "opt.lab"};
    const run_result run = run_program(program, folder.path(), gzip_member(pdb_text), options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(folder / "opt.lab"), as_written(listing));
}

// A trajectory of large frames against a compressed PDB file of more than
// a MiB: the PDB file is inflated ahead on a second thread, which every
// frame stops and starts again from the file's start.
TEST(compressed, a_large_trajectory_reads_the_compressed_pdb_file_again_for_every_frame)
{
    // 16000 atoms give a PDB file of over a MiB: each record is 81 bytes, about 1.3 MB in all. The
    // run also has three frames, each of which reads the compressed PDB file again.
    const generated files = molecule_of(16000, 3);
    ASSERT_GT(files.pdb.size(), std::size_t{1} << 20);
    const std::string expected = listing_of(files.xyz, files.pdb);
    for (const bool bgzip : {false, true}) {
        SCOPED_TRACE(bgzip ? "bgzip" : "gzip");
        temp_folder folder;
        // bgzip_members is asked for 65280 as its second argument, for both files and for the gzip
        // case alike.
        write_file(folder / "run.xyz.gz", bgzip ? bgzip_members(files.xyz, 65280) : gzip_member(files.xyz));
        write_file(folder / "mol.pdb.gz", bgzip ? bgzip_members(files.pdb, 65280) : gzip_member(files.pdb));
        run_options options;
        // The output name ends in .gz, so the listing is written compressed and is inflated before
        // the comparison.
        options.arguments = {"-x", "run.xyz.gz", "-p", "mol.pdb.gz", "-o", "run.lab.gz"};
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        const inflated written = gunzip(read_file(folder / "run.lab.gz"));
        EXPECT_TRUE(written.whole) << written.error;
        // EXPECT_TRUE keeps gtest from printing two listings of over a MB when they differ.
        EXPECT_TRUE(written.text == expected) << "the listing differs from that of the plain files";
    }
}

// An output whose name ends in .gz is written compressed, a whole gzip
// stream, in either format; standard output never is.
TEST(compressed, an_output_named_gz_is_compressed)
{
    const std::string entry_out = as_written(entry_written);
    struct output_case {
        std::vector<std::string> arguments;
        std::string output;    // the file, or "-"
        std::string expected;  // the text inflated
    };
    // The rows show several points. The .gz ending is found in capitals too. With -n, a new .gz
    // output is still written. The pdb format is compressed as well. Standard output stays plain
    // though mol.xyz holds compressed bytes.
    for (const output_case& c : {output_case{{"mol", "out.lab.gz"}, "out.lab.gz", as_written(listing)},
                                 output_case{{"mol", "OUT.LAB.GZ"}, "OUT.LAB.GZ", as_written(listing)},
                                 output_case{{"-n", "mol", "new.gz"}, "new.gz", as_written(listing)},
                                 output_case{{"-f", "pdb", "-x", "opt.xyz.gz", "-p", "mol.pdb", "-o", "opt.pdb.gz"},
                                             "opt.pdb.gz", entry_out},
                                 output_case{{"mol", "-"}, "-", as_written(listing)}}) {
        SCOPED_TRACE(c.output);
        temp_folder folder;
        // mol.xyz holds gzip bytes under a plain name, so each run also reads a compressed input.
        write_file(folder / "mol.xyz", gzip_member(xyz_text));
        write_file(folder / "mol.pdb", pdb_text);
        write_file(folder / "opt.xyz.gz", gzip_member(entry_xyz));
        // Only the pdb-format row uses opt.xyz.gz, whose three atoms match entry_pdb. mol.pdb is
        // replaced by that entry for this row.
        if (c.output == "opt.pdb.gz")
            write_file(folder / "mol.pdb", entry_pdb);
        run_options options;
        options.arguments = c.arguments;
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        // Standard output is compared as text, since it is never compressed.
        if (c.output == "-") {
            EXPECT_EQ(run.out, c.expected);
            continue;
        }
        const inflated written = gunzip(read_file(folder / c.output));
        EXPECT_TRUE(written.whole) << written.error;
        EXPECT_EQ(written.text, c.expected);
    }
}

// Damaged or cut short: the message names the file and says why, the
// status is 1, and the output keeps the pairs written before, also when
// it is compressed itself: then as a whole gzip stream of them.
TEST(compressed, damaged_inputs_end_the_run_and_keep_what_was_written)
{
    // One frame of 3000 atoms. The plain run's listing is what every kept output must be a prefix
    // of.
    const generated files = molecule_of(3000, 1);
    const std::string plain = listing_of(files.xyz, files.pdb);
    // Removes the member's last four bytes, so the stream ends before it is complete.
    const std::string cut = gzip_member(files.xyz).substr(0, gzip_member(files.xyz).size() - 4);
    // The CRC of the fourth member (which ends after 80000 bytes of XYZ)
    // is wrong: damage that any library finds, at the member's end.
    std::string damaged = bgzip_members(files.xyz, 20000);
    std::size_t fifth = 0;
    for (int member = 0; member < 4; ++member)
        fifth = damaged.find("\x1f\x8b\x08\x04", fifth + 1);
    // The byte eight before the fifth member lies in the fourth member's end. XOR with 0x24 flips
    // two of its bits and leaves the member's length the same.
    damaged[fifth - 8] = static_cast<char>(damaged[fifth - 8] ^ 0x24);
    struct damage_case {
        const char* what;
        std::string xyz;
        std::string reason;
        // The fewest bytes of listing the output must hold. The damaged case's 80000 matches the
        // XYZ bytes inside the first four members.
        std::size_t kept_at_least;  // bytes of the listing
    };
    for (const damage_case& c : {damage_case{"cut short at the end", cut, "unexpected end of file", 10000},
                                 damage_case{"damaged in the middle", damaged, "incorrect data check", 80000}}) {
        // Each damage is tried with a plain output and a compressed one.
        for (const std::string output : {"run.lab", "run.lab.gz"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + output);
            temp_folder folder;
            write_file(folder / "run.xyz.gz", c.xyz);
            write_file(folder / "mol.pdb", files.pdb);
            run_options options;
            options.arguments = {"-x", "run.xyz.gz", "-p", "mol.pdb", output};
            const run_result run = run_program(program, folder.path(), "", options);
            EXPECT_EQ(run.err, as_written("Error: cannot decompress 'run.xyz.gz': " + c.reason + "\n"));
            EXPECT_EQ(run.status, 1);
            // A compressed output must still inflate as a whole stream, and its text is then
            // checked like the plain one.
            std::string kept = read_file(folder / output);
            if (output == "run.lab.gz") {
                const inflated written = gunzip(kept);
                EXPECT_TRUE(written.whole) << written.error;
                kept = written.text;
            }
            EXPECT_GE(kept.size(), c.kept_at_least);
            // Whatever was kept must be exactly the start of the plain listing, so no half-decoded
            // frame or garbage is written.
            EXPECT_TRUE(kept == plain.substr(0, kept.size())) << "what was kept is not the start of the listing";
        }
    }
}

// A failure of the merge (an atom of another element) leaves a compressed
// output that is a whole stream of the pairs before it.
TEST(compressed, an_output_after_a_failure_is_a_whole_stream)
{
    temp_folder folder;
    // The second atom is S where the PDB record says C, so the run stops after the first pair.
    write_file(folder / "mol.xyz.gz", gzip_member("2\none wrong\n" + n_line + "S" + c_line.substr(1)));
    write_file(folder / "mol.pdb.gz", gzip_member(element_pdb));
    run_options options;
    options.arguments = {"-x", "mol.xyz.gz", "-p", "mol.pdb.gz", "out.lab.gz"};
    const run_result run = run_program(program, folder.path(), "", options);
    EXPECT_EQ(run.err, as_written("Error: element mismatch: line 4 of 'mol.xyz.gz' has S, line 3 of 'mol.pdb.gz' has C" +
                                  wrong_order_hint));
    EXPECT_EQ(run.status, 1);
    const inflated written = gunzip(read_file(folder / "out.lab.gz"));
    EXPECT_TRUE(written.whole) << written.error;
    // The compressed output must hold the header lines and the first labelled atom, and close as a
    // whole stream.
    EXPECT_EQ(written.text, as_written("2\none wrong\n" + n_labelled));
}

// An output that is a compressed input, however spelled, is refused before
// anything is written; the input is left as it was.
TEST(compressed, an_input_is_not_an_output)
{
    const std::string xyz = gzip_member(xyz_text);
    // The output is named the same way and with a leading "./".
    for (const std::string output : {"mol.xyz.gz", "./mol.xyz.gz"}) {
        temp_folder folder;
        write_file(folder / "mol.xyz.gz", xyz);
        write_file(folder / "mol.pdb", pdb_text);
        run_options options;
        options.arguments = {"-x", "mol.xyz.gz", "-p", "mol.pdb", "-o", output};
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, as_written("Error: output file '" + output + "' is an input file\n"));
        EXPECT_EQ(run.status, 1);
        // The compressed input must keep its bytes, so the output was never opened on it.
        EXPECT_EQ(read_file(folder / "mol.xyz.gz"), xyz);
    }
}


// --- mmCIF ---------------------------------------------------------------------

const fs::path test_data = XYZLABEL_TEST_DATA;

// The sanitizers reserve terabytes of address space for their own books, so
// a limit on the address space cannot be tried under them.
#if defined(__SANITIZE_ADDRESS__)
#define XYZLABEL_ADDRESS_SPACE_RESERVED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Defined when the address sanitizer is on; the large mmCIF test then skips its address-space
// limit.
#define XYZLABEL_ADDRESS_SPACE_RESERVED 1
#endif
#endif

// An XYZ file of a PDB file's atom records, one frame: each record's element
// columns and its coordinates as the columns spell them.
std::string xyz_of_pdb(const std::string& pdb)
{
    // Builds one XYZ frame from the ATOM and HETATM records. It takes the element from columns
    // 77-78 with leading blanks removed, and x, y and z from columns 31-38, 39-46 and 47-54 as
    // spelled. The count line is the number of records taken.
    std::string atoms;
    int count = 0;
    for (const std::string& line : lines_of(pdb)) {
        if (!line.starts_with("ATOM  ") && !line.starts_with("HETATM"))
            continue;
        std::string element = line.substr(76, 2);
        element.erase(0, element.find_first_not_of(' '));
        atoms += element + " " + line.substr(30, 8) + " " + line.substr(38, 8) + " " + line.substr(46, 8) + "\n";
        ++count;
    }
    return std::to_string(count) + "\nfrom the PDB file\n" + atoms;
}

// The PDB file as Open Babel's mmCIF keeps it: no chain, no insertion code.
std::string without_chains(const std::string& pdb)
{
    // Blanks column 22 (index 21) and column 27 (index 26) of each atom record. The size test
    // keeps both indexes within the line; other lines are copied as they are.
    std::string edited;
    for (std::string line : lines_of(pdb)) {
        if ((line.starts_with("ATOM  ") || line.starts_with("HETATM")) && line.size() > 26) {
            line[21] = ' ';
            line[26] = ' ';
        }
        edited += line + "\n";
    }
    return edited;
}

// Runs the program with -x and -p on the two given texts. It returns the listing, or "status N"
// when the run fails, so a comparison shows the failure. Standard error goes to `err` when a
// pointer is given.
std::string listing_from(const std::string& xyz, const std::string& labels_name, const std::string& labels,
                         std::string* err = nullptr)
{
    temp_folder folder;
    write_file(folder / "mol.xyz", xyz);
    write_file(folder / labels_name, labels);
    run_options options;
    options.arguments = {"-x", "mol.xyz", "-p", labels_name, "mol.lab"};
    const run_result run = run_program(program, folder.path(), "", options);
    if (err != nullptr)
        *err = run.err;
    return run.status == 0 ? read_file(folder / "mol.lab") : "status " + std::to_string(run.status);
}

// mmCIF as gemmi, Open Babel and PyMOL write it, of the examples and of
// files with primes in names, an insertion code, alternate locations, an
// ion and a lone atom: the listing is the one from the PDB file of the same
// atoms (Open Babel's keeps no chain and no insertion code), every frame of
// the trajectory labelled from its model (gemmi writes all three; Open
// Babel and PyMOL the first, which every frame then takes).
TEST(mmcif, labels_as_the_pdb_file_of_the_same_atoms)
{
    // A molecule's PDB file and XYZ file. An empty XYZ path means the frame is built from the PDB
    // file by xyz_of_pdb.
    struct molecule {
        std::string name;
        fs::path pdb;
        fs::path xyz;  // empty: made from the PDB file
    };
    // The three examples and two test files. The test data folder holds, for each, one mmCIF file
    // per writer, named like "water.gemmi.cif".
    const molecule molecules[] = {
        {"tripeptide", examples / "tripeptide.pdb", examples / "tripeptide.xyz"},
        {"assembly", examples / "assembly.pdb", examples / "assembly.xyz"},
        {"trajectory", examples / "trajectory.pdb", examples / "trajectory.xyz"},
        {"nucleotide", test_data / "nucleotide.pdb", {}},
        {"water", test_data / "water.pdb", {}},
    };
    for (const molecule& m : molecules) {
        const std::string pdb = read_file(m.pdb);
        const std::string xyz = m.xyz.empty() ? xyz_of_pdb(pdb) : read_file(m.xyz);
        // One mmCIF file per writer, each compared with the listing from the PDB file.
        for (const std::string writer : {"gemmi", "obabel", "pymol"}) {
            const std::string cif_name = m.name + "." + writer + ".cif";
            SCOPED_TRACE(cif_name);
            // For the "obabel" writer the expected listing comes from the PDB file with chains and
            // insertion codes blanked.
            const std::string expected = listing_from(xyz, "mol.pdb", writer == "obabel" ? without_chains(pdb) : pdb);
            // The expected listing must start with the XYZ file's count line, which a "status N"
            // result never does. A failed reference run stops the row here and is not taken as the
            // expected output.
            ASSERT_TRUE(expected.starts_with(xyz.substr(0, xyz.find('\n')))) << expected;
            std::string err;
            EXPECT_EQ(listing_from(xyz, "mol.cif", read_file(test_data / cif_name), &err), expected);
            EXPECT_EQ(err, "");
        }
    }
}

// A loop of several models: frame k takes model k, whose atoms differ (a
// water that moved, another residue); a frame past the last model is
// refused, the frames before written.
TEST(mmcif, frame_k_takes_model_k)
{
    // Model 1's second atom is HOH 835 in chain B, and model 2's is HOH 1032 in chain BB. Each
    // frame's label shows which model it took.
    const std::string cif = "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
                            "_atom_site.label_comp_id\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
                            "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                            "_atom_site.pdbx_PDB_model_num\n"
                            "ATOM N N GLY 1 A 0 0 0 1\nHETATM O O HOH 835 B 0 0 0 1\n"
                            "ATOM N N GLY 1 A 0 0 0 2\nHETATM O O HOH 1032 BB 0 0 0 2\n#\n";
    // One frame of N and O, repeated three times in run.xyz, one frame more than the two models.
    const std::string frame = "2\nstep\nN 1.0 2.0 3.0\nO 4.0 5.0 6.0\n";
    // The header and the first atom's line, which is the same in both models.
    const std::string labelled = "2\nstep\n"
                                 "N.GLY.1.A   1.0 2.0 3.0\n";
    temp_folder folder;
    write_file(folder / "run.xyz", frame + frame + frame);
    write_file(folder / "mol.cif", cif);
    run_options options;
    options.arguments = {"-x", "run.xyz", "-p", "mol.cif", "run.lab"};
    const run_result run = run_program(program, folder.path(), "", options);
    EXPECT_EQ(run.err, as_written("Error: frame 3 of 'run.xyz' has no model in 'mol.cif', which has 2 models\n"));
    EXPECT_EQ(run.status, 1);
    // Frames 1 and 2 are written in full before frame 3 is refused, each with its own model's
    // second label.
    EXPECT_EQ(read_file(folder / "run.lab"), as_written(labelled + "O.HOH.835.B 4.0 5.0 6.0\n" + labelled +
                                                       "O.HOH.1032.BB 4.0 5.0 6.0\n"));
}

// BASE.cif stands in for a BASE.pdb that does not exist, by the dialogue
// and as an argument alike; the message for no file stays BASE.pdb's, and
// a BASE.pdb that is there but cannot be read is not passed over.
TEST(mmcif, base_cif_stands_in_for_a_missing_base_pdb)
{
    // The chain "CIF" differs from pdb_text's chain A, so the listing shows which of the two files
    // was read.
    const std::string cif = "data_x\nloop_\n_atom_site.type_symbol\n_atom_site.auth_atom_id\n"
                            "_atom_site.auth_comp_id\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
                            "N N MET 1 CIF\nC CA MET 1 CIF\n";
    const std::string from_cif = "2\ndipeptide fragment\n"
                                 "N.MET.1.CIF             11.104   13.207    2.100\n"
                                 "CA.MET.1.CIF            12.560   13.207    2.100\n";
    struct base_case {
        const char* what;
        // Which of mol.xyz, mol.pdb and mol.cif to create. "mol.pdb/" makes a folder of that name,
        // which exists but cannot be read as a file.
        std::vector<std::string> files;  // of mol.xyz, mol.pdb, mol.cif; "mol.pdb/" a folder
        std::vector<std::string> arguments;
        std::string answers;
        std::string err;
        std::string listing;  // "" for none
    };
    const base_case cases[] = {
        {"BASE.cif alone, as arguments", {"mol.xyz", "mol.cif"}, {"mol", "out"}, "", "", from_cif},
        {"BASE.cif alone, by the dialogue", {"mol.xyz", "mol.cif"}, {}, "mol\nout\n", "", from_cif},
        {"BASE.cif with the XYZ file named", {"mol.cif"}, {"-x", "other.xyz", "mol", "out"}, "", "", from_cif},
        {"BASE.pdb first", {"mol.xyz", "mol.pdb", "mol.cif"}, {"mol", "out"}, "", "", listing},
        {"neither", {"mol.xyz"}, {"mol", "out"}, "", "Error: cannot open 'mol.pdb' for reading\n", ""},
        {"a BASE.pdb that is a folder", {"mol.xyz", "mol.pdb/", "mol.cif"}, {"mol", "out"}, "",
         "Error: cannot open 'mol.pdb' for reading\n", ""},
        {"a base name with its extension",
         {"mol.xyz", "mol.cif"},
         {"mol.cif", "out"},
         "",
         "Error: cannot open 'mol.cif.xyz' for reading\n"
         "The extension is added to the base name: give 'mol', or name each file whole with -x and -p.\n",
         ""},
        // Named with -p, a file is what it is named: no other is tried.
        {"-p names the file", {"mol.xyz", "mol.cif"}, {"-p", "mol.pdb", "mol", "out"}, "",
         "Error: cannot open 'mol.pdb' for reading\n", ""},
    };
    for (const base_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        for (const std::string& file : c.files) {
            if (file == "mol.xyz")
                write_file(folder / "mol.xyz", xyz_text);
            else if (file == "mol.pdb")
                write_file(folder / "mol.pdb", pdb_text);
            else if (file == "mol.pdb/")
                fs::create_directory(folder / "mol.pdb");
            else
                write_file(folder / "mol.cif", cif);
        }
        // other.xyz is written in every case, for the row that names its XYZ file with -x.
        write_file(folder / "other.xyz", xyz_text);
        run_options options;
        options.arguments = c.arguments;
        const run_result run = run_program(program, folder.path(), c.answers, options);
        EXPECT_EQ(run.err, as_written(c.err));
        // An expected error means status 1, and none means status 0.
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        // An empty expected listing means the output must not have been created.
        if (c.listing.empty()) {
            EXPECT_FALSE(fs::exists(folder / "out"));
        } else {
            EXPECT_EQ(read_file(folder / "out"), as_written(c.listing));
        }
    }
}

// Known by its content, however given: from standard input, from a file
// or a pipe, compressed or not, whatever its name.
TEST(mmcif, known_by_its_content_from_a_file_a_pipe_compressed_or_not)
{
    // One mmCIF file and the tripeptide's XYZ file. The example listing is the expected output for
    // every row.
    const std::string cif = read_file(test_data / "tripeptide.gemmi.cif");
    const std::string xyz = read_file(examples / "tripeptide.xyz");
    const std::string expected = as_written(read_file(examples / "tripeptide.lab"));
    struct input_case {
        const char* what;
        std::string name;  // "-" for standard input
        std::string bytes;
        answers_source stdin_from;
    };
    // The rows vary the name (entry.txt, a .cif.gz name, "-") and how standard input is fed, so
    // only the content can tell the file is mmCIF.
    const input_case cases[] = {
        {"a file of another name", "entry.txt", cif, answers_source::file},
        {"compressed", "1abc.cif.gz", gzip_member(cif), answers_source::file},
        {"from standard input, a file", "-", cif, answers_source::file},
        {"from a pipe", "-", cif, answers_source::pipe},
        {"compressed, from a pipe", "-", gzip_member(cif), answers_source::pipe},
    };
    for (const input_case& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        write_file(folder / "opt.xyz", xyz);
        if (c.name != "-")
            write_file(folder / c.name, c.bytes);
        run_options options;
        options.answers_from = c.stdin_from;
        options.arguments = {"-x", "opt.xyz", "-p", c.name, "opt.lab"};
        // The bytes are sent on standard input only when the name is "-".
        const run_result run = run_program(program, folder.path(), c.name == "-" ? c.bytes : "", options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(folder / "opt.lab"), expected);
    }
}

// A file that is not what the format writes is refused before the output
// is asked for or opened, the message naming the format that writes it: an
// output of an earlier run keeps what it holds, and none is made.
TEST(mmcif, each_format_refuses_the_other_file)
{
    struct refusal {
        std::vector<std::string> arguments;
        std::string answers;
        // The output file before the run: its text, or empty when none should exist.
        std::optional<std::string> output_before;
        std::string err;
    };
    const std::string earlier = "the output of an earlier run\n";
    const std::string cif_refused =
        "Error: 'mol.cif' is an mmCIF file, which the pdb format cannot write; -f cif writes it with the new "
        "coordinates\n";
    const std::string pdb_refused =
        "Error: 'mol.pdb' is a PDB file, which the cif format cannot write; -f pdb writes it with the new "
        "coordinates\n";
    // The first three rows refuse a file given with -p. The third shows no output is made when
    // there was none. The last row uses the dialogue for the base name and shows the output prompt
    // never comes: the refusal is made after the base name is read and before the output is asked
    // for.
    const refusal cases[] = {
        {{"-f", "pdb", "-x", "mol.xyz", "-p", "mol.cif", "out"}, "", earlier, cif_refused},
        {{"--format=CIF", "-x", "mol.xyz", "-p", "mol.pdb", "out"}, "", earlier, pdb_refused},
        {{"--format=CIF", "-x", "mol.xyz", "-p", "mol.pdb", "out"}, "", std::nullopt, pdb_refused},
        {{"-f", "pdb", "-p", "mol.cif"}, "mol\nout\n", earlier, cif_refused},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.err);
        temp_folder folder;
        write_file(folder / "mol.xyz", xyz_text);
        write_file(folder / "mol.pdb", pdb_text);
        write_file(folder / "mol.cif", read_file(test_data / "tripeptide.gemmi.cif"));
        if (c.output_before)
            write_file(folder / "out", *c.output_before);
        run_options options;
        options.arguments = c.arguments;
        const run_result run = run_program(program, folder.path(), c.answers, options);
        EXPECT_EQ(run.status, 1);
        // Found anywhere in standard error, since the message may have more lines after the one
        // shown.
        EXPECT_NE(run.err.find(as_written(c.err)), std::string::npos) << run.err;
        // The output prompt must not appear.
        EXPECT_EQ(run.out.find("Output filename"), std::string::npos) << run.out;
        if (c.output_before)
            EXPECT_EQ(read_file(folder / "out"), *c.output_before);
        else
            EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    }
}

// A fault of the mmCIF file names the file and the line; the pairs before
// it are written.
TEST(mmcif, a_faulty_file_names_the_file_and_line_and_keeps_the_pairs_before)
{
    const std::string header = "data_x\nloop_\n_atom_site.type_symbol\n_atom_site.auth_atom_id\n"
                               "_atom_site.auth_comp_id\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n";
    // The listing as far as the first atom, which every fault after it leaves written.
    const std::string first_pair = "2\ndipeptide fragment\nN.MET.1.A               11.104   13.207    2.100\n";
    struct fault {
        const char* what;
        std::string cif;
        std::string err;
        std::string kept;
    };
    const fault cases[] = {
        {"no _atom_site loop", "data_x\n_entry.id x\n", "Error: 'mol.cif' has no _atom_site loop\n",
         "2\ndipeptide fragment\n"},
        {"a row cut short by a tag", header + "N N MET 1 A\nC CA MET\n_next.tag 1\n",
         "Error: line 9 of 'mol.cif' starts an _atom_site row that ends after 3 of its 5 values\n", first_pair},
        {"a row cut short by the end of the file", header + "N N MET 1 A\nC CA MET 1\n",
         "Error: line 9 of 'mol.cif' starts an _atom_site row that ends after 4 of its 5 values\n", first_pair},
        {"a quote not closed", header + "N N MET 1 A\nC 'CA MET 1 A\n",
         "Error: line 9 of 'mol.cif' has a quoted value that is not closed\n", first_pair},
        {"a text field not closed", header + "N N MET 1 A\nC\n;CA\nMET 1 A\n",
         "Error: line 10 of 'mol.cif' opens a text field that is not closed\n", first_pair},
        {"a name of more than 99 bytes", header + "N N MET 1 A\nC " + std::string(100, 'C') + " MET 1 A\n",
         "Error: line 9 of 'mol.cif' starts an _atom_site row with a name or number of more than 99 bytes\n",
         first_pair},
    };
    for (const fault& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        write_file(folder / "mol.xyz", xyz_text);
        write_file(folder / "mol.cif", c.cif);
        run_options options;
        options.arguments = {"-p", "mol.cif", "mol", "out"};
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, as_written(c.err));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(read_file(folder / "out"), as_written(c.kept));
    }
}

// -f cif: the file as read with the XYZ file's coordinates, every digit;
// a trajectory one model per frame, written compressed too.
TEST(mmcif, the_cif_format_writes_the_file_with_the_new_coordinates)
{
    // A loop of nine tags ending with the three coordinates, closed by "#" and followed by another
    // item.
    const std::string header = "data_x\n#\nloop_\n_atom_site.group_PDB\n_atom_site.type_symbol\n"
                               "_atom_site.label_atom_id\n_atom_site.label_comp_id\n_atom_site.auth_seq_id\n"
                               "_atom_site.auth_asym_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
    const std::string cif = header + "ATOM N N   MET 1 A 11.104 13.207 2.100\nATOM C CA  MET 1 A 12.560 13.207 2.100\n"
                                     "#\n_struct.title x\n";
    // The coordinates are spelled as given and copied as spelled, for example 1.123456789, -2 and
    // 3e-1.
    const std::string steps = "2\nstep 1\nN 1.123456789 -2 3e-1\nC 4 5 6\n2\nstep 2\nN 7 8 9\nC 10 11 12\n";
    struct format_case {
        std::string xyz;
        std::string output;
        std::string expected;
    };
    // One frame keeps the file unchanged. Two frames add a pdbx_PDB_model_num column, numbering
    // each frame's rows 1 and 2. Both keep the text after the loop.
    const format_case cases[] = {
        {xyz_text, "opt.cif",
         header + "ATOM N N   MET 1 A 11.104 13.207 2.100\nATOM C CA  MET 1 A 12.560 13.207 2.100\n"
                  "#\n_struct.title x\n"},
        {steps, "run.cif.gz",
         header + "_atom_site.pdbx_PDB_model_num\n"
                  "ATOM N N   MET 1 A 1.123456789 -2 3e-1 1\nATOM C CA  MET 1 A 4 5 6 1\n"
                  "ATOM N N   MET 1 A 7 8 9 2\nATOM C CA  MET 1 A 10 11 12 2\n#\n_struct.title x\n"},
    };
    for (const format_case& c : cases) {
        SCOPED_TRACE(c.output);
        temp_folder folder;
        write_file(folder / "run.xyz", c.xyz);
        write_file(folder / "mol.cif", cif);
        run_options options;
        options.arguments = {"-f", "cif", "-x", "run.xyz", "-p", "mol.cif", c.output};
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        std::string written = read_file(folder / c.output);
        // A .gz output is inflated and must be a whole stream before it is compared.
        if (c.output.ends_with(".gz")) {
            const inflated whole = gunzip(written);
            EXPECT_TRUE(whole.whole) << whole.error;
            written = whole.text;
        }
        EXPECT_EQ(written, as_written(c.expected));
    }
}

// A large assembly that only mmCIF can hold: more than 99,999 atoms, chains
// of several letters, five-digit residue numbers. The files together are
// larger than the address space the run is given: the listing is made in
// constant memory.
TEST(mmcif, a_large_assembly_labels_in_constant_memory)
{
    // Skipped on Windows, where no address-space limit is passed on to the program run.
    if (running_on_windows())
        GTEST_SKIP() << "Windows has no address-space limit that a program inherits";
#ifdef XYZLABEL_ADDRESS_SPACE_RESERVED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    // 250000 atoms, and a limit of 24 MiB on the run's address space.
    constexpr int atoms = 250'000;
    constexpr std::uint64_t limit = 24 * 1024 * 1024;
    std::string cif = "data_assembly\n#\nloop_\n";
    for (const char* tag : {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
                            "label_asym_id", "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x",
                            "Cartn_y", "Cartn_z", "occupancy", "B_iso_or_equiv", "auth_seq_id", "auth_comp_id",
                            "auth_asym_id", "auth_atom_id", "pdbx_PDB_model_num"})
        cif += std::string("_atom_site.") + tag + "\n";
    std::string xyz = std::to_string(atoms) + "\nassembly\n";
    std::string expected = xyz;
    // The buffers are reserved at about 110, 40 and 50 bytes per atom, so building them does not
    // regrow strings of tens of MB.
    cif.reserve(std::size_t{110} * atoms);
    xyz.reserve(std::size_t{40} * atoms);
    expected.reserve(std::size_t{50} * atoms);
    const char* const names[] = {"N", "CA", "C", "O"};
    const char* const elements[] = {"N", "C", "C", "O"};
    char row[200];
    for (int atom = 0; atom < atoms; ++atom) {
        // Chains AA, AB, ... of 2000 residues numbered from 10000.
        const int residue = atom / 4;
        // Every 2000 residues start a new two-letter chain. Residue 2000 (atom 8000) starts chain
        // "AB", and residue 0 is in chain "AA". The residues run to 62499, so the chains go from
        // AA to BF.
        const std::string chain = {static_cast<char>('A' + residue / 2000 / 26 % 26),
                                   static_cast<char>('A' + residue / 2000 % 26)};
        // Residue numbers restart at 10000 in each chain, in steps of 7. The largest is 10000 +
        // 1999 × 7 = 23993, always five digits.
        const int number = 10000 + residue % 2000 * 7;
        const char* const name = names[atom % 4];
        const char* const element = elements[atom % 4];
        // A row of all twenty tags, using auth_seq_id, auth_comp_id, auth_asym_id and auth_atom_id
        // as the label_ tags give them, and model 1.
        std::snprintf(row, sizeof row, "ATOM %-7d %s %-3s . GLY %-3s 1 %-5d ? %.3f %.3f %.3f 1.00 0.00 %-5d GLY %-3s %-3s 1\n",
                      atom + 1, element, name, chain.c_str(), number, atom % 1000 * 0.5, 1.0, -2.0, number,
                      chain.c_str(), name);
        cif += row;
        // The XYZ line: the element padded to ten columns, then three 12-column coordinates.
        std::snprintf(row, sizeof row, "%-10s%12.6f%12.6f%12.6f\n", element, atom % 1000 * 0.5, 1.0, -2.0);
        xyz += row;
        std::string label = std::string(name) + ".GLY." + std::to_string(number) + "." + chain;
        label.resize(std::max<std::size_t>(label.size(), 19), ' ');
        // The label padded to 19 bytes, a space, then the XYZ line from column 11. Atom 1 (CA of
        // residue 0) gives "CA.GLY.10000.AA" and four blanks.
        expected += label + " " + std::string(row + 10);
    }
    cif += "#\n";
    // The two files together must be larger than the limit, so the run cannot hold them both in
    // memory.
    ASSERT_GT(cif.size() + xyz.size(), limit);
    temp_folder folder;
    write_file(folder / "big.xyz", xyz);
    write_file(folder / "big.cif", cif);
    run_options options;
    options.arguments = {"big", "big.lab"};
    options.address_space_limit = limit;
    const run_result run = run_program(program, folder.path(), "", options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // EXPECT_TRUE keeps gtest from printing two listings of over ten MB when they differ.
    EXPECT_TRUE(read_file(folder / "big.lab") == expected) << "the listing differs from the expected one";
}

}  // namespace
}  // namespace xyzlabel::testing
