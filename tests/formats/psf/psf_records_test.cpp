/*
 * Tests the reading of PSF topology files: how single atom lines are split in each column layout,
 * which label fields a PSF atom supplies, how psf_records yields the atoms of the !NATOM section
 * frame after frame, and how a PSF file is recognised by its first line. The helpers fields_of and
 * frames_read turn each result into one string, so every table row can be checked with a single
 * comparison. frames_read drives psf_records in the order the tests need: start_model for each
 * frame, then next until it returns false. Any run_failure ends the log with its message.
 */
#include "formats/psf/psf_records.h"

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

// The fields of an atom line as "serial segment seq res name", or "not an
// atom line".
std::string fields_of(std::string_view line, psf_layout layout)
{
    psf_atom atom;
    if (!detail::read_psf_atom_line(line, layout, atom))
        return "not an atom line";
    // PSF lines have no chain column, so the chain is expected to be the segment itself. The label
    // test below checks the same for chain and segment.
    EXPECT_EQ(atom.fields.chain_id, atom.segment);
    return std::string(atom.serial) + " [" + std::string(atom.segment) + "] " + std::string(atom.fields.residue_seq) +
           " " + std::string(atom.fields.residue_name) + " " + std::string(atom.fields.atom_name);
}

// Atom lines as CHARMM (standard and EXT widths), ParmEd, VMD's psfgen and
// NAMD write them, and lines that are not atom lines.
TEST(read_psf_atom_line, reads_the_fields_however_wide_their_columns)
{
    const struct {
        const char* what;
        std::string line;
        psf_layout layout;
        std::string expected;
    } cases[] = {
        {"CHARMM, standard widths", "       1 PROA 1    ALA  N    NH3   -0.300000       14.0070           0\n",
         psf_layout::standard, "1 [PROA] 1 ALA N"},
        {"CHARMM, EXT", "         1 PROA     1        ALA      N        NH3     -0.300000       14.0070           0\n",
         psf_layout::extended, "1 [PROA] 1 ALA N"},
        {"an insertion letter", "      12 PROA 52A  ASN  CB   CT2   -0.180000       12.0110           0\n",
         psf_layout::standard, "12 [PROA] 52A ASN CB"},
        {"CHEQ's columns after the mass", "       3 WAT  7    TIP3 OH2  OT    -0.834000       15.9994           0   0.0  0.0\n",
         psf_layout::standard, "3 [WAT] 7 TIP3 OH2"},
        {"names too long for the standard columns (psfgen)",
         "  100001 PROA1 10234 HSD  HD1  H      0.440000        1.0080           0\n", psf_layout::standard,
         "100001 [PROA1] 10234 HSD HD1"},
        {"NAMD, fields between white space", "1 U 1 LYS N NH3 -0.300000 14.0070 0\n", psf_layout::tokens,
         "1 [U] 1 LYS N"},
        {"a blank segment, standard widths", "       1      1    ALA  N    NH3   -0.300000       14.0070           0\n",
         psf_layout::standard, "1 [] 1 ALA N"},
        {"a blank segment, EXT", "         1          1        ALA      N        NH3     -0.300000       14.0070\n",
         psf_layout::extended, "1 [] 1 ALA N"},
        {"tabs between the fields", "1\tPROA\t1\tALA\tN\tNH3\t-0.3\t14.007\t0\n", psf_layout::tokens,
         "1 [PROA] 1 ALA N"},
        {"no atom name", "       1 PROA 1    ALA\n", psf_layout::standard, "not an atom line"},
        {"a bond line", "       1       2       3       4\n", psf_layout::standard, "not an atom line"},
        {"a section's heading", "      30 !NBOND: bonds\n", psf_layout::standard, "not an atom line"},
        {"a blank line", "\n", psf_layout::standard, "not an atom line"},
    };
    // SCOPED_TRACE names the row, so a failure shows which layout or kind of line broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fields_of(c.line, c.layout), c.expected);
    }
}

