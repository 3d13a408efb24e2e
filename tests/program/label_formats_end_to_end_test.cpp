// Runs the built program on the files of labels of simulation and docking
// programs (.gro, .psf, .mol2) as real tools write them: what each labels,
// how each is found and given, what is refused.

#include "support/gzip_test_data.h"
#include "support/program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace xyzlabel::testing {
namespace {

namespace fs = std::filesystem;

const std::string program = XYZLABEL_PROGRAM;
const fs::path examples = XYZLABEL_EXAMPLES;
const fs::path test_data = XYZLABEL_TEST_DATA;

// The sanitizers reserve terabytes of address space for their own books, so
// a limit on the address space cannot be tried under them.
#if defined(__SANITIZE_ADDRESS__)
#define XYZLABEL_ADDRESS_SPACE_RESERVED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XYZLABEL_ADDRESS_SPACE_RESERVED 1
#endif
#endif

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The PDB file as a file without chains keeps it (.gro, Open Babel's .mol2).
std::string without_chains(const std::string& pdb)
{
    std::string edited;
    for (std::string line : lines_of(pdb)) {
        if ((line.starts_with("ATOM  ") || line.starts_with("HETATM")) && line.size() > 21)
            line[21] = ' ';
        edited += line + "\n";
    }
    return edited;
}

struct run_output {
    std::string written;  // the output, or "status N" after a failure
    std::string err;
};

// The output of a run over `xyz` and the file of labels `labels`, saved as
// `labels_name`, with `options` before the names.
run_output labelled(const std::string& xyz, const std::string& labels_name, const std::string& labels,
                    std::vector<std::string> options = {})
{
    temp_folder folder;
    write_file(folder / "mol.xyz", xyz);
    write_file(folder / labels_name, labels);
    run_options run_with;
    run_with.arguments = std::move(options);
    for (const char* argument : {"-x", "mol.xyz", "-p"})
        run_with.arguments.emplace_back(argument);
    run_with.arguments.push_back(labels_name);
    run_with.arguments.emplace_back("mol.out");
    const run_result run = run_program(program, folder.path(), "", run_with);
    return {run.status == 0 ? read_file(folder / "mol.out") : "status " + std::to_string(run.status), run.err};
}

// Files that GROMACS, Open Babel, MDAnalysis, ASE and PyMOL wrote from a PDB
// file (or that GROMACS and ParmEd wrote beside one) label as that PDB file
// does, atom for atom and frame for frame, but for what the format has not:
// a .gro file has no chain, nor has Open Babel's .mol2. PyMOL's .mol2 gives
// the chains in its substructures.
TEST(label_formats, label_as_the_pdb_file_of_the_same_atoms)
{
    struct real_file {
        const char* labels;
        fs::path xyz;
        fs::path pdb;
        bool chains;
    };
    const real_file files[] = {
        {"tripeptide.gmx.gro", test_data / "tripeptide.gmx.xyz", test_data / "tripeptide.gmx.pdb", true},
        {"tripeptide.obabel.gro", examples / "tripeptide.xyz", examples / "tripeptide.pdb", false},
        {"tripeptide.mdanalysis.gro", examples / "tripeptide.xyz", examples / "tripeptide.pdb", false},
        {"tripeptide.ase.gro", examples / "tripeptide.xyz", examples / "tripeptide.pdb", false},
        {"trajectory.trjconv.gro", examples / "trajectory.xyz", examples / "trajectory.pdb", false},
        {"tripeptide.obabel.mol2", examples / "tripeptide.xyz", examples / "tripeptide.pdb", false},
        {"tripeptide.pymol.mol2", examples / "tripeptide.xyz", examples / "tripeptide.pdb", true},
        {"assembly.pymol.mol2", examples / "assembly.xyz", examples / "assembly.pdb", true},
        {"trajectory.obabel.mol2", examples / "trajectory.xyz", examples / "trajectory.pdb", false},
    };
    for (const real_file& file : files) {
        SCOPED_TRACE(file.labels);
        const std::string xyz = read_file(file.xyz);
        const std::string pdb = read_file(file.pdb);
        const run_output expected = labelled(xyz, "mol.pdb", file.chains ? pdb : without_chains(pdb));
        ASSERT_EQ(expected.err, "");
        const std::string labels_name = std::string("mol") + fs::path(file.labels).extension().string();
        const run_output run = labelled(xyz, labels_name, read_file(test_data / file.labels));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.written, expected.written);
    }
}

// ParmEd's .mol2 names its substructures without their numbers (GLY), and
// numbers them in turn: the number is then the substructure's.
TEST(label_formats, a_substructure_name_without_a_number_takes_the_substructure_id)
{
    const std::string listing = labelled(read_file(examples / "assembly.xyz"), "mol.mol2",
                                         read_file(test_data / "assembly.parmed.mol2"))
                                    .written;
    const std::vector<std::string> lines = lines_of(listing);
    ASSERT_EQ(lines.size(), 52u + 2);
    const auto label = [&lines](std::size_t atom) { return lines[atom + 1].substr(0, lines[atom + 1].find(' ')); };
    EXPECT_EQ(label(1), "N.GLY.1.A");
    EXPECT_EQ(label(11), "N.GLY.3.B");
    EXPECT_EQ(label(50), "OXT.ALA.10.E");
    EXPECT_EQ(label(52), "O.HOH.12.W");
}

// ParmEd's .psf of the tripeptide as GROMACS built it with CHARMM's names,
// in CHARMM's standard and EXT widths: the names of GROMACS's .gro of the
// same atoms, and the segment as the chain.
TEST(label_formats, a_psf_file_gives_the_atoms_of_its_structure_the_segment_as_the_chain)
{
    const std::string xyz = read_file(test_data / "tripeptide.charmm.xyz");
    const std::string gro = read_file(test_data / "tripeptide.charmm.gro");
    const run_output names = labelled(xyz, "mol.gro", gro, {"--label", "name.res.seq"});
    ASSERT_EQ(names.err, "");
    for (const char* psf : {"tripeptide.parmed.psf", "tripeptide.parmed.std.psf"}) {
        SCOPED_TRACE(psf);
        const std::string labels = read_file(test_data / psf);
        EXPECT_EQ(labelled(xyz, "mol.psf", labels, {"--label", "name.res.seq"}).written, names.written);
        const std::vector<std::string> lines = lines_of(labelled(xyz, "mol.psf", labels).written);
        ASSERT_EQ(lines.size(), 31u + 2);
        EXPECT_EQ(lines[2].substr(0, 19), "N.ALA.1.PROA       ");
        EXPECT_EQ(lines[32].substr(0, 19), "OT2.SER.3.PROA     ");
        const std::vector<std::string> fields =
            lines_of(labelled(xyz, "mol.psf", labels, {"--label", "serial|segment|chain|icode|element|altloc"})
                         .written);
        EXPECT_EQ(fields[2].substr(0, 20), "1|PROA|PROA|||      ");
    }
}

// The fields of --label that each format has, the others empty.
TEST(label_formats, label_fields_are_those_the_format_has)
{
    const std::string fields = "--label=name/res/seq/chain/serial/element/icode/segment/altloc/index";
    const struct {
        const char* what;
        std::string labels_name;
        std::string labels;
        std::string xyz;
        std::string label;
    } cases[] = {
        {".gro: the atom number", "mol.gro",
         "t\n    1\n    7SOL    HW212345   1.000   2.000   3.000\n   1.0   1.0   1.0\n", "1\nt\nH 10 20 30\n",
         "HW2/SOL/7//12345/////1"},
        {".psf: the segment, the insertion code", "mol.psf",
         "PSF\n\n       1 !NATOM\n      12 PROA 52A  ASN  CB   CT2   -0.180000       12.0110           0\n",
         "1\nt\nC 0 0 0\n", "CB/ASN/52A/PROA/12//A/PROA//1"},
        {".mol2: the element of the SYBYL type, the chain of the substructure", "mol.mol2",
         "@<TRIPOS>MOLECULE\nx\n1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n 7 CL1 0.0 0.0 0.0 Cl 3 LIG301\n"
         "@<TRIPOS>SUBSTRUCTURE\n 3 LIG301 7 GROUP 0 L\n",
         "1\nt\nCl 0 0 0\n", "CL1/LIG/301/L/7/Cl////1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const run_output run = labelled(c.xyz, c.labels_name, c.labels, {fields});
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> lines = lines_of(run.written);
        ASSERT_EQ(lines.size(), 3u) << run.written;
        EXPECT_EQ(lines[2].substr(0, lines[2].find(' ')), c.label);
    }
}

// -f extxyz writes their labels as columns, each atom's species from the
// mol2's SYBYL type where the XYZ line names none (X).
TEST(label_formats, extxyz_writes_their_labels)
{
    const std::string mol2 = "@<TRIPOS>MOLECULE\nx\n2\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n"
                             "1 C1 0.0 0.0 0.0 C.ar 1 LIG1\n2 CL1 0.0 0.0 0.0 Cl 1 LIG1\n";
    const run_output run = labelled("2\nligand\nX 0 0 0\nX 1 1 1\n", "mol.mol2", mol2, {"-f", "extxyz"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.written, as_written("2\nProperties=species:S:1:pos:R:3:atom_name:S:1:residue_name:S:1:"
                                      "residue_number:S:1:chain:S:1 comment=ligand\n"
                                      "C 0 0 0 C1 LIG 1 .\n"
                                      "Cl 1 1 1 CL1 LIG 1 .\n"));
}

// Known by its content, however given: a file of another name, compressed,
// standard input from a file or a pipe. From a pipe, a .mol2 file's chains,
// which follow its atoms, cannot be read ahead: they are empty.
TEST(label_formats, known_by_their_content_from_a_file_or_a_pipe_compressed_or_not)
{
    struct source {
        const char* labels;
        fs::path xyz;
        bool chains_from_a_pipe;
    };
    const source sources[] = {
        {"tripeptide.mdanalysis.gro", examples / "tripeptide.xyz", true},
        {"tripeptide.parmed.psf", test_data / "tripeptide.charmm.xyz", true},
        {"tripeptide.pymol.mol2", examples / "tripeptide.xyz", false},
    };
    for (const source& s : sources) {
        const std::string labels = read_file(test_data / s.labels);
        const std::string xyz = read_file(s.xyz);
        const run_output expected = labelled(xyz, s.labels, labels);
        ASSERT_EQ(expected.err, "");
        // The tripeptide's chain is A: from a pipe, its label ends at the
        // full stop before it, the field as wide.
        std::string without_chains = expected.written;
        for (std::size_t at = 0; !s.chains_from_a_pipe && (at = without_chains.find(".A ", at)) != std::string::npos;)
            without_chains.replace(at, 3, ".  ");
        struct input_case {
            const char* what;
            std::string name;  // "-" for standard input
            std::string bytes;
            answers_source stdin_from;
        };
        const input_case cases[] = {
            {"a file of another name", "entry.txt", labels, answers_source::file},
            {"compressed", "entry.gz", gzip_member(labels), answers_source::file},
            {"from standard input, a file", "-", labels, answers_source::file},
            {"compressed, from a pipe", "-", gzip_member(labels), answers_source::pipe},
        };
        for (const input_case& c : cases) {
            SCOPED_TRACE(std::string(s.labels) + ", " + c.what);
            temp_folder folder;
            write_file(folder / "mol.xyz", xyz);
            if (c.name != "-")
                write_file(folder / c.name, c.bytes);
            run_options options;
            options.answers_from = c.stdin_from;
            options.arguments = {"-x", "mol.xyz", "-p", c.name, "mol.out"};
            const run_result run = run_program(program, folder.path(), c.name == "-" ? c.bytes : "", options);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(read_file(folder / "mol.out"),
                      c.stdin_from == answers_source::pipe ? without_chains : expected.written);
        }
    }
}

// BASE.gro, BASE.psf and BASE.mol2 stand in for a BASE.pdb that does not
// exist, after BASE.cif and in that order; the message for no file stays
// BASE.pdb's.
TEST(label_formats, base_gro_psf_or_mol2_stands_in_for_a_missing_base_pdb)
{
    const std::string xyz = "1\nwater\nO 0 0 0\n";
    const std::string gro = "t\n    1\n    1SOL     OW    1   0.000   0.000   0.000\n   1.0   1.0   1.0\n";
    const std::string psf = "PSF\n\n       1 !NATOM\n       1 WAT  1    TIP3 OH2  OT    -0.834000       15.9994\n";
    const std::string mol2 = "@<TRIPOS>ATOM\n1 O 0 0 0 O.3 1 HOH1\n";
    const std::string cif = "data_x\nloop_\n_atom_site.auth_atom_id\n_atom_site.auth_comp_id\nO CIF\n";
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> arguments;
        std::string err;
        std::string label;
    } cases[] = {
        {"BASE.gro alone", {"mol.gro"}, {"mol", "out"}, "", "OW.SOL.1."},
        {"BASE.psf alone", {"mol.psf"}, {"mol", "out"}, "", "OH2.TIP3.1.WAT"},
        {"BASE.mol2 alone", {"mol.mol2"}, {"mol", "out"}, "", "O.HOH.1."},
        {"BASE.cif before them", {"mol.mol2", "mol.psf", "mol.gro", "mol.cif"}, {"mol", "out"}, "", "O.CIF.."},
        {"BASE.gro before BASE.psf", {"mol.mol2", "mol.psf", "mol.gro"}, {"mol", "out"}, "", "OW.SOL.1."},
        {"BASE.psf before BASE.mol2", {"mol.mol2", "mol.psf"}, {"mol", "out"}, "", "OH2.TIP3.1.WAT"},
        {"none", {}, {"mol", "out"}, "Error: cannot open 'mol.pdb' for reading\n", ""},
        {"a base name with the extension",
         {"mol.gro"},
         {"mol.gro", "out"},
         "Error: cannot open 'mol.gro.xyz' for reading\n"
         "The extension is added to the base name: give 'mol', or name each file whole with -x and -p.\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        write_file(folder / "mol.xyz", xyz);
        for (const std::string& file : c.files) {
            const std::string extension = fs::path(file).extension().string();
            write_file(folder / file, extension == ".gro"   ? gro
                                      : extension == ".psf" ? psf
                                      : extension == ".cif" ? cif
                                                            : mol2);
        }
        run_options options;
        options.arguments = c.arguments;
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, as_written(c.err));
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        if (c.label.empty()) {
            EXPECT_FALSE(fs::exists(folder / "out"));
        } else {
            const std::vector<std::string> lines = lines_of(read_file(folder / "out"));
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[2].substr(0, lines[2].find(' ')), c.label);
        }
    }
}

// -f pdb and -f cif write a PDB or mmCIF file again, which these are not:
// refused before the output is asked for or opened, so that a file of that
// name keeps what it holds.
TEST(label_formats, the_pdb_and_cif_formats_refuse_them)
{
    const std::string earlier = "the output of an earlier run\n";
    for (const char* format : {"pdb", "cif"}) {
        for (const char* labels : {"tripeptide.obabel.gro", "tripeptide.parmed.psf", "tripeptide.obabel.mol2"}) {
            SCOPED_TRACE(std::string(format) + ", " + labels);
            temp_folder folder;
            write_file(folder / "mol.xyz", read_file(examples / "tripeptide.xyz"));
            write_file(folder / labels, read_file(test_data / labels));
            write_file(folder / "out", earlier);
            run_options options;
            options.arguments = {"-f", format, "-x", "mol.xyz", "-p", labels, "out"};
            const run_result run = run_program(program, folder.path(), "", options);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, as_written("Error: '" + std::string(labels) + "' is a " +
                                          fs::path(labels).extension().string() + " file, which the " + format +
                                          " format cannot write; the listing and -f extxyz label from it\n"));
            EXPECT_EQ(read_file(folder / "out"), earlier);
        }
    }
}

