// Faults met for real by the built program: an output that cannot be written,
// inputs that fail when read, folders where files are expected, an output
// that is an input under another name, the end of the answers, names at and
// over their limits or made of unusual bytes, huge lines, empty files and
// binary noise. Each run checks standard output, standard error, the exit
// status and every file of its folder, byte for byte. The tables run on every
// platform; a case that cannot exist on one is skipped there with its reason,
// and Windows has rows of its own (spellings of a name, reserved device
// names, read-only and locked files).

#include "support/gzip_test_data.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xyzlabel::testing {
namespace {

namespace fs = std::filesystem;

const std::string program = XYZLABEL_PROGRAM;

const std::string first_prompt = "Filename (no extension): ";
const std::string both_prompts = "Filename (no extension): Output filename: ";

const std::string xyz_header = "2\ntwo atoms\n";
const std::string one_atom_header = "1\none atom\n";
const std::string xyz_text = xyz_header +
                             "N            1.000   2.000   3.000\n"
                             "C            4.000   5.000   6.000\n";
const std::string pdb_text = "ATOM      1  N   MET A   1      1.000   2.000   3.000\n"
                             "ATOM      2  CA  MET A   1      4.000   5.000   6.000\n";
// An output atom line: the label filled with blanks to 19 columns, a blank,
// and the XYZ line from its 11th character on.
std::string labelled(std::string label, std::string_view rest_of_xyz_line)
{
    label.resize(19, ' ');
    return label + " " + std::string(rest_of_xyz_line);
}

const std::string listing = xyz_header + labelled("N.MET.1.A", "   1.000   2.000   3.000\n") +
                            labelled("CA.MET.1.A", "   4.000   5.000   6.000\n");

// Everything in a folder, links not followed: a regular file by its bytes, a
// folder, a symbolic link by its target.
using folder_contents = std::map<std::string, std::string>;

folder_contents contents_of(const fs::path& folder)
{
    folder_contents contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = name_of(fs::relative(entry.path(), folder));
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            contents[name] = "link to " + name_of(fs::read_symlink(entry.path()));
        else if (fs::is_directory(status))
            contents[name] = "folder";
        else if (fs::is_regular_file(status))
            contents[name] = "file: " + read_file(entry.path());
        else
            contents[name] = "special file";
    }
    return contents;
}

// In the texts of a case, "{folder}" stands for the folder's full path,
// "{8.3 name}" for the short name of "long molecule name.xyz" in it (where the
// system has short names) and "{10 MB}" for a run of ten mebibytes (made
// only when the case runs; so do "{15 MB}" and "{24 MB}").
std::string expand(std::string text, const fs::path& folder = {})
{
    const auto replace = [&text](std::string_view mark, const auto& make_replacement) {
        std::size_t at = text.find(mark);
        if (at == std::string::npos)
            return;
        const std::string replacement = make_replacement();
        for (; at != std::string::npos; at = text.find(mark, at + replacement.size()))
            text.replace(at, mark.size(), replacement);
    };
    replace("{folder}", [&] { return name_of(folder); });
    replace("{8.3 name}", [&] { return short_name_of(folder / "long molecule name.xyz"); });
    for (const std::size_t mebibytes : {10, 15, 24})
        replace(std::string("{") + std::to_string(mebibytes) + " MB}",
                [=] { return std::string(mebibytes * 1024 * 1024, 'x'); });
    return text;
}

// The program reads the XYZ and PDB files of one base name.
void lay_out_molecule(const fs::path& folder, const std::string& base, const std::string& xyz,
                      const std::string& pdb)
{
    write_file(folder / path_of(base + ".xyz"), expand(xyz));
    write_file(folder / path_of(base + ".pdb"), expand(pdb));
}

struct fault_case {
    const char* what;
    std::function<void(const fs::path&)> lay_out;
    std::string answers;
    std::string expected_out;
    std::string expected_err;
    int expected_status;
    // The one file the run may add or change, with its bytes; nothing when
    // the folder must be left exactly as it was.
    std::optional<std::pair<std::string, std::string>> output;
    // How the program is started: the program itself, or a test build of it.
    run_options options = {};
    std::string started = program;
};

std::ostream& operator<<(std::ostream& os, const fault_case& c) { return os << c.what; }

void check_run(const fault_case& c)
{
    temp_folder folder;
    c.lay_out(folder.path());
    if (::testing::Test::IsSkipped())
        return;
    // Answers read from a file of the folder are checked as any file there.
    const fs::path answers_file = folder / c.options.answers_file;
    if (c.options.answers_from == answers_source::folder_file && !fs::exists(answers_file))
        write_file(answers_file, expand(c.answers, folder.path()));
    folder_contents expected = contents_of(folder.path());
    if (c.output)
        expected[c.output->first] = "file: " + as_written(expand(c.output->second));

    const run_result run = run_program(c.started, folder.path(), expand(c.answers, folder.path()), c.options);
    const std::string expected_err = as_written(expand(c.expected_err, folder.path()));
    EXPECT_EQ(run.out, c.expected_out);
    // A huge message is compared by its size first, so a failure stays short.
    ASSERT_EQ(run.err.size(), expected_err.size()) << run.err.substr(0, 200);
    EXPECT_TRUE(run.err == expected_err) << run.err.substr(0, 200);
    EXPECT_EQ(run.status, c.expected_status);

    const folder_contents actual = contents_of(folder.path());
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        ASSERT_NE(found, actual.end()) << "missing: " << name;
        EXPECT_TRUE(found->second == bytes) << "changed: " << name << " (" << found->second.size()
                                            << " bytes where " << bytes.size() << " were expected)";
    }
}

class fault_table : public ::testing::TestWithParam<fault_case> {};

TEST_P(fault_table, ends_with_its_message_and_leaves_the_files_as_expected) { check_run(GetParam()); }

// A test's name from its case's description: letters and digits kept, any
// other byte as '_'.
std::string name_from(std::string_view what)
{
    std::string name;
    for (const char c : what)
        name += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
    return name;
}

std::string case_name(const ::testing::TestParamInfo<fault_case>& info)
{
    return name_from(info.param.what);
}

auto molecule(std::string xyz = xyz_text, std::string pdb = pdb_text)
{
    return [=](const fs::path& folder) { lay_out_molecule(folder, "mol", xyz, pdb); };
}

// Runs the molecule with `extra` laid out beside it.
auto molecule_and(std::function<void(const fs::path&)> extra)
{
    return [=](const fs::path& folder) {
        lay_out_molecule(folder, "mol", xyz_text, pdb_text);
        extra(folder);
    };
}

// A case that cannot exist on Windows, skipped there with its reason.
auto posix_only(const char* reason, std::function<void(const fs::path&)> lay_out)
{
    return [=](const fs::path& folder) {
        if (running_on_windows())
            GTEST_SKIP() << reason;
        lay_out(folder);
    };
}

// A case of Windows alone.
auto windows_only(std::function<void(const fs::path&)> lay_out)
{
    return [=](const fs::path& folder) {
        if (!running_on_windows())
            GTEST_SKIP() << "a Windows case (make test-windows runs it)";
        lay_out(folder);
    };
}

const char* const no_full_device = "Windows has no device that is always full";

const std::string pdb_record = "ATOM 1 N MET A 1\n";

// A molecule whose listing is several times the output's buffer (1 MiB),
// so that the output goes out in several sends, made behind on a second
// thread: a failure can then meet bytes already sent, a send under way and
// bytes still buffered.
struct large_molecule {
    std::string xyz;
    std::string pdb;
    std::string listing;
};

large_molecule make_large_molecule(int atoms)
{
    large_molecule m;
    m.xyz = std::to_string(atoms) + "\nt\n";
    m.listing = m.xyz;
    const std::string coordinates = "   1.000   2.000   3.000\n";
    for (int i = 1; i <= atoms; ++i) {
        m.xyz += "N         " + coordinates;
        m.pdb += "ATOM " + std::to_string(i) + " N MET A " + std::to_string(i) + "\n";
        m.listing += labelled("N.MET." + std::to_string(i) + ".A", coordinates);
    }
    return m;
}

const large_molecule large = make_large_molecule(80000);

// The same with its last PDB record malformed: the listing of the atoms
// before it, then the fault.
const std::string large_pdb_malformed_last = large.pdb.substr(0, large.pdb.rfind("ATOM ")) + "BOGUS\n";
const std::string large_listing_but_last = large.listing.substr(0, large.listing.rfind("N.MET."));

// --- An output that cannot be written ----------------------------------------