// An insertion code is taken only from a letter after the residue number: "52A" gives "A", while
// "-3" and a bare "X" give none. Element and altloc are always empty because the atom line has no
// such columns.
TEST(psf_atom, gives_the_label_fields_the_format_has)
{
    const struct {
        std::string line;
        std::string icode;
    } cases[] = {
        {"      12 PROA 52A  ASN  CB   CT2   -0.180000       12.0110           0\n", "A"},
        {"      12 PROA -3   ASN  CB   CT2   -0.180000       12.0110           0\n", ""},
        {"      12 PROA X    ASN  CB   CT2   -0.180000       12.0110           0\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        psf_atom atom;
        ASSERT_TRUE(detail::read_psf_atom_line(c.line, psf_layout::standard, atom));
        atom.line = c.line;
        EXPECT_EQ(label_field(atom, label_part::name), "CB");
        EXPECT_EQ(label_field(atom, label_part::res), "ASN");
        EXPECT_EQ(label_field(atom, label_part::chain), "PROA");
        EXPECT_EQ(label_field(atom, label_part::segment), "PROA");
        EXPECT_EQ(label_field(atom, label_part::serial), "12");
        EXPECT_EQ(label_field(atom, label_part::icode), c.icode);
        EXPECT_EQ(label_field(atom, label_part::element), "");
        EXPECT_EQ(label_field(atom, label_part::altloc), "");
        atom_position position;
        // A PSF atom line holds charge and mass but no coordinates, so position_of is expected to
        // report no position.
        EXPECT_FALSE(position_of(atom, position));
    }
}

const std::string atoms = "       1 PROA 1    ALA  N    NH3   -0.300000       14.0070           0\n"
                          "       2 PROA 1    ALA  CA   CT1    0.210000       12.0110           0\n";
const std::string bonds = "\n       1 !NBOND: bonds\n       1       2\n";

// What each of `frames` frames reads: "name.segment@line ...; ...", or the
// message that ends them.
std::string frames_read(byte_source& source, int frames)
{
    line_reader lines(source, 7);
    // The first name is the one the error messages quote, as in "'x.psf' has no !NATOM section".
    psf_records records(lines, {"x.psf", "x.xyz"});
    std::string log;
    try {
        for (int frame = 1; frame <= frames; ++frame) {
            records.start_model(frame);
            // A ";" separates the frames. The first frame gets no separator, so each log begins
            // with a space.
            log += frame > 1 ? ";" : "";
            psf_atom atom;
            while (records.next(atom))
                log += " " + std::string(atom.fields.atom_name) + "." + std::string(atom.segment) + "@" +
                       std::to_string(atom.line_number);
        }
    } catch (const run_failure& failure) {
        // The failure message ends the log, and no later frames are read.
        log += " | " + failure.message();
    }
    return log;
}

// A string_source can be read again from the start, unlike the pipe_source used in the pipe test.
std::string frames_read(const std::string& data, int frames)
{
    string_source source(data);
    return frames_read(source, frames);
}

// The !NATOM section is found past the title lines, whatever they hold; its
// count says how many atom lines follow, and every frame takes them all.
TEST(psf_records, reads_the_atoms_of_the_natom_section_for_every_frame)
{
    const struct {
        const char* what;
        std::string data;
        int frames;
        std::string expected;
    } cases[] = {
        {"CHARMM", "PSF CMAP CHEQ\n\n       2 !NTITLE\n* TRIPEPTIDE\n*  DATE:     1/ 1/24\n\n       2 !NATOM\n" +
                       atoms + bonds,
         2, " N.PROA@8 CA.PROA@9; N.PROA@8 CA.PROA@9"},
        {"EXT", "PSF EXT CMAP XPLOR\n\n         1 !NTITLE\n* X\n\n         2 !NATOM\n"
                "         1          1        ALA      N        NH3     -0.300000       14.0070           0\n"
                "         2 PROB     1        ALA      CA       CT1      0.210000       12.0110           0\n",
         1, " N.@7 CA.PROB@8"},
        {"titles that name a section", "PSF\n\n       2 !NTITLE\n       9 !NATOM\n* \n\n       1 !NATOM\n" + atoms,
         1, " N.PROA@8"},
        {"a count of fewer atoms than the section holds", "PSF\n\n       1 !NATOM\n" + atoms + bonds, 1, " N.PROA@4"},
        {"a count of more atoms than the file holds", "PSF\n\n       3 !NATOM\n" + atoms, 1,
         " N.PROA@4 CA.PROA@5"},
        {"a count that reaches the bonds", "PSF\n\n       3 !NATOM\n" + atoms + bonds, 1,
         " N.PROA@4 CA.PROA@5 | Error: line 6 of 'x.psf' is not a .psf atom line:\n\n\n"},
        {"a byte order mark and CR LF", "\xef\xbb\xbfPSF NAMD\r\n\r\n 1 !NATOM\r\n1 U 1 LYS N NH3 -0.3 14.007 0\r\n", 1,
         " N.U@4"},
        {"no !NATOM section", "PSF\n\n       1 !NTITLE\n* X\n", 1, " | Error: 'x.psf' has no !NATOM section\n"},
        {"a name of more than 99 bytes", "PSF\n\n 1 !NATOM\n1 U 1 LYS " + std::string(100, 'N') + " NH3 -0.3 14.007 0\n", 1,
         " | Error: line 4 of 'x.psf' has a name or number of more than 99 bytes\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frames_read(c.data, c.frames), c.expected);
    }
}

// A file of one model is read again for every frame: a pipe cannot be.
TEST(psf_records, a_pipe_serves_one_frame)
{
    const std::string psf = "PSF\n\n       2 !NATOM\n" + atoms;
    pipe_source once(psf);
    // One frame needs only one pass over the pipe, so it succeeds.
    EXPECT_EQ(frames_read(once, 1), " N.PROA@4 CA.PROA@5");
    pipe_source twice(psf);
    // The second frame must read the file again. The pipe is already drained, so the first frame's
    // atoms are followed by a read failure.
    EXPECT_EQ(frames_read(twice, 2), " N.PROA@4 CA.PROA@5 | Error: cannot read 'x.psf'\n");
}

TEST(looks_like_psf, tells_a_psf_file_by_its_first_line)
{
    const struct {
        std::string start;
        bool psf;
    } cases[] = {
        {"PSF\n", true},
        {"PSF EXT CMAP XPLOR\n", true},
        {"PSF", true},
        {"PSF\r\n", true},
        {"\xef\xbb\xbfPSF CHEQ\n", true},
        {"PSFGEN\n", false},
        {" PSF\n", false},
        {"REMARK PSF\n", false},
        {"ATOM      1  N   ALA A   1      -2.983   1.458   0.112\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Only a first line that begins with the word PSF counts, optionally after a UTF-8 byte
        // order mark and with or without a line end. A leading space, a longer word such as
        // PSFGEN, or empty input is rejected.
        EXPECT_EQ(looks_like_psf(c.start), c.psf);
    }
}

}  // namespace
}  // namespace xyzlabel
