/*
 * Tests the .gro reading, from one line up to whole files. It covers the fixed-column atom line
 * parser, the width of the coordinates and their conversion to ångström, and the label fields an
 * atom gives. It also covers frame-by-frame reading through gro_records over a line_reader,
 * reading from a pipe, and recognising a .gro file by its start. frames_read drives gro_records as
 * the paired XYZ stream would: start_model(k) for each frame k from 1, then next() until it
 * returns false or `take` atoms are read. It flattens everything read, and any run_failure
 * message, into one string that each case compares.
 */
#include "formats/gro/gro_records.h"

#include "io/line_reader.h"
#include "program/run_failure.h"
#include "support/pipe_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

using testing::pipe_source;

// The fields of an atom line as "name res seq chain", or "not an atom line".
std::string fields_of(std::string_view line)
{
    // Atom lines of every case here have no chain, so the chain is bracketed to make an empty one
    // visible as "[]".
    atom_fields fields;
    if (!detail::read_gro_atom_line(line, fields))
        return "not an atom line";
    // Only the fields the cases check are joined, in the order "name res seq [chain]".
    return std::string(fields.atom_name) + " " + std::string(fields.residue_name) + " " +
           std::string(fields.residue_seq) + " [" + std::string(fields.chain_id) + "]";
}

// Atom lines as GROMACS writes them ("%5d%-5s%5s%5d%8.3f%8.3f%8.3f"), and
// lines that are not atom lines.
TEST(read_gro_atom_line, reads_the_fixed_columns)
{
    // The columns follow "%5d%-5s%5s%5d": residue number in bytes 1 to 5, residue name in 6 to 10,
    // atom name in 11 to 15, atom number in 16 to 20, so names may touch with no blank between
    // them.
    const struct {
        const char* what;
        std::string line;
        std::string expected;
    } cases[] = {
        {"pdb2gmx", "    1ALA      N    1  -0.298   0.146   0.011\n", "N ALA 1 []"},
        {"with velocities", "    3SER    OC2   31   0.423  -0.500   0.046  0.1234 -0.5678  0.9012\n", "OC2 SER 3 []"},
        {"names of five characters, no blanks between", "12345LIG12C1234 6789   1.000   2.000   3.000",
         "C1234 LIG12 12345 []"},
        // Numbers past 99999 wrap: they are read as written.
        {"a residue number wrapped to 0", "    0SOL     OW    1   1.000   2.000   3.000\n", "OW SOL 0 []"},
        {"the last number before the wrap", "99999SOL    HW299999   1.000   2.000   3.000\n", "HW2 SOL 99999 []"},
        {"a negative residue number", "   -1ACE    CH3    1   1.000   2.000   3.000\n", "CH3 ACE -1 []"},
        {"a residue number written to the left", "1    ALA      N    1   1.000   2.000   3.000\n", "N ALA 1 []"},
        {"the box line", "   1.56628   2.19657   1.54205\n", "not an atom line"},
        {"a triclinic box line", "   5.00000   5.00000   5.00000   0.00000   0.00000   0.00000\n",
         "not an atom line"},
        {"cut before the atom number", "    1ALA      N\n", "not an atom line"},
        {"no atom name", "    1ALA           1   1.000   2.000   3.000\n", "not an atom line"},
        {"letters for the atom number", "    1ALA      N    x   1.000   2.000   3.000\n", "not an atom line"},
        {"a title", "Protein in water t=   0.00000 step= 0\n", "not an atom line"},
    };
    // SCOPED_TRACE names the failing case in the output, since all cases share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fields_of(c.line), c.expected);
    }
}