INSTANTIATE_TEST_SUITE_P(
    unwritable_output, fault_table,
    ::testing::Values(
        fault_case{"the output is a full device", posix_only(no_full_device, molecule()), "mol\n/dev/full\n",
                   both_prompts,
                   "Error: cannot write '/dev/full'\n", 1, std::nullopt},
        // The first send fails: told once, and nothing is sent again.
        fault_case{"the output is a full device and the listing is over one buffer",
                   posix_only(no_full_device, molecule(large.xyz, large.pdb)), "mol\n/dev/full\n",
                   both_prompts, "Error: cannot write '/dev/full'\n", 1, std::nullopt},
        fault_case{"the output is a full device that fills before the end",
                   posix_only(no_full_device, molecule(one_atom_header + "N         {10 MB}\n", pdb_text)),
                   "mol\n/dev/full\n", both_prompts, "Error: cannot write '/dev/full'\n", 1, std::nullopt},
        // A failure after some pairs is told first; that those pairs could
        // not be saved either must be told too, not hidden behind it.
        fault_case{"a malformed PDB line with the output on a full device",
                   posix_only(no_full_device, molecule(xyz_text, pdb_record + "BOGUS\n")), "mol\n/dev/full\n",
                   both_prompts, "Error in pdb file, line 2:\nBOGUS\n\nError: cannot write '/dev/full'\n", 1,
                   std::nullopt},
        fault_case{"an input that fails when read with the output on a full device",
                   posix_only(no_full_device,
                              [](const fs::path& folder) {
                                  write_file(folder / "mol.xyz", xyz_text);
                                  fs::create_symlink("/proc/self/mem", folder / "mol.pdb");
                              }),
                   "mol\n/dev/full\n", both_prompts,
                   "Error: cannot read 'mol.pdb'\nError: cannot write '/dev/full'\n", 1, std::nullopt}),
    case_name);

// The help and the version are output like any other: when they cannot be
// written, the run says so and fails.
TEST(unwritable_output, the_help_or_the_version_on_a_full_device)
{
    if (running_on_windows())
        GTEST_SKIP() << no_full_device;
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        temp_folder folder;
        run_options options;
        options.arguments = {option};
        options.output_to = "/dev/full";
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, "Error: cannot write 'standard output'\n");
        EXPECT_EQ(run.status, 1);
    }
}

// --- Inputs that fail when read ----------------------------------------------

// Reading /proc/self/mem from its start fails with EIO: the first page of the
// reading process is never mapped.
const char* const no_failing_file = "Windows has no file that fails when read, as /proc/self/mem does";

INSTANTIATE_TEST_SUITE_P(
    unreadable_input, fault_table,
    ::testing::Values(
        fault_case{"the PDB file fails when read",
                   posix_only(no_failing_file, [](const fs::path& folder) {
                       write_file(folder / "mol.xyz", xyz_text);
                       fs::create_symlink("/proc/self/mem", folder / "mol.pdb");
                   }),
                   "mol\nout\n", both_prompts, "Error: cannot read 'mol.pdb'\n", 1,
                   // The header lines were written before the PDB file was read.
                   std::pair{"out", xyz_header}},
        fault_case{"the XYZ file fails when read",
                   posix_only(no_failing_file, [](const fs::path& folder) {
                       fs::create_symlink("/proc/self/mem", folder / "mol.xyz");
                       write_file(folder / "mol.pdb", pdb_text);
                   }),
                   "mol\nout\n", both_prompts, "Error: cannot read 'mol.xyz'\n", 1, std::pair{"out", ""}}),
    case_name);

// --- Folders where files are expected ----------------------------------------

auto folder_named(std::string name)
{
    return [=](const fs::path& folder) { fs::create_directory(folder / name); };
}

INSTANTIATE_TEST_SUITE_P(
    folders, fault_table,
    ::testing::Values(
        fault_case{"the XYZ name is a folder",
                   [](const fs::path& folder) {
                       fs::create_directory(folder / "mol.xyz");
                       write_file(folder / "mol.pdb", pdb_text);
                   },
                   "mol\nout\n", first_prompt, "Error: cannot open 'mol.xyz' for reading\n", 1, std::nullopt},
        fault_case{"the PDB name is a folder",
                   [](const fs::path& folder) {
                       write_file(folder / "mol.xyz", xyz_text);
                       fs::create_directory(folder / "mol.pdb");
                   },
                   "mol\nout\n", first_prompt, "Error: cannot open 'mol.pdb' for reading\n", 1, std::nullopt},
        fault_case{"the output name is a folder", molecule_and(folder_named("out")), "mol\nout\n", both_prompts,
                   "Error: cannot open 'out' for writing\n", 1, std::nullopt},
        fault_case{"the output name is the current folder", molecule(), "mol\n.\n", both_prompts,
                   "Error: cannot open '.' for writing\n", 1, std::nullopt},
        fault_case{"the output name ends in a slash", molecule(), "mol\nout/\n", both_prompts,
                   "Error: cannot open 'out/' for writing\n", 1, std::nullopt}),
    case_name);

// --- An output that is an input under another name ---------------------------

// Windows lets only some users make symbolic links (an administrator, or
// anyone in developer mode), and Wine makes none: where none can be made the
// case is skipped.
void make_symlink(const fs::path& target, const fs::path& link)
{
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error && running_on_windows())
        GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    if (error)
        throw fs::filesystem_error("cannot make a symbolic link", target, link, error);
}

auto symlink_named(std::string name, std::string target)
{
    return [=](const fs::path& folder) { make_symlink(target, folder / name); };
}

auto hard_link_named(std::string name, std::string target)
{
    return [=](const fs::path& folder) { fs::create_hard_link(folder / target, folder / name); };
}

INSTANTIATE_TEST_SUITE_P(
    output_is_an_input, fault_table,
    ::testing::Values(
        fault_case{"a symbolic link to the XYZ file", molecule_and(symlink_named("link", "mol.xyz")),
                   "mol\nlink\n", both_prompts, "Error: output file 'link' is an input file\n", 1, std::nullopt},
        fault_case{"a symbolic link to the PDB file", molecule_and(symlink_named("link", "mol.pdb")),
                   "mol\nlink\n", both_prompts, "Error: output file 'link' is an input file\n", 1, std::nullopt},
        fault_case{"a link to a link to the PDB file",
                   molecule_and([](const fs::path& folder) {
                       make_symlink("mol.pdb", folder / "first");
                       make_symlink("first", folder / "second");
                   }),
                   "mol\nsecond\n", both_prompts, "Error: output file 'second' is an input file\n", 1,
                   std::nullopt},
        fault_case{"a hard link to the XYZ file", molecule_and(hard_link_named("hard", "mol.xyz")),
                   "mol\nhard\n", both_prompts, "Error: output file 'hard' is an input file\n", 1, std::nullopt},
        fault_case{"a hard link to the PDB file", molecule_and(hard_link_named("hard", "mol.pdb")),
                   "mol\nhard\n", both_prompts, "Error: output file 'hard' is an input file\n", 1, std::nullopt},
        fault_case{"the XYZ file with a ./ prefix", molecule(), "mol\n./mol.xyz\n", both_prompts,
                   "Error: output file './mol.xyz' is an input file\n", 1, std::nullopt},
        fault_case{"the PDB file through a folder and back", molecule_and(folder_named("sub")),
                   "mol\nsub/../mol.pdb\n", both_prompts,
                   "Error: output file 'sub/../mol.pdb' is an input file\n", 1, std::nullopt},
        fault_case{"the XYZ file by its full path", molecule(), "mol\n{folder}/mol.xyz\n", both_prompts,
                   "Error: output file '{folder}/mol.xyz' is an input file\n", 1, std::nullopt},
        fault_case{"the target of an input that is itself a link",
                   [](const fs::path& folder) {
                       write_file(folder / "data", xyz_text);
                       make_symlink("data", folder / "mol.xyz");
                       write_file(folder / "mol.pdb", pdb_text);
                   },
                   "mol\ndata\n", both_prompts, "Error: output file 'data' is an input file\n", 1,
                   std::nullopt}),
    case_name);

// --- An output that is standard input ------------------------------------------

// The answers come from a file or a pipe: written into, the file would be
// overwritten, and the listing would go into the pipe the program reads, lost
// with status 0 (or the run would hang once the pipe is full). Every name of
// it is refused as an input's would be.
run_options answers_in(std::string file)
{
    run_options options;
    options.answers_from = answers_source::folder_file;
    options.answers_file = std::move(file);
    return options;
}