// A fault names the file and the line; the pairs before it are written.
TEST(label_formats, a_faulty_file_names_the_file_and_line_and_keeps_the_pairs_before)
{
    const std::string water = "2\nwater\nO 0 0 0\nH 1 0 0\n";
    const std::string one_atom = "1\nwater\nO 0 0 0\n";
    const struct {
        const char* what;
        std::string xyz;
        std::string labels_name;
        std::string labels;
        std::string err;
        std::string kept;
    } cases[] = {
        {".gro: a box line for an atom", water, "mol.gro",
         "t\n    2\n    1SOL     OW    1   0.000   0.000   0.000\n   1.0   1.0   1.0\n",
         "Error: line 4 of 'mol.gro' is not a .gro atom line:\n   1.0   1.0   1.0\n\n",
         "2\nwater\nOW.SOL.1.   0 0 0\n"},
        {".gro: no count in the second frame", one_atom + one_atom, "mol.gro",
         "t\n    1\n    1SOL     OW    1   0.000   0.000   0.000\n   1.0   1.0   1.0\nt\nx\n",
         "Error: line 6 of 'mol.gro' holds no atom count, which a .gro frame gives on the line after its title\n",
         "1\nwater\nOW.SOL.1.   0 0 0\n"},
        {".psf: no atoms", water, "mol.psf", "PSF\n\n       1 !NTITLE\n* x\n", "Error: 'mol.psf' has no !NATOM section\n",
         ""},
        {".mol2: no atoms", water, "mol.mol2", "@<TRIPOS>MOLECULE\nx\n",
         "Error: 'mol.mol2' has no @<TRIPOS>ATOM section\n", ""},
        {".mol2: atoms that run out", water, "mol.mol2", "@<TRIPOS>ATOM\n1 O 0 0 0 O.3 1 HOH1\n",
         "Error: 'mol.mol2' ends before line 4 of 'mol.xyz'\n", "2\nwater\nO.HOH.1.    0 0 0\n"},
        {".psf: the element check", water, "mol.psf",
         "PSF\n\n       2 !NATOM\n       1 WAT  1    TIP3 OH2  OT    -0.834000       15.9994\n"
         "       2 WAT  1    TIP3 OH2  OT    -0.834000       15.9994\n",
         "Error: element mismatch: line 4 of 'mol.xyz' has H, line 5 of 'mol.psf' has OH2\n"
         "The files do not list the same atoms in the same order; --no-element-check pairs them anyway.\n",
         "2\nwater\nOH2.TIP3.1.WAT 0 0 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        temp_folder folder;
        write_file(folder / "mol.xyz", c.xyz);
        write_file(folder / c.labels_name, c.labels);
        run_options options;
        options.arguments = {"-x", "mol.xyz", "-p", c.labels_name, "out"};
        const run_result run = run_program(program, folder.path(), "", options);
        EXPECT_EQ(run.err, as_written(c.err));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(read_file(folder / "out"), as_written(c.kept));
    }
}

// A .gro file of more than 99,999 residues and atoms, whose numbers GROMACS
// writes modulo 100,000: read as written. The files together are larger
// than the address space the run is given: the listing is made in constant
// memory.
TEST(label_formats, a_large_gro_file_labels_in_constant_memory)
{
    if (running_on_windows())
        GTEST_SKIP() << "Windows has no address-space limit that a program inherits";
#ifdef XYZLABEL_ADDRESS_SPACE_RESERVED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#endif
    constexpr int atoms = 300'000;
    constexpr std::uint64_t limit = 24 * 1024 * 1024;
    std::string gro = "waters in a box\n" + std::to_string(atoms) + "\n";
    std::string xyz = std::to_string(atoms) + "\nwaters in a box\n";
    std::string expected = xyz;
    gro.reserve(std::size_t{45} * atoms);
    xyz.reserve(std::size_t{40} * atoms);
    expected.reserve(std::size_t{50} * atoms);
    const char* const names[] = {"OW", "HW1", "HW2"};
    char line[100];
    for (int atom = 0; atom < atoms; ++atom) {
        const int residue = (atom / 3 + 1) % 100000;
        const char* const name = names[atom % 3];
        const double x = atom % 1000 * 0.01;
        std::snprintf(line, sizeof line, "%5d%-5s%5s%5d%8.3f%8.3f%8.3f\n", residue, "SOL", name,
                      (atom + 1) % 100000, x, 1.0, -2.0);
        gro += line;
        std::snprintf(line, sizeof line, "%-10s%12.6f%12.6f%12.6f\n", atom % 3 == 0 ? "O" : "H", x * 10, 10.0, -20.0);
        xyz += line;
        std::string label = std::string(name) + ".SOL." + std::to_string(residue) + ".";
        label.resize(std::max<std::size_t>(label.size(), 19), ' ');
        expected += label + " " + std::string(line + 10);
    }
    gro += "  10.00000  10.00000  10.00000\n";
    ASSERT_GT(gro.size() + xyz.size(), limit);
    temp_folder folder;
    write_file(folder / "big.xyz", xyz);
    write_file(folder / "big.gro", gro);
    run_options options;
    options.arguments = {"big", "big.lab"};
    options.address_space_limit = limit;
    const run_result run = run_program(program, folder.path(), "", options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(read_file(folder / "big.lab") == expected) << "the listing differs from the expected one";
}

}  // namespace
}  // namespace xyzlabel::testing