// Where the coordinates stand, as GROMACS finds their width: the distance
// between the first two full stops after column 20; the position in
// ångström.
TEST(gro_atom, gives_its_position_in_angstrom_and_its_atom_number)
{
    // Expected positions are the file's nanometres times 10: -0.298 nm gives -2.98 Å. With "%8.3f"
    // the first full stop after column 20 sits 8 bytes before the second, so the width is 8.
    const struct {
        const char* what;
        std::string line;
        std::size_t width;
        bool has_position;
        atom_position expected;
    } cases[] = {
        {"%8.3f", "    1ALA      N    1  -0.298   0.146   0.011\n", 8, true, {-2.98, 1.46, 0.11}},
        {"%10.5f (editconf -ndec 5)", "    1ALA      N    1  -0.29812   0.14634   0.01100\n", 10, true,
         {-2.9812, 1.4634, 0.11}},
        {"velocities after", "    1ALA      N    1  12.345-123.456   0.000  0.1234 -0.5678\n", 8, true,
         {123.45, -1234.56, 0}},
        {"one coordinate", "    1ALA      N    1  -0.298\n", 0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A line with a single coordinate has no second full stop, so its width is 0 and
        // position_of then gives no position.
        EXPECT_EQ(detail::gro_coordinate_width(c.line), c.width);
        gro_atom atom;
        ASSERT_TRUE(detail::read_gro_atom_line(c.line, atom.fields));
        // The atom is built by hand here rather than through gro_records, so position_of reads
        // only the line and the width set on these two lines.
        atom.line = c.line;
        atom.coordinate_width = c.width;
        atom_position position;
        ASSERT_EQ(position_of(atom, position), c.has_position);
        if (c.has_position) {
            EXPECT_NEAR(position.x, c.expected.x, 1e-9);
            EXPECT_NEAR(position.y, c.expected.y, 1e-9);
            EXPECT_NEAR(position.z, c.expected.z, 1e-9);
        }
    }
}

TEST(gro_atom, gives_the_label_fields_the_format_has)
{
    // "HW212345" packs the atom name "HW2" (bytes 11 to 15) against the atom number "12345" (bytes
    // 16 to 20), so serial must come from the columns and not from blanks.
    const std::string line = "    7SOL    HW212345   1.000   2.000   3.000\n";
    gro_atom atom;
    ASSERT_TRUE(detail::read_gro_atom_line(line, atom.fields));
    atom.line = line;
    EXPECT_EQ(label_field(atom, label_part::name), "HW2");
    EXPECT_EQ(label_field(atom, label_part::res), "SOL");
    EXPECT_EQ(label_field(atom, label_part::seq), "7");
    EXPECT_EQ(label_field(atom, label_part::serial), "12345");
    // Parts a .gro line does not carry come back as empty strings rather than failing.
    for (const label_part part : {label_part::chain, label_part::element, label_part::icode, label_part::segment,
                                  label_part::altloc})
        EXPECT_EQ(label_field(atom, part), "");
}

// Three frames of a .gro file whose atoms differ from frame to frame, as
// trjconv writes them one after another: title, count, atoms, box.
const std::string three_frames = "frame one t= 0.0\n    2\n"
                                 "    1SOL     OW    1   0.000   0.000   0.000\n"
                                 "    1SOL    HW1    2   0.100   0.000   0.000\n"
                                 "   1.00000   1.00000   1.00000\n"
                                 "frame two t= 1.0\n    1\n"
                                 "    2NA      NA    1   0.000   0.000   0.000\n"
                                 "   1.00000   1.00000   1.00000\n"
                                 "\n    3\n"  // an empty title
                                 "    3CL      CL    1   0.000   0.000   0.000\n"
                                 "    4CL      CL    2   0.000   0.000   0.000\n"
                                 "    5CL      CL    3   0.000   0.000   0.000\n"
                                 "   1.00000   1.00000   1.00000\n";
// A file with a single frame, which gro_records must hand out again for every requested frame.
const std::string one_frame = "one frame\n    2\n"
                              "    1SOL     OW    1   0.000   0.000   0.000\n"
                              "    1SOL    HW1    2   0.100   0.000   0.000\n"
                              "   1.00000   1.00000   1.00000\n";

// What each of `frames` frames reads, as the paired stream reads them:
// "name.seq@line ...; ...", up to `take` atoms a frame (all when 0), or
// the message that ends them.
std::string frames_read(byte_source& source, int frames, std::size_t take = 0)
{
    line_reader lines(source, 7);
    // The two names given here are the ones the error messages quote, as 'x.gro' and 'x.xyz'.
    gro_records records(lines, {"x.gro", "x.xyz"});
    std::string log;
    try {
        // Frames are numbered from 1, and start_model is called before next for each frame, so
        // atoms a frame did not take are skipped by the following start_model.
        for (int frame = 1; frame <= frames; ++frame) {
            records.start_model(frame);
            log += frame > 1 ? ";" : "";
            gro_atom atom;
            // A take of 0 means read to the frame's end; a limit exercises skipping the rest of a
            // frame.
            for (std::size_t taken = 0; (take == 0 || taken < take) && records.next(atom); ++taken)
                log += " " + std::string(atom.fields.atom_name) + "." + std::string(atom.fields.residue_seq) + "@" +
                       std::to_string(atom.line_number);
        }
    } catch (const run_failure& failure) {
        // The message follows " | " after the atoms already read, so a case shows both how far
        // reading got and why it stopped.
        log += " | " + failure.message();
    }
    return log;
}

// Wraps the text in a string_source, which, unlike a pipe, can be read again from the start.
std::string frames_read(const std::string& data, int frames, std::size_t take = 0)
{
    string_source source(data);
    return frames_read(source, frames, take);
}

TEST(gro_records, frame_k_takes_frame_k_and_a_file_of_one_frame_gives_it_to_every_frame)
{
    const struct {
        const char* what;
        std::string data;
        int frames;
        std::size_t take;
        std::string expected;
    } cases[] = {
        {"every frame of three", three_frames, 3, 0, " OW.1@3 HW1.1@4; NA.2@8; CL.3@12 CL.4@13 CL.5@14"},
        {"frames read in part: the rest is passed over", three_frames, 3, 1, " OW.1@3; NA.2@8; CL.3@12"},
        {"fewer XYZ frames than .gro frames", three_frames, 2, 0, " OW.1@3 HW1.1@4; NA.2@8"},
        {"a frame past the last", three_frames, 4, 0,
         " OW.1@3 HW1.1@4; NA.2@8; CL.3@12 CL.4@13 CL.5@14 | Error: frame 4 of 'x.xyz' has no model in 'x.gro', "
         "which has 3 models\n"},
        {"one frame, read again for every frame", one_frame, 3, 0, " OW.1@3 HW1.1@4; OW.1@3 HW1.1@4; OW.1@3 HW1.1@4"},
        {"one frame and blank lines after its box", one_frame + "\n\n", 2, 0, " OW.1@3 HW1.1@4; OW.1@3 HW1.1@4"},
        {"a count of more atoms than the file holds", "t\n    3\n    1SOL     OW    1   0.000   0.000   0.000\n", 1,
         0, " OW.1@3"},
        {"a count of no atoms", "t\n    0\n   1.00000   1.00000   1.00000\n", 1, 0, ""},
        {"no count after the title", "t\nx\n", 1, 0,
         " | Error: line 2 of 'x.gro' holds no atom count, which a .gro frame gives on the line after its title\n"},
        {"no count in a later frame", one_frame + "t\n  2.5\n", 2, 0,
         " OW.1@3 HW1.1@4 | Error: line 7 of 'x.gro' holds no atom count, which a .gro frame gives on the line after "
         "its title\n"},
        // A count that says more atoms than the frame has takes its box line
        // for an atom line.
        {"a box line where an atom line should be", "t\n    2\n    1SOL     OW    1   0.000   0.000   0.000\n"
                                                    "   1.00000   1.00000   1.00000\n",
         1, 0, " OW.1@3 | Error: line 4 of 'x.gro' is not a .gro atom line:\n   1.00000   1.00000   1.00000\n\n"},
    };
    // Each case reads a fresh source, so no state carries over from one case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(frames_read(c.data, c.frames, c.take), c.expected);
    }
}