run_options answers_through_a_pipe()
{
    run_options options;
    options.answers_from = answers_source::pipe;
    return options;
}

const char* const no_proc_names = "Windows has no name for standard input";

INSTANTIATE_TEST_SUITE_P(
    output_is_standard_input, fault_table,
    ::testing::Values(
        fault_case{"the answers file by its name", molecule(), "mol\nanswers\n", both_prompts,
                   "Error: output file 'answers' is an input file\n", 1, std::nullopt, answers_in("answers")},
        fault_case{"the answers file by a hard link",
                   molecule_and([](const fs::path& folder) {
                       write_file(folder / "answers", "mol\nhard\n");
                       fs::create_hard_link(folder / "answers", folder / "hard");
                   }),
                   "mol\nhard\n", both_prompts, "Error: output file 'hard' is an input file\n", 1, std::nullopt,
                   answers_in("answers")},
        fault_case{"the answers file as /dev/stdin", posix_only(no_proc_names, molecule()), "mol\n/dev/stdin\n",
                   both_prompts, "Error: output file '/dev/stdin' is an input file\n", 1, std::nullopt,
                   answers_in("answers")},
        fault_case{"the answers file as /proc/self/fd/0", posix_only(no_proc_names, molecule()),
                   "mol\n/proc/self/fd/0\n", both_prompts,
                   "Error: output file '/proc/self/fd/0' is an input file\n", 1, std::nullopt, answers_in("answers")},
        fault_case{"a pipe of answers as /dev/stdin", posix_only(no_proc_names, molecule()), "mol\n/dev/stdin\n",
                   both_prompts, "Error: output file '/dev/stdin' is an input file\n", 1, std::nullopt,
                   answers_through_a_pipe()},
        fault_case{"a FIFO of answers by its name",
                   posix_only("Windows has no FIFO",
                              molecule_and([](const fs::path& folder) { make_fifo(folder / "answers"); })),
                   "mol\nanswers\n", both_prompts, "Error: output file 'answers' is an input file\n", 1,
                   std::nullopt, answers_in("answers")},
        // Another file, beside the answers file, is no input.
        fault_case{"another file beside the answers file", molecule(), "mol\nout\n", both_prompts, "", 0,
                   std::pair{"out", listing}, answers_in("answers")}),
    case_name);

// A pipe of answers on Windows has no name the output could be given: a
// named pipe opened by the output is another pipe, and takes the listing.
// On POSIX the same holds for a FIFO that is not the answers' pipe.
TEST(output_pipe, is_no_input_when_the_answers_come_through_another_pipe)
{
    temp_folder folder;
    lay_out_molecule(folder.path(), "mol", xyz_text, pdb_text);
    run_result run;
    const std::string received = read_pipe_while(folder.path(), std::string::npos, [&](const std::string& pipe) {
        run = run_program(program, folder.path(), "mol\n" + pipe + "\n", answers_through_a_pipe());
    });
    EXPECT_EQ(run.out, both_prompts);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(received, as_written(listing));
}

// --- An identity that cannot be taken --------------------------------------------

// Which file is which is told by identity (device and inode, or volume serial
// number and file index): an identity that cannot be taken, on a faulty disk
// or a lost network folder, could be that of an input. Refusing only a known
// input would then empty one with status 0; the run must stop instead,
// having created and emptied nothing. No real file shows the fault, so it is
// put in a test build of the program, which fails the Nth identity taken of
// an open file. The run takes them in this order: the XYZ file when it is
// open, the PDB file, standard input once both answers are in (not on a
// terminal), then the output when it is open.
const std::string failing_identify = XYZLABEL_FAILING_IDENTIFY_PROGRAM;

fault_case failing_identity(fault_case c, int call)
{
    c.started = failing_identify;
    c.options.arguments = {std::to_string(call)};
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    identity_that_cannot_be_taken, fault_table,
    ::testing::Values(
        failing_identity(fault_case{"the XYZ file with the output named as the XYZ file", molecule(),
                                    "mol\nmol.xyz\n", first_prompt, "Error: cannot identify 'mol.xyz'\n", 1,
                                    std::nullopt},
                         1),
        failing_identity(fault_case{"the PDB file with the output named as the PDB file", molecule(),
                                    "mol\nmol.pdb\n", first_prompt, "Error: cannot identify 'mol.pdb'\n", 1,
                                    std::nullopt},
                         2),
        failing_identity(fault_case{"standard input with the output named as the answers file", molecule(),
                                    "mol\nanswers\n", both_prompts,
                                    "Error: cannot identify 'standard input'\n", 1, std::nullopt,
                                    answers_in("answers")},
                         3),
        // The output was created to be identified: it is removed again.
        failing_identity(fault_case{"a new output", molecule(), "mol\nout\n", both_prompts,
                                    "Error: cannot identify 'out'\n", 1, std::nullopt},
                         4),
        failing_identity(fault_case{"an output that exists", molecule_and([](const fs::path& folder) {
                                        write_file(folder / "out", "kept");
                                    }),
                                    "mol\nout\n", both_prompts, "Error: cannot identify 'out'\n", 1,
                                    std::nullopt},
                         4),
        // Past the identities the run takes: the test build runs as the
        // program does (and the count above is the run's).
        failing_identity(fault_case{"none of the identities", molecule(), "mol\nout\n", both_prompts, "", 0,
                                    std::pair{"out", listing}},
                         5)),
    case_name);

// --- The answers ---------------------------------------------------------------

// Notepad and Windows PowerShell 5.1 start a UTF-8 text file with a byte
// order mark, which is no part of the first answer; anywhere else its
// bytes are part of a name like any others.
INSTANTIATE_TEST_SUITE_P(
    answers, fault_table,
    ::testing::Values(
        fault_case{"a byte order mark before the first answer", molecule(), "\xef\xbb\xbfmol\r\nout\r\n",
                   both_prompts, "", 0, std::pair{"out", listing}},
        fault_case{"a byte order mark before the first answer piped in", molecule(),
                   "\xef\xbb\xbfmol\r\nout\r\n", both_prompts, "", 0, std::pair{"out", listing},
                   answers_through_a_pipe()},
        fault_case{"a byte order mark alone is no answer", molecule(), "\xef\xbb\xbf", first_prompt,
                   "Error: no file name given\n", 1, std::nullopt},
        // The answer is empty, which names nothing, though ".xyz" and ".pdb"
        // are there; with the mark in it, it would name "\xef\xbb\xbf.xyz".
        fault_case{"a byte order mark before an empty first answer",
                   [](const fs::path& folder) { lay_out_molecule(folder, "", xyz_text, pdb_text); },
                   "\xef\xbb\xbf\nout\n", first_prompt, "Error: no file name given\n", 1, std::nullopt},
        fault_case{"a byte order mark before the second answer is part of it", molecule(),
                   "mol\n\xef\xbb\xbfout\n", both_prompts, "", 0, std::pair{"\xef\xbb\xbfout", listing}},
        fault_case{"a byte order mark after a blank is part of the first answer", molecule(),
                   " \xef\xbb\xbfmol\nout\n", first_prompt,
                   "Error: cannot open ' \xef\xbb\xbfmol.xyz' for reading\n", 1, std::nullopt},
        fault_case{"no answers at all", molecule(), "", first_prompt, "Error: no file name given\n", 1,
                   std::nullopt},
        fault_case{"the answers end at the second prompt", molecule(), "mol\n", both_prompts,
                   "Error: no file name given\n", 1, std::nullopt},
        fault_case{"the answers end with CR LF at the second prompt", molecule(), "mol\r\n", both_prompts,
                   "Error: no file name given\n", 1, std::nullopt},
        fault_case{"a first answer without a line feed is still an answer", molecule(), "mol", both_prompts,
                   "Error: no file name given\n", 1, std::nullopt},
        fault_case{"a Ctrl-Z ends the answers", molecule(), "mol\x1a\nout\n", both_prompts,
                   "Error: no file name given\n", 1, std::nullopt},
        fault_case{"a Ctrl-Z before the first answer", molecule(), "\x1amol\nout\n", first_prompt,
                   "Error: no file name given\n", 1, std::nullopt}),
    case_name);

// --- Names at and over their limits, and made of unusual bytes ---------------

const std::string base_at_limit(235, 'b');
const std::string output_at_limit(239, 'o');
const std::string cjk = "\xe6\xb0\xb4";  // U+6C34, three bytes in UTF-8
std::string repeated(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}
const std::string cjk_79 = repeated(cjk, 79);

