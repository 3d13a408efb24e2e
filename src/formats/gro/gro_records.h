#ifndef XYZLABEL_GRO_RECORDS_H
#define XYZLABEL_GRO_RECORDS_H

// The atoms of a GROMACS .gro file frame by frame, for the frames of an XYZ
// file: the records reader of the paired stream (pairing/merge_loop.h) for
// a file of labels in the .gro format.

#include "io/line_reader.h"
#include "pairing/records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace xyzlabel {

// Whether `start`, the first bytes of a file, is a .gro file: a title line,
// a line holding only an atom count of 1 or more, and an atom line
// (read_gro_atom_line) whose coordinates can be read.
bool looks_like_gro(std::string_view start);

// An atom line of a .gro frame as the merge pairs it: its fields (no chain,
// no element: the format has neither), and the line they were read from, as
// views into the reader's buffer.
struct gro_atom {
    atom_fields fields;
    std::string_view line;
    std::int64_t line_number = 0;
    // The width of each coordinate's columns in the frame, found as GROMACS
    // finds it: the distance between the first two full stops after column
    // 20 of the frame's first atom line (8 for "%8.3f").
    std::size_t coordinate_width = 8;
};

// The field of a label (--label) that `atom` gives: the four fields of the
// default label (the chain empty), and `serial`, the atom number of columns
// 16-20 as written; the others are empty.
std::string_view label_field(const gro_atom& atom, label_part part);

// Where the atom stands, in ångström: its coordinates in nanometres, as the
// file gives them, times ten. False where they cannot be read.
bool position_of(const gro_atom& atom, atom_position& position);

namespace detail {
// Reads the label fields of a .gro atom line: columns 1-5 the residue number
// and 16-20 the atom number, each a whole number right-aligned in its
// columns (blanks around it allowed), 6-10 the residue name and 11-15 the
// atom name, each without its blanks, the atom name not empty. The residue
// number is taken as written: GROMACS writes residue and atom numbers past
// 99999 modulo 100000. False for any other line.
bool read_gro_atom_line(std::string_view line, atom_fields& fields);
// The width of a coordinate's columns, from the first atom line of a frame;
// 0 where the line has no two full stops after column 20.
std::size_t gro_coordinate_width(std::string_view line);
}  // namespace detail

// One frame of a .gro file: its number of atoms.
struct gro_frame_extent {
    std::uint64_t atoms = 0;
};

// The frames of a .gro file, each a title, a line holding its atom count,
// that many atom lines and a box line. Frame k of the XYZ file takes frame
// k of a file of several frames (a trajectory that trjconv writes), and the
// one frame of a file of one, read again from its start, as a PDB file's
// models are taken.
class gro_records {
public:
    using record_type = gro_atom;

    struct settings {
        std::string_view gro_name;
        std::string_view xyz_name;
    };

    gro_records(line_reader& lines, const settings& settings) : lines_(lines), settings_(settings) {}

    // The current frame's next atom; false once its atom lines have run out
    // (the count reached, or the file's end). A line that is not an atom
    // line throws run_failure, which shows it from the reader's buffer.
    bool next(gro_atom& atom);

    // Moves to the frame that XYZ frame `frame` takes. Throws run_failure
    // when a file of several frames has none for it, or a file of one
    // cannot be read again (a pipe).
    void start_model(std::int64_t frame);

    // Reads the rest of the current frame after the atoms that were paired;
    // returns how many atoms it still held. `record_read` tells that one
    // was read already and not paired.
    std::uint64_t rest_of_model(bool record_read);
    // Reads everything left in the file.
    void rest_of_file();

    std::optional<std::uint64_t> model_atoms() const { return models_.model_atoms(); }
    std::int64_t model_number() const { return models_.model_number(); }
    std::int64_t line_number() const { return line_number_; }

private:
    // Reads a frame's title and count line; false at the end of the file.
    bool begin_frame();
    // Reads past the current frame's atom lines left and its box line.
    void skip_rest_of_frame();
    void read_again();

    line_reader& lines_;
    settings settings_;
    std::int64_t line_number_ = 0;
    bool started_ = false;   // the first frame's title and count were read
    std::uint64_t left_ = 0;  // the current frame's atom lines not yet read
    std::size_t width_ = 0;  // its coordinate width, 0 before its first atom
    record_models<gro_frame_extent> models_;
};

}  // namespace xyzlabel

#endif
