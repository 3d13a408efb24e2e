/*
 * Tests the .mol2 reading: splitting a substructure name into residue name and number, reading an
 * atom line by white space, and the position and label fields of an atom. It also tests
 * mol2_records, which gives one molecule per frame and takes chains from the SUBSTRUCTURE section
 * that follows the atoms. Failures reach frames_read as run_failure messages and end its log.
 * Last, looks_like_mol2 tells a file by its first record type indicator.
 */
#include "formats/mol2/mol2_records.h"

#include "io/line_reader.h"
#include "program/run_failure.h"
#include "support/pipe_source.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

using testing::pipe_source;

// Substructure names as Tripos, PyMOL and Open Babel write them, and names
// that hold no residue number.
TEST(split_substructure_name, takes_the_residue_number_from_the_end_of_the_name)
{
    // The number is the digit run at the end of the name, with an optional minus before it and an
    // insertion letter after it. A name with nothing before that run, or no run at all, is kept
    // whole, and the substructure id becomes the number.
    const struct {
        std::string name;
        std::string residue;
        std::string number;
    } cases[] = {
        {"ALA12", "ALA", "12"},
        {"HOH301", "HOH", "301"},
        {"ASN52A", "ASN", "52A"},  // an insertion code after the number
        {"GLY-3", "GLY", "-3"},
        {"TIP31", "TIP", "31"},    // a residue name that ends in a digit cannot be told from its number
        {"A2M12", "A2M", "12"},
        {"LIG", "LIG", "7"},       // no number: the substructure id is the number
        {"<0>", "<0>", "7"},
        {"UNL1", "UNL", "1"},
        {"123", "123", "7"},       // a number alone is no residue name
        {"-5", "-5", "7"},
        {"12A", "12A", "7"},
        {"", "", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        atom_fields fields;
        // "7" is the substructure id passed in, and it shows wherever the name gives no number.
        detail::split_substructure_name(c.name, "7", fields);
        EXPECT_EQ(fields.residue_name, c.residue);
        EXPECT_EQ(fields.residue_seq, c.number);
    }
}

// Atom lines as Open Babel, PyMOL, ParmEd and a hand write them: "name res
// seq element id", or "not an atom line".
TEST(read_mol2_atom_line, reads_the_values_between_white_space)
{
    // Values are split on any white space, tabs included: id, name, x, y, z, type, then optionally
    // the substructure id, substructure name, charge and status. The element is the type's part
    // before the dot, case kept, so "Cl" and "Ca" are elements, while Du, LP and ParmEd's "CA"
    // give none. Fewer than six values is no atom line.
    const struct {
        const char* what;
        std::string line;
        std::string expected;
    } cases[] = {
        {"Open Babel", "      2  CA         3.9840  -16.7230   25.6980 C.3     1  ASP1        0.1805\n",
         "CA ASP 1 C 1"},
        {"PyMOL, tabs", "5\t   N\t44.927\t-11.100\t19.338\tN.am\t2\tALA2\t0.000\t\n", "N ALA 2 N 2"},
        {"ParmEd: atom names for types, no number in the name",
         "       2 CA        -123.4560     4.9130   148.9030 CA            1 GLY     \n", "CA GLY 1 - 1"},
        {"an aromatic carbon", "1 C1 0 0 0 C.ar 1 LIG1 0.0\n", "C1 LIG 1 C 1"},
        {"chlorine", "1 CL1 0 0 0 Cl 1 LIG1 0.0\n", "CL1 LIG 1 Cl 1"},
        {"calcium", "1 CA 0 0 0 Ca 1 CA1 0.0\n", "CA CA 1 Ca 1"},
        {"a water's hydrogen", "1 H1 0 0 0 H.spc 1 HOH1 0.0\n", "H1 HOH 1 H 1"},
        {"a dummy atom", "1 DU 0 0 0 Du 1 LIG1\n", "DU LIG 1 - 1"},
        {"a lone pair", "1 LP1 0 0 0 LP 1 LIG1\n", "LP1 LIG 1 - 1"},
        {"a status bit after the charge", "1 N 0 0 0 N.4 3 LYS3 1.0 BACKBONE\n", "N LYS 3 N 3"},
        {"without a substructure name", "1 O 0 0 0 O.3 4\n", "O  4 O 4"},
        {"the six values alone", "1 O 0 0 0 O.3\n", "O   O "},
        {"five values", "1 O 0 0 0\n", "not an atom line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mol2_atom atom;
        if (!detail::read_mol2_atom_line(c.line, atom)) {
            EXPECT_EQ("not an atom line", c.expected);
            continue;
        }
        // An empty element is printed as "-", so its absence shows in the expected string.
        const std::string element = atom.fields.element.empty() ? "-" : std::string(atom.fields.element);
        EXPECT_EQ(std::string(atom.fields.atom_name) + " " + std::string(atom.fields.residue_name) + " " +
                      std::string(atom.fields.residue_seq) + " " + element + " " + std::string(atom.substructure_id),
                  c.expected);
        // The chain never comes from the atom line; mol2_records fills it from the substructures.
        EXPECT_EQ(atom.fields.chain_id, "");
    }
}

TEST(mol2_atom, gives_its_position_and_the_label_fields_the_format_has)
{
    // Serial 17, coordinates -1.975, -0.225 and 12.5, type O.co2, substructure 2 named GLY2; the
    // expected values below are read from these.
    const std::string line = "     17 OXT       -1.9750   -0.2250   12.5 O.co2   2  GLY2  -0.5\n";
    mol2_atom atom;
    ASSERT_TRUE(detail::read_mol2_atom_line(line, atom));
    atom.line = line;
    atom_position position;
    ASSERT_TRUE(position_of(atom, position));
    EXPECT_DOUBLE_EQ(position.x, -1.975);
    EXPECT_DOUBLE_EQ(position.y, -0.225);
    EXPECT_DOUBLE_EQ(position.z, 12.5);
    // The serial is the atom id, the element the type before its dot, and the seq the number split
    // from GLY2.
    EXPECT_EQ(label_field(atom, label_part::serial), "17");
    EXPECT_EQ(label_field(atom, label_part::element), "O");
    EXPECT_EQ(label_field(atom, label_part::seq), "2");
    // A .mol2 atom has none of these fields, so each label part gives an empty view.
    for (const label_part part : {label_part::chain, label_part::icode, label_part::segment, label_part::altloc})
        EXPECT_EQ(label_field(atom, part), "");
    // The coordinates are kept as text and converted by position_of, so a value that is no number
    // makes it fail.
    atom.coordinates[1] = "-0.2x";
    EXPECT_FALSE(position_of(atom, position));
}

// A molecule as a docking program writes its poses, with the substructures
// after the atoms: chains A and B, a water without one (****).
std::string molecule(const std::string& name, const std::string& atoms, const std::string& substructures)
{
    return "@<TRIPOS>MOLECULE\n" + name + "\n 3 2 3\nPROTEIN\nNO_CHARGES\n\n@<TRIPOS>ATOM\n" + atoms +
           "@<TRIPOS>BOND\n     1     1     2    1\n" + (substructures.empty() ? "" : "@<TRIPOS>SUBSTRUCTURE\n") +
           substructures;
}

// The seventh value of each atom, 1 to 3, is its substructure id, which links it to a row below.
const std::string pose_atoms = "      1 N          0.0000    0.0000    0.0000 N.am    1  GLY1       0.0000\n"
                               "      2 CA         1.0000    0.0000    0.0000 C.3     2  ALA12      0.0000\n"
                               "      3 O          2.0000    0.0000    0.0000 O.3     3  HOH301     0.0000\n";
// The chain is a row's sixth value, and "****" stands for none, so the water gets an empty chain.
const std::string pose_substructures = "     1 GLY1        1 RESIDUE           4 A     GLY     1 ROOT\n"
                                       "     2 ALA12       2 RESIDUE           4 B     ALA     1\n"
                                       "     3 HOH301      3 GROUP             0 ****  HOH     0\n";

// What each of `frames` frames reads: "name.res.seq.chain@line ...; ...",
// or the message that ends them.
std::string frames_read(byte_source& source, int frames, std::size_t take = 0)
{
    // A block of 7 bytes, shorter than any atom line, makes every line span several reads of the
    // reader.
    line_reader lines(source, 7);
    // The .mol2 name comes first and the .xyz name second, as the error messages in the tests
    // below quote them.
    mol2_records records(lines, {"x.mol2", "x.xyz"});
    std::string log;
    try {
        for (int frame = 1; frame <= frames; ++frame) {
            records.start_model(frame);
            // Frames are separated by ";", so a frame that gives no atom shows as ";;".
            log += frame > 1 ? ";" : "";
            mol2_atom atom;
            // With take set, next is no longer called once take atoms are logged, so the rest of
            // the molecule stays unread and the next start_model must get past it. A take of 0
            // reads all atoms.
            for (std::size_t taken = 0; (take == 0 || taken < take) && records.next(atom); ++taken)
                log += " " + std::string(atom.fields.atom_name) + "." + std::string(atom.fields.residue_name) + "." +
                       std::string(atom.fields.residue_seq) + "." + std::string(atom.fields.chain_id) + "@" +
                       std::to_string(atom.line_number);
        }
    } catch (const run_failure& failure) {
        // The message ends with a line feed, and the log stops at the first failure, with the
        // atoms read before it kept.
        log += " | " + failure.message();
    }
    return log;
}

std::string frames_read(const std::string& data, int frames, std::size_t take = 0)
{
    string_source source(data);
    return frames_read(source, frames, take);
}

TEST(mol2_records, takes_the_chains_from_the_substructures_after_the_atoms)
{
    // The atoms are split after the first so a blank line can be put between them in the comments
    // case.
    const std::string first_atom = pose_atoms.substr(0, pose_atoms.find('\n') + 1);
    const std::string other_atoms = pose_atoms.substr(first_atom.size());
    const struct {
        const char* what;
        std::string data;
        std::string expected;
    } cases[] = {
        {"chains by substructure id, **** none", molecule("pose", pose_atoms, pose_substructures),
         " N.GLY.1.A@8 CA.ALA.12.B@9 O.HOH.301.@10"},
        {"no SUBSTRUCTURE section", molecule("pose", pose_atoms, ""), " N.GLY.1.@8 CA.ALA.12.@9 O.HOH.301.@10"},
        {"substructures listed out of order",
         molecule("pose", pose_atoms,
                  "3 HOH301 3 GROUP 0 W\n1 GLY1 1 RESIDUE 4 A\n2 ALA12 2 RESIDUE 4 A\n"),
         " N.GLY.1.A@8 CA.ALA.12.A@9 O.HOH.301.W@10"},
        {"a substructure line without a chain", molecule("pose", pose_atoms, "1 GLY1 1\n2 ALA12 2 RESIDUE 4 B\n"),
         " N.GLY.1.@8 CA.ALA.12.B@9 O.HOH.301.@10"},
        {"an atom of no substructure listed", molecule("pose", pose_atoms, "1 GLY1 1 RESIDUE 4 A\n"),
         " N.GLY.1.A@8 CA.ALA.12.@9 O.HOH.301.@10"},
        {"comments and blank lines among the atoms, as the format allows",
         "# written by hand\n\n" + molecule("pose", "# the atoms\n" + first_atom + "\n" + other_atoms,
                                            pose_substructures),
         " N.GLY.1.A@11 CA.ALA.12.B@13 O.HOH.301.@14"},
        {"an ATOM section without a MOLECULE line", "@<TRIPOS>ATOM\n1 N 0 0 0 N.3 1 GLY1\n", " N.GLY.1.@2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frames_read(c.data, 1), c.expected);
    }
}

// The chains are read ahead, which a pipe cannot: from a pipe they are
// empty, and the rest is read as from a file.
TEST(mol2_records, from_a_pipe_reads_no_chains)
{
    const std::string data = molecule("pose", pose_atoms, pose_substructures);
    pipe_source pipe(data);
    EXPECT_EQ(frames_read(pipe, 1), " N.GLY.1.@8 CA.ALA.12.@9 O.HOH.301.@10");
}

// Several molecules, as the poses of a docking run: frame k takes molecule
// k; each molecule's chains are its own.
TEST(mol2_records, frame_k_takes_molecule_k)
{
    // The second molecule's two atoms share substructure 1, whose chain is L.
    const std::string other_atoms = "1 C1 0 0 0 C.ar 1 LIG1\n2 C2 0 0 0 C.ar 1 LIG1\n";
    const std::string three = molecule("one", pose_atoms, pose_substructures) +
                              molecule("two", other_atoms, "1 LIG1 1 GROUP 0 L\n") +
                              // Atoms that end at the next molecule, with no BOND section.
                              "@<TRIPOS>MOLECULE\nthree\n1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 O 0 0 0 O.3 1 HOH9\n" +
                              "@<TRIPOS>MOLECULE\nfour\n1\nSMALL\nNO_CHARGES\n@<TRIPOS>ATOM\n1 CL 0 0 0 Cl 1 CL1\n";
    // A frame past the last molecule fails and names how many models the file holds, 4 here. A
    // file of one molecule gives it again for every frame. A MOLECULE with no ATOM section gives
    // an empty frame rather than the no-ATOM-section error.
    const struct {
        const char* what;
        std::string data;
        int frames;
        std::size_t take;
        std::string expected;
    } cases[] = {
        {"four molecules", three, 4, 0,
         " N.GLY.1.A@8 CA.ALA.12.B@9 O.HOH.301.@10; C1.LIG.1.L@24 C2.LIG.1.L@25; O.HOH.9.@36; CL.CL.1.@43"},
        {"molecules read in part", three, 4, 1, " N.GLY.1.A@8; C1.LIG.1.L@24; O.HOH.9.@36; CL.CL.1.@43"},
        {"a frame past the last", three, 5, 0,
         " N.GLY.1.A@8 CA.ALA.12.B@9 O.HOH.301.@10; C1.LIG.1.L@24 C2.LIG.1.L@25; O.HOH.9.@36; CL.CL.1.@43 | "
         "Error: frame 5 of 'x.xyz' has no model in 'x.mol2', which has 4 models\n"},
        {"one molecule, read again for every frame", molecule("one", pose_atoms, pose_substructures), 2, 0,
         " N.GLY.1.A@8 CA.ALA.12.B@9 O.HOH.301.@10; N.GLY.1.A@8 CA.ALA.12.B@9 O.HOH.301.@10"},
        {"a molecule without atoms", molecule("one", pose_atoms, "") + "@<TRIPOS>MOLECULE\nempty\n0\n" +
                                         molecule("three", other_atoms, ""),
         3, 0, " N.GLY.1.@8 CA.ALA.12.@9 O.HOH.301.@10;; C1.LIG.1.@23 C2.LIG.1.@24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frames_read(c.data, c.frames, c.take), c.expected);
    }
    // From a pipe, one atom a frame still reaches molecule two by reading forward, though no
    // chains are read.
    pipe_source pipe(three);
    EXPECT_EQ(frames_read(pipe, 2, 1), " N.GLY.1.@8; C1.LIG.1.@24");
    const std::string one_molecule = molecule("one", pose_atoms, "");
    // A pipe cannot be read again, so a second frame over a file of one molecule fails with the
    // cannot-read message after frame 1's atom.
    pipe_source one(one_molecule);
    EXPECT_EQ(frames_read(one, 2, 1), " N.GLY.1.@8 | Error: cannot read 'x.mol2'\n");
}

TEST(mol2_records, refuses_a_file_without_atoms_and_a_line_that_is_no_atom)
{
    const struct {
        const char* what;
        std::string data;
        std::string expected;
    } cases[] = {
        {"no ATOM section", "@<TRIPOS>MOLECULE\nx\n0\n", " | Error: 'x.mol2' has no @<TRIPOS>ATOM section\n"},
        {"a line of five values", "@<TRIPOS>ATOM\n1 N 0 0 0 N.3 1 GLY1\n2 CA 0 0 0\n",
         " N.GLY.1.@2 | Error: line 3 of 'x.mol2' is not a .mol2 atom line:\n2 CA 0 0 0\n\n"},
        {"a name of more than 99 bytes", "@<TRIPOS>ATOM\n1 " + std::string(100, 'N') + " 0 0 0 N.3 1 GLY1\n",
         " | Error: line 2 of 'x.mol2' has a name or number of more than 99 bytes\n"},
        {"a chain of more than 99 bytes",
         "@<TRIPOS>ATOM\n1 N 0 0 0 N.3 1 GLY1\n@<TRIPOS>SUBSTRUCTURE\n1 GLY1 1 RESIDUE 4 " + std::string(100, 'A') +
             "\n",
         " | Error: line 4 of 'x.mol2' has a name or number of more than 99 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frames_read(c.data, 1), c.expected);
    }
}

TEST(looks_like_mol2, tells_a_mol2_file_by_its_first_record_type_indicator)
{
    // The first line that is neither blank nor a comment decides. It may be indented, follow a
    // byte order mark and end in CR LF. A file with comments alone, or an empty file, is not
    // .mol2.
    const struct {
        const char* what;
        std::string start;
        bool mol2;
    } cases[] = {
        {"Open Babel", "@<TRIPOS>MOLECULE\npept.pdb\n", true},
        {"a comment first, as PyMOL writes", "# created with PyMOL 2.5.0\n@<TRIPOS>MOLECULE\n", true},
        {"DOCK's comment block", "##########                 Name:                ZINC01\n\n@<TRIPOS>MOLECULE\n", true},
        {"a byte order mark and CR LF", "\xef\xbb\xbf@<TRIPOS>MOLECULE\r\n", true},
        {"indented", "  @<TRIPOS>ATOM\n", true},
        {"a PDB file", "HEADER    PEPTIDE\nATOM      1  N   ALA A   1      -2.983   1.458   0.112\n", false},
        {"an mmCIF file", "# comment\ndata_x\n", false},
        {"comments alone", "# @<TRIPOS>MOLECULE\n", false},
        {"an empty file", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(looks_like_mol2(c.start), c.mol2);
    }
}

}  // namespace
}  // namespace xyzlabel