auto molecule_named(std::string base)
{
    return [=](const fs::path& folder) { lay_out_molecule(folder, base, xyz_text, pdb_text); };
}

INSTANTIATE_TEST_SUITE_P(
    name_limits, fault_table,
    ::testing::Values(
        fault_case{"a base name of 235 characters", molecule_named(base_at_limit), base_at_limit + "\nout\n",
                   both_prompts, "", 0, std::pair{"out", listing}},
        fault_case{"a base name of 235 characters ending in CR LF", molecule_named(base_at_limit),
                   base_at_limit + "\r\nout\n", both_prompts, "", 0, std::pair{"out", listing}},
        fault_case{"a base name of 235 bytes after a byte order mark", molecule_named(base_at_limit),
                   "\xef\xbb\xbf" + base_at_limit + "\r\nout\n", both_prompts, "", 0, std::pair{"out", listing}},
        fault_case{"a base name of 236 characters", molecule_named(base_at_limit), base_at_limit + "b\nout\n",
                   first_prompt, "Error: file name too long (at most 235 bytes)\n", 1, std::nullopt},
        fault_case{"a base name far over its limit", molecule(), std::string(5000, 'b') + "\nout\n",
                   first_prompt, "Error: file name too long (at most 235 bytes)\n", 1, std::nullopt},
        fault_case{"an output name of 239 characters", molecule(), "mol\n" + output_at_limit + "\n",
                   both_prompts, "", 0, std::pair{output_at_limit, listing}},
        fault_case{"an output name of 240 characters", molecule(), "mol\n" + output_at_limit + "o\n",
                   both_prompts, "Error: file name too long (at most 239 bytes)\n", 1, std::nullopt},
        fault_case{"an output name of 240 characters without a line feed", molecule(),
                   "mol\n" + output_at_limit + "o", both_prompts,
                   "Error: file name too long (at most 239 bytes)\n", 1, std::nullopt},
        // The limits count bytes, not characters: each of these takes three.
        fault_case{"an output name of 239 bytes in 81 characters", molecule(), "mol\n" + cjk_79 + "oo\n",
                   both_prompts, "", 0, std::pair{cjk_79 + "oo", listing}},
        fault_case{"an output name of 80 characters in 240 bytes", molecule(), "mol\n" + cjk_79 + cjk + "\n",
                   both_prompts, "Error: file name too long (at most 239 bytes)\n", 1, std::nullopt}),
    case_name);

// Names are taken byte for byte: blanks, bytes over 0x7F (valid UTF-8 or
// not) and control bytes are part of them.
INSTANTIATE_TEST_SUITE_P(
    unusual_names, fault_table,
    ::testing::Values(
        fault_case{"blanks around and inside",
                   posix_only("Windows drops the trailing blanks of a name", molecule_named("  my mol  ")), "  my mol  \n out put \n",
                   both_prompts, "", 0, std::pair{" out put ", listing}},
        fault_case{"UTF-8 letters", molecule_named("mol\xc3\xa9\xe6\xb0\xb4"),
                   "mol\xc3\xa9\xe6\xb0\xb4\nl\xc3\xa9\n", both_prompts, "", 0, std::pair{"l\xc3\xa9", listing}},
        fault_case{"an accented base name and a Chinese output name",
                   molecule_named("caf\xc3\xa9"), "caf\xc3\xa9\n\xe6\xb0\xb4.lab\n", both_prompts, "", 0,
                   std::pair{"\xe6\xb0\xb4.lab", listing}},
        fault_case{"bytes that are not UTF-8",
                   posix_only("a Windows name is Unicode: no file there has such a name",
                              molecule_named("\xff\xfe\x80")), "\xff\xfe\x80\n\xc0\xc1\n",
                   both_prompts, "", 0, std::pair{"\xc0\xc1", listing}},
        fault_case{"control bytes",
                   posix_only("Windows names hold no control characters", molecule_named("a\tb\x01\x1b[1m")), "a\tb\x01\x1b[1m\nc\x7f\x02\n",
                   both_prompts, "", 0, std::pair{"c\x7f\x02", listing}},
        fault_case{"a lone carriage return",
                   posix_only("Windows names hold no control characters", molecule_named("a\rb")), "a\rb\nc\rd\r\n", both_prompts, "", 0,
                   std::pair{"c\rd", listing}},
        // A NUL byte names no file: the part before it must not be opened.
        fault_case{"a NUL byte in the base name",
                   [](const fs::path& folder) {
                       lay_out_molecule(folder, "mol", xyz_text, pdb_text);
                       write_file(folder / "mol", xyz_text);
                   },
                   std::string("mol\0.x\nout\n", 11), first_prompt,
                   std::string("Error: cannot open 'mol\0.x.xyz' for reading\n", 44), 1, std::nullopt},
        fault_case{"a NUL byte in the output name", molecule(), std::string("mol\nout\0x\n", 10), both_prompts,
                   std::string("Error: cannot open 'out\0x' for writing\n", 39), 1, std::nullopt}),
    case_name);

// --- Huge lines, empty files, noise ------------------------------------------

// The first line of `data` as the program reads it: the data ends at its first
// Ctrl-Z, and CR LF reads as LF.
std::string first_line_as_read(std::string_view data)
{
    data = data.substr(0, data.find('\x1a'));
    const std::size_t feed = data.find('\n');
    std::string line(data.substr(0, feed == std::string_view::npos ? data.size() : feed + 1));
    if (line.ends_with("\r\n"))
        line.erase(line.size() - 2, 1);
    return line;
}

