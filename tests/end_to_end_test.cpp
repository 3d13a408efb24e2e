// Runs the built program as a user does: answers on standard input, files in
// a temporary folder, and compares what it prints, its status and the output
// file byte for byte.

#include "crlf.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace xyzlabel::testing {
namespace {

namespace fs = std::filesystem;

// The program to run and the examples folder come in as macros, so the tests run the built binary
// on the shipped examples.
const std::string program = XYZLABEL_PROGRAM;
const fs::path examples = XYZLABEL_EXAMPLES;

// Prompts carry no line feed, so standard output is the prompts run together. A run that fails
// opening the XYZ or PDB file shows only the first prompt, because both inputs are opened before
// the output name is asked for.
const std::string first_prompt = "Filename (no extension): ";
const std::string both_prompts = "Filename (no extension): Output filename: ";

// The tripeptide's XYZ file pads each element to ten columns; the assembly's
// is written as "%-3s%15.5f%15.5f%15.5f", with coordinates beyond 10 and 100
// in both directions along every axis.
TEST(end_to_end, labels_the_example_molecules)
{
    // Each molecule runs in its own temporary folder holding copies of its two example inputs, so
    // one run's listing cannot meet another's files.
    for (const std::string molecule : {"tripeptide", "assembly"}) {
        SCOPED_TRACE(molecule);
        temp_folder folder;
        for (const char* extension : {".xyz", ".pdb"})
            fs::copy_file(examples / (molecule + extension), folder / (molecule + extension));
        // The answers are the base name and then the output name, each ended by a line feed, as a
        // user types them.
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

// Two atoms in XYZ form paired by order with two PDB ATOM records. Each label joins the PDB line's
// atom name, residue name, residue number and chain with dots; for example, N, MET, 1 and A give
// N.MET.1.A.
const std::string xyz_text = "2\ndipeptide fragment\n"
                             "N             11.104   13.207    2.100\n"
                             "C             12.560   13.207    2.100\n";
const std::string pdb_text = "ATOM      1  N   MET A   1      11.104  13.207   2.100  1.00 20.00           N\n"
                             "ATOM      2  CA  MET A   1      12.560  13.207   2.100  1.00 20.00           C\n";
// Atom lines as other writers lay them out, every coordinate kept.
const std::string layouts_pdb = "ATOM      1  N   MET A   1     -12.345  -3.456 -78.901  1.00 20.00           N\n"
                                "ATOM      2  CA  MET A   1     123.456 -10.000   0.500  1.00 20.00           C\n"
                                "ATOM      3  C   MET A   1      -1.234   0.000  12.500  1.00 20.00           C\n"
                                "ATOM      4  O   MET A   1       0.000   0.000   0.000  1.00 20.00           O\n"
                                "ATOM      5  CB  MET A   1       1.500  -2.250   3.125  1.00 20.00           C\n"
                                "ATOM      6  SD  MET A   1       4.000   5.000   6.000  1.00 20.00           S\n";
// Element fields narrower than ten columns, tabs, long decimals and bare integers. Each has
// coordinates starting before column 11, where taking the first ten columns away would cut into
// them.
const std::string layouts_xyz = "6\nlayouts\n"
                                "N        -12.34500      -3.45600     -78.90100\n"
                                "C        123.45600     -10.00000       0.50000\n"
                                "C      -1.234000000000000     0.000000000000000    12.500000000000000\n"
                                "O 0 0 0\n"
                                "C\t1.5\t-2.25\t3.125\n"
                                "S          4.0 5.0 6.0\n";
// Where a coordinate starts before column 11, only the element gives way to the 20-column label.
// 'O 0 0 0' becomes 'O.MET.1.A' padded to 20, then ' 0 0 0' kept whole.
const std::string layouts_listing =
    "6\nlayouts\n"
    "N.MET.1.A                   -12.34500      -3.45600     -78.90100\n"
    "CA.MET.1.A                  123.45600     -10.00000       0.50000\n"
    "C.MET.1.A                 -1.234000000000000     0.000000000000000    12.500000000000000\n"
    "O.MET.1.A            0 0 0\n"
    "CB.MET.1.A          \t1.5\t-2.25\t3.125\n"
    "SD.MET.1.A           4.0 5.0 6.0\n";

// The first ten columns of each XYZ atom line give way to the label padded to 20 columns, and the
// rest follows unchanged. In the short-line case below, 'N         1' (the 1 in column 11) becomes
// 'N.A.1.1', thirteen blanks, then '1'.
const std::string listing = "2\ndipeptide fragment\n"
                            "N.MET.1.A               11.104   13.207    2.100\n"
                            "CA.MET.1.A              12.560   13.207    2.100\n";

// One run of the program: files laid in a fresh folder, the text fed to standard input, and what
// it must print, return and leave in the output file. expected_err is written with LF line ends.
struct run_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
    std::string answers;
    std::string expected_out;
    std::string expected_err;
    int expected_status;
    std::string output_name;                    // the file to check
    std::optional<std::string> expected_output;  // nothing: the file must not exist
};

// Lets gtest name a failing parameterised case by its description.
std::ostream& operator<<(std::ostream& os, const run_case& c) { return os << c.what; }

class run_table : public ::testing::TestWithParam<run_case> {};

TEST_P(run_table, prints_writes_and_ends_as_expected)
{
    const run_case& c = GetParam();
    temp_folder folder;
    for (const auto& [name, contents] : c.files) {
        // Creates any folders a name holds before writing, so a case can place a file below the
        // temporary folder.
        fs::create_directories((folder / name).parent_path());
        write_file(folder / name, contents);
    }
    // The answers name files relative to the temporary folder, so the program is run there with
    // the answers as its standard input.
    const run_result run = run_program(program, folder.path(), c.answers);
    EXPECT_EQ(run.out, c.expected_out);
    // Only the error text passes through as_written. The prompts have no line end to convert,
    // while each message ends in one.
    EXPECT_EQ(run.err, as_written(c.expected_err));
    EXPECT_EQ(run.status, c.expected_status);
    // What the program wrote has the platform's line end; a file it left as
    // it was (an input refused as the output) keeps its own.
    const bool left_as_it_was = std::any_of(c.files.begin(), c.files.end(), [&c](const auto& file) {
        // An input named as the output and still holding its own bytes is a file the program
        // refused to overwrite. It is compared as laid down, without line-end conversion; a
        // std::nullopt expected_output never matches.
        return file.first == c.output_name && file.second == c.expected_output;
    });
    // Without an expected output the run must not have created the file at all. In the
    // missing-folder case, it checks that 'nowhere' was not made.
    if (c.expected_output)
        EXPECT_EQ(read_file(folder / c.output_name),
                  left_as_it_was ? *c.expected_output : as_written(*c.expected_output));
    else
        EXPECT_FALSE(fs::exists(folder / c.output_name));
}

// The longest base and output names the program accepts, as the refusal messages state; '.xyz' or
// '.pdb' brings the 235-byte base to 239 bytes, the output's limit.
const std::string long_base(235, 'b');
const std::string long_output(239, 'o');

// The listing is written pair by pair. An END record after the last ATOM fails the run with status
// 1 yet leaves a full listing. If the XYZ text lacks its last line feed, the listing lacks one too
// and the END is never reported. A missing PDB file stops the run before the output name is asked.
// './mol.pdb' is refused like 'mol.pdb', so the output is compared with the inputs as files, not
// as spellings.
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
        run_case{"a final END record is reported after every pair was written",
                 {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text + "END\n"}}, "mol\nmol.lab\n", both_prompts,
                 "Error in pdb file, line 3:\nEND\n\n", 1, "mol.lab", listing},
        run_case{"the END record is not reached when the XYZ file lacks its last line feed",
                 {{"mol.xyz", xyz_text.substr(0, xyz_text.size() - 1)}, {"mol.pdb", pdb_text + "END\n"}},
                 "mol\nmol.lab\n", both_prompts, "", 0, "mol.lab", listing.substr(0, listing.size() - 1)},
        run_case{"a short XYZ line drops its pair",
                 {{"mol.xyz", "2\nt\nN         1\n" "shortline\n" "C         2\n"},
                  {"mol.pdb", "ATOM 1 N A 1 1\nATOM 2 X B 2 2\nATOM 3 C C 3 3\n"}},
                 "mol\nmol.lab\n", both_prompts, "", 0, "mol.lab",
                 "2\nt\nN.A.1.1             1\nC.C.3.3             2\n"},
        run_case{"answers with CR LF line ends and a last one without a line feed",
                 {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}}, "mol\r\nmol.lab", both_prompts, "", 0,
                 "mol.lab", listing},
        run_case{"an existing output file is emptied first",
                 {{"mol.xyz", xyz_text}, {"mol.pdb", pdb_text}, {"mol.lab", std::string(5000, 'z')}},
                 "mol\nmol.lab\n", both_prompts, "", 0, "mol.lab", listing},
        run_case{"blanks are part of the base name",
                 {{" my mol .xyz", xyz_text}, {" my mol .pdb", pdb_text}}, " my mol \nout\n", both_prompts,
                 "", 0, "out", listing},
        run_case{"an empty base name opens .xyz and .pdb",
                 {{".xyz", xyz_text}, {".pdb", pdb_text}}, "\nout\n", both_prompts, "", 0, "out", listing},
        run_case{"the extension is added to a name that has one already", {{"mol.xyz", xyz_text}},
                 "mol.xyz\nout\n", first_prompt, "Error: cannot open 'mol.xyz.xyz' for reading\n", 1, "out",
                 std::nullopt},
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

}  // namespace
}  // namespace xyzlabel::testing