// A pipe is read once: a file of several frames serves, one of one frame
// cannot be read again for a second frame.
TEST(gro_records, a_pipe_serves_a_file_of_several_frames)
{
    // A pipe can be read only once, so a file of several frames is read straight through and each
    // frame is served in turn.
    pipe_source several(three_frames);
    EXPECT_EQ(frames_read(several, 3), " OW.1@3 HW1.1@4; NA.2@8; CL.3@12 CL.4@13 CL.5@14");
    // Serving the second frame means reading the lone frame again, which a pipe cannot do, so
    // reading fails with "cannot read".
    pipe_source one(one_frame);
    EXPECT_EQ(frames_read(one, 2), " OW.1@3 HW1.1@4 | Error: cannot read 'x.gro'\n");
}

TEST(looks_like_gro, tells_a_gro_file_by_its_first_three_lines)
{
    // A start is taken for .gro only when all three lines are present: a title, a count, and an
    // atom line with coordinates. A count of 0, a missing third line, or an atom line without
    // coordinates all reject it.
    const struct {
        const char* what;
        std::string start;
        bool gro;
    } cases[] = {
        {"pdb2gmx", "GROwing Monsters And Cloning Shrimps\n   31\n    1ALA      N    1  -0.298   0.146   0.011\n", true},
        {"an empty title", "\n1\n    1ALA      N    1  -0.298   0.146   0.011\n", true},
        {"a file of three lines, the last without a line feed", "t\n 1\n    1ALA      N    1  -0.298   0.146   0.011",
         true},
        {"CR LF", "t\r\n 1\r\n    1ALA      N    1  -0.298   0.146   0.011\r\n", true},
        {"no atoms", "t\n    0\n   1.00000   1.00000   1.00000\n", false},
        {"an atom line without coordinates", "t\n 1\n    1ALA      N    1\n", false},
        {"an XYZ file", "3\nwater\nO 0.0 0.0 0.1\n", false},
        {"an XYZ file whose title is a number", "1\n7\nO     0.000   0.000   0.000   0.000   0.000\n", false},
        {"a PDB file", "HEADER    PEPTIDE\nATOM      1  N   ALA A   1      -2.983   1.458   0.112\n", false},
        {"an mmCIF file", "data_x\n#\nloop_\n", false},
        {"a start of two lines", "t\n 1\n", false},
    };
    // looks_like_gro sees only the start string, never a whole file, so each case gives just the
    // lines it needs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(looks_like_gro(c.start), c.gro);
    }
}

}  // namespace
}  // namespace xyzlabel