// The start of a program file, then pseudo-random bytes of every value.
std::string binary_noise()
{
    std::string noise("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
    std::mt19937 generator(20261214);
    for (int i = 0; i < 64 * 1024; ++i)
        noise += static_cast<char>(generator() & 0xff);
    return noise;
}

const std::string noise = binary_noise();

INSTANTIATE_TEST_SUITE_P(
    contents, fault_table,
    ::testing::Values(
        fault_case{"an XYZ atom line of 10 MB",
                   molecule(one_atom_header + "N         {10 MB}\n", pdb_record), "mol\nout\n", both_prompts, "", 0,
                   std::pair{"out", one_atom_header + labelled("N.MET.1.A", "{10 MB}\n")}},
        fault_case{"an XYZ title line of 10 MB",
                   molecule("1\n{10 MB}\nN          1.0\n", pdb_record), "mol\nout\n",
                   both_prompts, "", 0,
                   std::pair{"out", "1\n{10 MB}\n" + labelled("N.MET.1.A", " 1.0\n")}},
        fault_case{"an XYZ file of one 10 MB line without a line feed", molecule("{10 MB}", pdb_record),
                   "mol\nout\n", both_prompts, "", 0, std::pair{"out", "{10 MB}"}},
        fault_case{"a PDB record of 10 MB",
                   molecule(one_atom_header + "N          1.0\n", "ATOM 1 N MET A 1 {10 MB}\n"),
                   "mol\nout\n", both_prompts, "", 0,
                   std::pair{"out", one_atom_header + labelled("N.MET.1.A", " 1.0\n")}},
        fault_case{"a PDB line with an atom name of 10 MB",
                   molecule(xyz_text, "ATOM 1 {10 MB} MET A 1\n"), "mol\nout\n", both_prompts,
                   "Error in pdb file, line 1:\nATOM 1 {10 MB} MET A 1\n\n", 1,
                   std::pair{"out", xyz_header}},
        fault_case{"both files empty", molecule("", ""), "mol\nout\n", both_prompts, "", 0,
                   std::pair{"out", ""}},
        fault_case{"an empty XYZ file", molecule("", pdb_text), "mol\nout\n", both_prompts, "", 0,
                   std::pair{"out", ""}},
        fault_case{"an empty PDB file", molecule(xyz_text, ""), "mol\nout\n", both_prompts,
                   "Error: 'mol.pdb' ends before line 3 of 'mol.xyz'\n", 1, std::pair{"out", xyz_header}},
        fault_case{"a PDB file of binary noise", molecule(xyz_text, noise), "mol\nout\n", both_prompts,
                   "Error in pdb file, line 1:\n" + first_line_as_read(noise) + "\n", 1,
                   std::pair{"out", xyz_header}}),
    case_name);

// --- An output that is a pipe --------------------------------------------------

// The output is a pipe: a FIFO in the folder on POSIX, a named pipe on
// Windows. A reader that takes everything gets the listing. One that stops
// after a few bytes and goes away makes writing on a failed write like any
// other, with its message and status 1, not a silent death by SIGPIPE.
TEST(output_pipe, a_reader_that_takes_everything_gets_the_listing)
{
    temp_folder folder;
    lay_out_molecule(folder.path(), "mol", xyz_text, pdb_text);
    run_result run;
    const std::string received = read_pipe_while(folder.path(), std::string::npos, [&](const std::string& pipe) {
        run = run_program(program, folder.path(), "mol\n" + pipe + "\n");
    });
    EXPECT_EQ(run.out, both_prompts);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(received, as_written(listing));
}

TEST(output_pipe, a_reader_that_goes_away_is_a_failed_write)
{
#ifdef SIGPIPE
    // The program inherits an ignored signal; make sure it does not here.
    std::signal(SIGPIPE, SIG_DFL);
#endif
    temp_folder folder;
    lay_out_molecule(folder.path(), "mol", expand(one_atom_header + "N         {10 MB}\n"), pdb_text);
    run_result run;
    std::string name;
    const std::string received = read_pipe_while(folder.path(), 10, [&](const std::string& pipe) {
        name = pipe;
        run = run_program(program, folder.path(), "mol\n" + pipe + "\n");
    });
    EXPECT_EQ(run.out, both_prompts);
    EXPECT_EQ(run.err, as_written("Error: cannot write '" + name + "'\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(received.size(), 10u);
}

// --- Inputs that are pipes ----------------------------------------------------

// Each frame of a trajectory is paired with the PDB file's records read again
// from its start. A pipe cannot be read again: the second frame is a read
// failure, the first frame kept.
TEST(input_pipes, a_pdb_pipe_labels_one_frame_and_fails_at_the_second)
{
    temp_folder folder;
    const std::string frame = "2\ntwo atoms\n"
                              "N            1.000   2.000   3.000\n"
                              "C            4.000   5.000   6.000\n";
    run_result run;
    std::string base;
    write_pipes_while(folder.path(), frame + frame, pdb_text, [&](const std::string& name) {
        base = name;
        run = run_program(program, folder.path(), name + "\nout\n");
    });
    EXPECT_EQ(run.out, both_prompts);
    EXPECT_EQ(run.err, as_written("Error: cannot read '" + base + ".pdb'\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_file(folder / "out"), as_written(listing));
}

TEST(input_pipes, a_single_frame_needs_no_second_reading)
{
    temp_folder folder;
    run_result run;
    write_pipes_while(folder.path(), xyz_text, pdb_text, [&](const std::string& name) {
        run = run_program(program, folder.path(), name + "\nout\n");
    });
    EXPECT_EQ(run.out, both_prompts);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(folder / "out"), as_written(listing));
}

// Compressed inputs through pipes are inflated as they come; as a plain
// one, a compressed PDB pipe serves the first frame and fails at the second.
TEST(input_pipes, compressed_pipes_are_inflated_as_they_come)
{
    const std::string frame = "2\ntwo atoms\n"
                              "N            1.000   2.000   3.000\n"
                              "C            4.000   5.000   6.000\n";
    for (const bool two_frames : {false, true}) {
        SCOPED_TRACE(two_frames ? "two frames" : "one frame");
        temp_folder folder;
        run_result run;
        std::string base;
        write_pipes_while(folder.path(), gzip_member(two_frames ? frame + frame : xyz_text), gzip_member(pdb_text),
                          [&](const std::string& name) {
                              base = name;
                              run = run_program(program, folder.path(), name + "\nout\n");
                          });
        EXPECT_EQ(run.out, both_prompts);
        EXPECT_EQ(run.err, two_frames ? as_written("Error: cannot read '" + base + ".pdb'\n") : "");
        EXPECT_EQ(run.status, two_frames ? 1 : 0);
        EXPECT_EQ(read_file(folder / "out"), as_written(listing));
    }
}

// --- Resource limits -----------------------------------------------------------

// The sanitizers reserve terabytes of address space for their own books, so
// a limit on the address space cannot be tried under them.
#if defined(__SANITIZE_ADDRESS__)
#define XYZLABEL_ADDRESS_SPACE_RESERVED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XYZLABEL_ADDRESS_SPACE_RESERVED 1
#endif
#endif

// The program needs about 7 MiB of address space for itself. Under this
// limit it can hold a line of up to 16 MiB: its buffer doubles, so the old
// buffer and the new one are held together, at most 24 MiB. A copy of such
// a line would not fit beside it.
constexpr std::uint64_t address_space_limit = 48 * 1024 * 1024;
constexpr std::uint64_t file_size_limit = 4096;

enum class limit_on { address_space, file_size, stack };

struct limited_case {
    fault_case run;
    limit_on what;
    std::uint64_t limit;
};

std::ostream& operator<<(std::ostream& os, const limited_case& c) { return os << c.run.what; }

class limit_table : public ::testing::TestWithParam<limited_case> {};

TEST_P(limit_table, ends_with_its_message_and_keeps_what_was_written)
{
    const limited_case& c = GetParam();
    if (running_on_windows())
        GTEST_SKIP() << "Windows has no address-space or file-size limit that a program inherits";
#ifdef XYZLABEL_ADDRESS_SPACE_RESERVED
    if (c.what == limit_on::address_space)
        GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    if (c.what == limit_on::stack)
        GTEST_SKIP() << "the sanitizers' own frames need more stack than the limit allows";
#endif
    fault_case limited = c.run;
    switch (c.what) {
    case limit_on::address_space:
        limited.options.address_space_limit = c.limit;
        break;
    case limit_on::file_size:
        limited.options.file_size_limit = c.limit;
        break;
    case limit_on::stack:
        limited.options.stack_limit = c.limit;
        break;
    }
    check_run(limited);
}

// How the run starts: its arguments, its answers and its PDB file.
struct start_case {
    const char* what;
    std::vector<std::string> arguments;
    std::string answers;
    std::string pdb = pdb_text;
};

std::ostream& operator<<(std::ostream& os, const start_case& c) { return os << c.what; }

// Memory that runs out while the run starts, at whatever step, must leave
// no file that the run made: each limit here either lets the run through or
// ends it with "out of memory" and the folder as it was. Some limits are
// met after the output was created (both prompts shown), which is the case
// that once left an empty output behind. Below some limits the system
// cannot load the program at all (status 127, its loader's message); above
// them the program always tells the lack of memory itself: once, with the
// C++ runtime's own memory for exceptions missing, it ended by
// std::terminate ("terminate called without an active exception").
class start_table : public ::testing::TestWithParam<start_case> {};

TEST_P(start_table, memory_that_runs_out_at_the_start_leaves_no_file_behind)
{
    if (running_on_windows())
        GTEST_SKIP() << "Windows has no address-space limit that a program inherits";
#ifdef XYZLABEL_ADDRESS_SPACE_RESERVED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    const start_case& start = GetParam();
    int out_of_memory = 0;
    int out_of_memory_after_the_output = 0;
    for (std::uint64_t limit = 2 * 1024 * 1024; limit <= 16 * 1024 * 1024; limit += 64 * 1024) {
        temp_folder folder;
        lay_out_molecule(folder.path(), "mol", xyz_text, start.pdb);
        const folder_contents before = contents_of(folder.path());
        run_options options;
        options.address_space_limit = limit;
        options.arguments = start.arguments;
        const run_result run = run_program(program, folder.path(), start.answers, options);
        ASSERT_EQ(run.signal, 0) << "at " << limit << ": " << run.err;
        if (run.status == 0)
            continue;
        EXPECT_TRUE(contents_of(folder.path()) == before) << "a file was left behind at " << limit;
        if (run.status == 127)
            continue;
        EXPECT_EQ(run.status, 1) << "at " << limit << ": " << run.err;
        EXPECT_EQ(run.err, "Error: out of memory\n") << "at " << limit;
        ++out_of_memory;
        out_of_memory_after_the_output += run.out == both_prompts;
    }
    EXPECT_GT(out_of_memory, 0) << "no limit was met by the program itself";
    if (start.arguments.empty()) {
        EXPECT_GT(out_of_memory_after_the_output, 0) << "no limit was met after the output was opened";
    }
}

INSTANTIATE_TEST_SUITE_P(
    limits, start_table,
    ::testing::Values(start_case{"the dialogue", {}, "mol\nout\n"},
                      start_case{"the names as arguments", {"mol", "out"}, ""},
                      start_case{"the listing to standard output", {"mol", "-"}, ""},
                      start_case{"the pdb format", {"-f", "pdb", "mol", "out"}, "",
                                 "ATOM      1  N   MET A   1       1.000   2.000   3.000\n"
                                 "ATOM      2  CA  MET A   1       4.000   5.000   6.000\n"}),
    [](const ::testing::TestParamInfo<start_case>& info) { return name_from(info.param.what); });

std::string limited_case_name(const ::testing::TestParamInfo<limited_case>& info)
{
    return name_from(info.param.run.what);
}

const std::string pair_before = "N            1.000   2.000   3.000\n";
const std::string line_of_8000 = "N         " + std::string(8000, 'x') + "\n";

// The large listing under a file-size limit that falls inside `send`.
limited_case file_size_limited(std::size_t limit, const std::string& send)
{
    static std::deque<std::string> names;  // fault_case keeps its name as a pointer, which a deque keeps valid
    names.push_back("a listing of several buffers that reaches the file-size limit in " + send);
    return limited_case{fault_case{names.back().c_str(), molecule(large.xyz, large.pdb), "mol\nout\n", both_prompts,
                                   "Error: cannot write 'out'\n", 1, std::pair{"out", large.listing.substr(0, limit)}},
                        limit_on::file_size, limit};
}

INSTANTIATE_TEST_SUITE_P(
    limits, limit_table,
    ::testing::Values(
        // The pairs written before a line too long for memory stay.
        limited_case{fault_case{"a line too long for memory",
                                molecule(xyz_header + pair_before + "C         {24 MB}\n", pdb_text),
                                "mol\nout\n", both_prompts, "Error: out of memory\n", 1,
                                std::pair{"out", xyz_header + labelled("N.MET.1.A", pair_before.substr(10))}},
                     limit_on::address_space, address_space_limit},
        limited_case{fault_case{"a line too long for memory with the output on a full device",
                                molecule(xyz_header + pair_before + "C         {24 MB}\n", pdb_text),
                                "mol\n/dev/full\n", both_prompts,
                                "Error: out of memory\nError: cannot write '/dev/full'\n", 1, std::nullopt},
                     limit_on::address_space, address_space_limit},
        // A malformed line that could be read is shown whole: showing it
        // takes no copy of it.
        limited_case{fault_case{"a malformed PDB line of 15 MB in little memory",
                                molecule(xyz_text, "ATOM 1 {15 MB} MET A 1\n"), "mol\nout\n", both_prompts,
                                "Error in pdb file, line 1:\nATOM 1 {15 MB} MET A 1\n\n", 1,
                                std::pair{"out", xyz_header}},
                     limit_on::address_space, address_space_limit},
        // A write past the file-size limit (ulimit -f) is a failed write,
        // not a silent end by SIGXFSZ; the bytes up to the limit stay.
        limited_case{fault_case{"an output that reaches the file-size limit",
                                molecule(one_atom_header + line_of_8000, pdb_text), "mol\nout\n", both_prompts,
                                "Error: cannot write 'out'\n", 1,
                                std::pair{"out", (one_atom_header + labelled("N.MET.1.A", line_of_8000.substr(10)))
                                                     .substr(0, file_size_limit)}},
                     limit_on::file_size, file_size_limit},
        // The limit falls inside the first send, the second, the third, and
        // the last, which close() makes: each send is short and then fails,
        // the file holds the listing up to the limit, no byte twice, and the
        // failure is told once.
        file_size_limited(200000, "the first send"), file_size_limited((1 << 20) + 300000, "the second send"),
        file_size_limited((2 << 20) + 5000, "the third send"),
        file_size_limited(large.listing.size() - 100, "the last send"),
        // The malformed line is told first, then the failed last send.
        limited_case{fault_case{"a malformed last PDB line with the listing reaching the file-size limit",
                                molecule(large.xyz, large_pdb_malformed_last), "mol\nout\n", both_prompts,
                                "Error in pdb file, line 80000:\nBOGUS\n\nError: cannot write 'out'\n", 1,
                                std::pair{"out", large_listing_but_last.substr(0, large_listing_but_last.size() - 100)}},
                     limit_on::file_size, large_listing_but_last.size() - 100},
        // A PDB line of 58 MB is read in 464 blocks: reading it must take
        // no more stack than a short line does (once a frame a block, which
        // 32 KiB did not hold).
        limited_case{fault_case{"a PDB line of 58 MB with a small stack",
                                molecule(xyz_text, "ATOM 1 N MET A 1 {24 MB}{24 MB}{10 MB}\nATOM 2 CA MET A 1\n"),
                                "mol\nout\n", both_prompts, "", 0, std::pair{"out", listing}},
                     limit_on::stack, 32 * 1024}),
    limited_case_name);

// --- Standard streams closed at the start ----------------------------------------

// A closed standard stream must not lend its number to a file: the XYZ file
// would be read as the answers, or a message written into the listing.
struct closed_streams_case {
    fault_case run;
    bool input;
    bool output;
    bool errors;
};

std::ostream& operator<<(std::ostream& os, const closed_streams_case& c) { return os << c.run.what; }

class closed_streams_table : public ::testing::TestWithParam<closed_streams_case> {};

TEST_P(closed_streams_table, each_closed_stream_reads_and_writes_nothing)
{
    fault_case c = GetParam().run;
    c.options.input_closed = GetParam().input;
    c.options.output_closed = GetParam().output;
    c.options.errors_closed = GetParam().errors;
    check_run(c);
}

fault_case with_arguments(fault_case c, std::vector<std::string> arguments)
{
    c.options.arguments = std::move(arguments);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    closed_streams, closed_streams_table,
    ::testing::Values(
        // The answers end at once, as an empty input does; once the XYZ file
        // took the number of standard input and its count line was taken
        // for the output's name.
        closed_streams_case{with_arguments(fault_case{"standard input closed at the output prompt",
                                                      molecule(), "", "Output filename: ",
                                                      "Error: no file name given\n", 1, std::nullopt},
                                           {"mol"}),
                            true, false, false},
        closed_streams_case{with_arguments(fault_case{"standard output closed", molecule(), "", "", "", 0,
                                                      std::pair{"out", listing}},
                                           {"mol", "out"}),
                            false, true, false},
        closed_streams_case{with_arguments(fault_case{"standard error closed and a malformed PDB line",
                                                      molecule(xyz_text, pdb_record + "BOGUS\n"), "", "", "", 1,
                                                      std::pair{"out", xyz_header + labelled("N.MET.1.A",
                                                                                             "   1.000   2.000   3.000\n")}},
                                           {"mol", "out"}),
                            false, false, true},
        // With all three closed the output once took the number of standard
        // error, and the message was written into the listing.
        closed_streams_case{with_arguments(fault_case{"all three closed and a malformed PDB line",
                                                      molecule(xyz_text, pdb_record + "BOGUS\n"), "", "", "", 1,
                                                      std::pair{"out", xyz_header + labelled("N.MET.1.A",
                                                                                             "   1.000   2.000   3.000\n")}},
                                           {"mol", "out"}),
                            true, true, true},
        // The prompts are not the output: lost on a closed standard output,
        // they cost the run nothing.
        closed_streams_case{fault_case{"standard output closed at the prompts", molecule(), "mol\nout\n", "", "",
                                       0, std::pair{"out", listing}},
                            false, true, false},
        // What the run sends to a closed standard output, or reads from a
        // closed standard input, is not there: once the listing was lost
        // with status 0, and the XYZ file taken as empty.
        closed_streams_case{with_arguments(fault_case{"standard output closed and the listing sent there",
                                                      molecule(), "", "", "Error: cannot write 'standard output'\n",
                                                      1, std::nullopt},
                                           {"mol", "-"}),
                            false, true, false},
        closed_streams_case{with_arguments(fault_case{"standard output closed and the help sent there", molecule(),
                                                      "", "", "Error: cannot write 'standard output'\n", 1,
                                                      std::nullopt},
                                           {"--help"}),
                            false, true, false},
        closed_streams_case{with_arguments(fault_case{"standard input closed and the XYZ file read from it",
                                                      molecule(), "", "", "Error: cannot read 'standard input'\n", 1,
                                                      std::nullopt},
                                           {"-x", "-", "-p", "mol.pdb", "out"}),
                            true, false, false},
        closed_streams_case{with_arguments(fault_case{"standard input closed and the PDB file read from it",
                                                      molecule(), "", "", "Error: cannot read 'standard input'\n", 1,
                                                      std::nullopt},
                                           {"-p", "-", "mol", "out"}),
                            true, false, false}),
    [](const ::testing::TestParamInfo<closed_streams_case>& info) { return name_from(info.param.run.what); });

// --- Standard error into an input -----------------------------------------------

// Standard error appended to a file (`2>> NAME`) that is one of the run's
// inputs: a message would change a file the run only reads, so none is
// written there, and the status alone tells the failure. Each row's file is
// left as it was; another file takes the message as ever.
fault_case errors_into(fault_case c, std::string file, std::vector<std::string> arguments = {})
{
    c.options.errors_to = std::move(file);
    c.options.arguments = std::move(arguments);
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    errors_into_an_input, fault_table,
    ::testing::Values(
        errors_into(fault_case{"the PDB file, and a malformed line in it",
                               molecule(xyz_text, pdb_record + "BOGUS\n"), "", "", "", 1,
                               std::pair{"out", xyz_header + labelled("N.MET.1.A", "   1.000   2.000   3.000\n")}},
                    "mol.pdb", {"mol", "out"}),
        errors_into(fault_case{"the XYZ file, named by its option, and an output that is an input", molecule(), "",
                               "", "", 1, std::nullopt},
                    "mol.xyz", {"-x", "mol.xyz", "-p", "mol.pdb", "mol.pdb"}),
        // The PDB file is named, not yet opened, when the XYZ file is missing.
        errors_into(fault_case{"the PDB file, and the XYZ file missing",
                               [](const fs::path& folder) { write_file(folder / "mol.pdb", pdb_text); }, "", "", "",
                               1, std::nullopt},
                    "mol.pdb", {"mol", "out"}),
        errors_into(fault_case{"the XYZ file read from standard input, and a malformed PDB line",
                               molecule(xyz_text, pdb_record + "BOGUS\n"), "", "", "", 1,
                               std::pair{"out", xyz_header + labelled("N.MET.1.A", "   1.000   2.000   3.000\n")},
                               answers_in("mol.xyz")},
                    "mol.xyz", {"-x", "-", "-p", "mol.pdb", "out"}),
        errors_into(fault_case{"the file of the answers", molecule(), "nothing\nout\n", first_prompt, "", 1,
                               std::nullopt, answers_in("answers")},
                    "answers"),
        errors_into(fault_case{"another file takes the message", molecule(), "nothing\nout\n", first_prompt, "", 1,
                               std::pair{"log", "Error: cannot open 'nothing.xyz' for reading\n"}},
                    "log")),
    case_name);

// --- Standard output and standard error on a terminal --------------------------

struct terminal_case {
    const char* what;
    std::function<void(const fs::path&)> lay_out;
    std::string answers;
    bool output_on_terminal;
    bool errors_on_terminal;
    std::string expected_terminal;  // what both streams on the terminal showed
    std::string expected_out;       // the stream not on the terminal, if any
    std::string expected_err;
    int expected_status;
    answers_source answers_from = answers_source::file;
    std::vector<std::string> arguments = {};
};

std::ostream& operator<<(std::ostream& os, const terminal_case& c) { return os << c.what; }

class terminal_table : public ::testing::TestWithParam<terminal_case> {};

TEST_P(terminal_table, shows_what_a_terminal_should_show)
{
    const terminal_case& c = GetParam();
    if (running_on_windows())
        GTEST_SKIP() << "a Windows console is not a terminal the test can open and read back";
    temp_folder folder;
    c.lay_out(folder.path());
    run_options options;
    options.output_on_terminal = c.output_on_terminal;
    options.errors_on_terminal = c.errors_on_terminal;
    options.answers_from = c.answers_from;
    options.arguments = c.arguments;
    const run_result run = run_program(program, folder.path(), c.answers, options);
    EXPECT_EQ(run.terminal, c.expected_terminal);
    EXPECT_EQ(run.out, c.expected_out);
    EXPECT_EQ(run.err, c.expected_err);
    EXPECT_EQ(run.status, c.expected_status);
}

std::string terminal_case_name(const ::testing::TestParamInfo<terminal_case>& info)
{
    return name_from(info.param.what);
}

const char control_bytes_line[] = "ATOM\t\x1b]0;title\x07 \x7f\0\r\x01\n";
const std::string pdb_line_with_control_bytes(control_bytes_line, sizeof control_bytes_line - 1);

// Names and PDB lines are echoed in messages. On a terminal their control
// bytes are shown as cat -v shows them, so that escape sequences cannot
// drive it: those below 0x20 and 0x7F in caret notation, the C1 controls
// and bytes that are not UTF-8 in M- notation. Well-formed UTF-8 stays, so
// that accented names read right.
INSTANTIATE_TEST_SUITE_P(
    control_bytes, terminal_table,
    ::testing::Values(
        terminal_case{"an escape sequence in a name", molecule(), "a\x1b[2J\x07\n", false, true,
                      "Error: cannot open 'a^[[2J^G.xyz' for reading\n", first_prompt, "", 1},
        terminal_case{"control bytes in a PDB line", molecule(xyz_text, pdb_line_with_control_bytes),
                      "mol\nout\n", false, true,
                      "Error in pdb file, line 1:\nATOM\t^[]0;title^G ^?^@^M^A\n\n", both_prompts, "", 1},
        terminal_case{"UTF-8 letters and a byte that is not UTF-8 in a name", molecule(),
                      "caf\xc3\xa9\xe6\xb0\xb4\xff\n", false, true,
                      "Error: cannot open 'caf\xc3\xa9\xe6\xb0\xb4M-^?.xyz' for reading\n", first_prompt, "", 1},
        // 0x9B is CSI on a terminal that takes 8-bit controls: "\x9b" "2J"
        // clears its screen, message and all.
        terminal_case{"a raw C1 control in a name", molecule(), "a\x9b" "2J\n", false, true,
                      "Error: cannot open 'aM-^[2J.xyz' for reading\n", first_prompt, "", 1},
        terminal_case{"C1 controls in UTF-8 in a PDB line",
                      molecule(xyz_text, "ATOM \xc2\x9b" "2J \xc2\x9d" "0;title\xc2\x9c\n"), "mol\nout\n", false,
                      true, "Error in pdb file, line 1:\nATOM M-BM-^[2J M-BM-^]0;titleM-BM-^\\\n\n", both_prompts,
                      "", 1},
        terminal_case{"a surrogate and an overlong form in a PDB line",
                      molecule(xyz_text, "ATOM \xed\xa0\x80 \xc0\xaf\n"), "mol\nout\n", false, true,
                      "Error in pdb file, line 1:\nATOM M-mM- M-^@ M-@M-/\n\n", both_prompts, "", 1},
        terminal_case{"an escape sequence in a name given as an argument", molecule(), "", false, true,
                      "Error: cannot open 'a^[[2J.xyz' for reading\n", "", "", 1, answers_source::file,
                      {"a\x1b[2J", "out"}},
        terminal_case{"an escape sequence in an unknown option", molecule(), "", false, true,
                      "Error: unknown option '--^[[2J' (try 'xyzlabel --help')\n", "", "", 1, answers_source::file,
                      {"--\x1b[2J"}},
        // Only a terminal gets caret notation: scripts see the exact bytes.
        terminal_case{"an escape sequence in a name with only the prompts on a terminal", molecule(),
                      "a\x1b[2J\n", true, false, first_prompt, "",
                      "Error: cannot open 'a\x1b[2J.xyz' for reading\n", 1},
        terminal_case{"a C1 control in a name with only the prompts on a terminal", molecule(),
                      "a\xc2\x9b" "2J\xff\n", true, false, first_prompt, "",
                      "Error: cannot open 'a\xc2\x9b" "2J\xff.xyz' for reading\n", 1}),
    terminal_case_name);

// When the input ends at a prompt, a message must not run on from it.
INSTANTIATE_TEST_SUITE_P(
    end_of_input_at_a_prompt, terminal_table,
    ::testing::Values(
        terminal_case{"the input ends at the first prompt", molecule(), "", true, true,
                      first_prompt + "\nError: no file name given\n", "", "", 1},
        terminal_case{"the input ends at the second prompt", molecule(), "mol\n", true, true,
                      both_prompts + "\nError: no file name given\n", "", "", 1},
        terminal_case{"the last answer ends with the input", molecule(), "mol\nout", true, true,
                      both_prompts + "\n", "", "", 0},
        terminal_case{"a full answer ends no line", molecule(), "mol\nout\n", true, true, both_prompts, "",
                      "", 0},
        // Only a terminal gets the line end: piped prompts stay as they are.
        terminal_case{"the input ends at a prompt with only the messages on a terminal", molecule(), "",
                      false, true, "Error: no file name given\n", first_prompt, "", 1}),
    terminal_case_name);

// A terminal that gives the answers is not protected as the answers' file or
// pipe is: what is written to it is shown, not read back. Its name is a way
// to see the listing, /dev/stdout and /dev/stdin alike.
INSTANTIATE_TEST_SUITE_P(
    answers_typed_at_the_terminal, terminal_table,
    ::testing::Values(
        terminal_case{"the listing to the terminal as /dev/stdout", molecule(), "mol\n/dev/stdout\n", true,
                      true, both_prompts + listing, "", "", 0, answers_source::terminal},
        terminal_case{"the listing to the terminal as /dev/stdin", molecule(), "mol\n/dev/stdin\n", true, true,
                      both_prompts + listing, "", "", 0, answers_source::terminal}),
    terminal_case_name);

// --- Windows: other spellings of an input, device names, locked files --------

// Windows resolves a name before it opens it: letter case does not matter,
// a trailing dot or blank is dropped, either slash separates, and a long name
// has a short 8.3 one. Each is the same file, and so refused as the output.
INSTANTIATE_TEST_SUITE_P(
    windows_spellings_of_an_input, fault_table,
    ::testing::Values(
        fault_case{"another letter case", windows_only(molecule()), "mol\nMOL.Xyz\n", both_prompts,
                   "Error: output file 'MOL.Xyz' is an input file\n", 1, std::nullopt},
        fault_case{"a backslash after the current folder", windows_only(molecule()), "mol\n.\\mol.pdb\n",
                   both_prompts, "Error: output file '.\\mol.pdb' is an input file\n", 1, std::nullopt},
        fault_case{"a trailing dot", windows_only(molecule()), "mol\nmol.xyz.\n", both_prompts,
                   "Error: output file 'mol.xyz.' is an input file\n", 1, std::nullopt},
        fault_case{"a trailing blank", windows_only(molecule()), "mol\nmol.pdb \n", both_prompts,
                   "Error: output file 'mol.pdb ' is an input file\n", 1, std::nullopt},
        fault_case{"the full path with backslashes and another case", windows_only(molecule()),
                   "mol\n{folder}\\MOL.PDB\n", both_prompts,
                   "Error: output file '{folder}\\MOL.PDB' is an input file\n", 1, std::nullopt},
        fault_case{"the short 8.3 name", windows_only(molecule_named("long molecule name")),
                   "long molecule name\n{8.3 name}\n", both_prompts,
                   "Error: output file '{8.3 name}' is an input file\n", 1, std::nullopt}),
    case_name);

auto read_only_file(std::string name, std::string bytes)
{
    return [=](const fs::path& folder) {
        write_file(folder / name, bytes);
        fs::permissions(folder / name, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        // Wine keeps the attribute as the file's write permission, which
        // does not stop the superuser.
        if (std::ofstream(folder / name, std::ios::app))
            GTEST_SKIP() << "the read-only attribute does not stop writes here (Wine run as root)";
    };
}

// Names that Windows cannot hold or keeps for devices, and a file that may
// not be written.
INSTANTIATE_TEST_SUITE_P(
    windows_names_and_files, fault_table,
    ::testing::Values(
        fault_case{"an output name that is not UTF-8", windows_only(molecule()), "mol\n\xc0\xc1\n", both_prompts,
                   "Error: cannot open '\xc0\xc1' for writing\n", 1, std::nullopt},
        fault_case{"a base name that is not UTF-8", windows_only(molecule()), "\xff\xfe\x80\nout\n",
                   first_prompt, "Error: cannot open '\xff\xfe\x80.xyz' for reading\n", 1, std::nullopt},
        fault_case{"an output name with a control byte", windows_only(molecule()), "mol\nc\x01d\n", both_prompts,
                   "Error: cannot open 'c\x01d' for writing\n", 1, std::nullopt},
        fault_case{"a trailing blank is dropped from a new output's name", windows_only(molecule()),
                   "mol\n out put \n", both_prompts, "", 0, std::pair{" out put", listing}},
        fault_case{"the output has the read-only attribute",
                   windows_only(molecule_and(read_only_file("out", "kept"))), "mol\nout\n", both_prompts,
                   "Error: cannot open 'out' for writing\n", 1, std::nullopt},
        // The listing goes nowhere, and no file named NUL appears.
        fault_case{"the output is the NUL device", windows_only(molecule()), "mol\nNUL\n", both_prompts, "", 0,
                   std::nullopt},
        fault_case{"the output is the NUL device in lower case", windows_only(molecule()), "mol\nnul\n",
                   both_prompts, "", 0, std::nullopt},
        // The program runs without a console here, as when its answers are
        // piped in: there is no console to open.
        fault_case{"the output is the console, and there is none", windows_only(molecule()), "mol\nCON\n",
                   both_prompts, "Error: cannot open 'CON' for writing\n", 1, std::nullopt}),
    case_name);

// The auxiliary device may or may not be there (Wine has one, a machine
// without a serial port has none); either way the run ends cleanly and leaves
// no file behind.
TEST(windows_devices, the_auxiliary_device_as_output_leaves_nothing_behind)
{
    if (!running_on_windows())
        GTEST_SKIP() << "a Windows case (make test-windows runs it)";
    temp_folder folder;
    lay_out_molecule(folder.path(), "mol", xyz_text, pdb_text);
    const folder_contents before = contents_of(folder.path());
    const run_result run = run_program(program, folder.path(), "mol\nAUX\n");
    EXPECT_EQ(run.out, both_prompts);
    if (run.status == 0)
        EXPECT_EQ(run.err, "");
    else
        EXPECT_EQ(run.err, as_written("Error: cannot open 'AUX' for writing\n"));
    EXPECT_TRUE(contents_of(folder.path()) == before);
}

// Another program holds a file open and shares it with nobody: the file
// cannot be opened, and is left as it was. Or it locks every byte of an
// input, which opens but fails when read, as /proc/self/mem does on Linux:
// what was written before stays in the output.
enum class hold { without_sharing, every_byte_locked };

struct locked_case {
    const char* what;
    hold how;
    const char* held;
    std::string expected_out;
    std::string expected_err;
    std::optional<std::string> output;  // what "out" then holds; nothing: as it was
};

std::ostream& operator<<(std::ostream& os, const locked_case& c) { return os << c.what; }

class windows_held_file : public ::testing::TestWithParam<locked_case> {};

TEST_P(windows_held_file, fails_and_leaves_the_files_as_expected)
{
    const locked_case& c = GetParam();
    // POSIX has no lock that stops an open or a read.
    if (!running_on_windows())
        GTEST_SKIP() << "a Windows case (make test-windows runs it)";
    temp_folder folder;
    lay_out_molecule(folder.path(), "mol", xyz_text, pdb_text);
    write_file(folder / "out", "kept");
    folder_contents expected = contents_of(folder.path());
    if (c.output)
        expected["out"] = "file: " + as_written(*c.output);
    run_result run;
    {
        const std::shared_ptr<void> held = c.how == hold::without_sharing
                                               ? hold_without_sharing(folder / c.held)
                                               : lock_every_byte(folder / c.held);
        if (held == nullptr)
            GTEST_SKIP() << "a byte-range lock does not stop reads here (Wine)";
        run = run_program(program, folder.path(), "mol\nout\n");
    }
    EXPECT_EQ(run.out, c.expected_out);
    EXPECT_EQ(run.err, as_written(c.expected_err));
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(contents_of(folder.path()) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    held, windows_held_file,
    ::testing::Values(
        locked_case{"the output", hold::without_sharing, "out", both_prompts,
                    "Error: cannot open 'out' for writing\n", std::nullopt},
        locked_case{"the XYZ file", hold::without_sharing, "mol.xyz", first_prompt,
                    "Error: cannot open 'mol.xyz' for reading\n", std::nullopt},
        locked_case{"the PDB file", hold::without_sharing, "mol.pdb", first_prompt,
                    "Error: cannot open 'mol.pdb' for reading\n", std::nullopt},
        locked_case{"every byte of the XYZ file locked", hold::every_byte_locked, "mol.xyz", both_prompts,
                    "Error: cannot read 'mol.xyz'\n", ""},
        // The header lines were written before the PDB file was read.
        locked_case{"every byte of the PDB file locked", hold::every_byte_locked, "mol.pdb", both_prompts,
                    "Error: cannot read 'mol.pdb'\n", xyz_header}),
    [](const ::testing::TestParamInfo<locked_case>& info) { return name_from(info.param.what); });

}  // namespace
}  // namespace xyzlabel::testing
