#ifndef XYZLABEL_PDB_WRITER_H
#define XYZLABEL_PDB_WRITER_H

#include "pdb_coordinate.h"
#include "pdb_record_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xyzlabel {

class line_reader;
class output_writer;
struct merge_settings;

// The three coordinate columns of an atom record (31-54 of a record whose
// serial fits its five columns), as they are written into it.
inline constexpr std::size_t pdb_coordinates_width = 3 * pdb_coordinate_width;

// What the first three tokens after an XYZ line's element field are to the
// PDB form.
enum class xyz_coordinates_kind {
    written,     // all three are in `columns`
    too_few,     // the line has fewer than three tokens there
    not_number,  // `token` is not a decimal number
    too_wide,    // `token` does not fit eight columns
};

struct xyz_coordinates_result {
    xyz_coordinates_kind kind;
    std::string_view token;  // the token refused, for not_number and too_wide
};

// Writes the first three tokens of `coordinates` (an XYZ atom line after its
// element field, as split_xyz_atom_line gives it) into `columns` as "%8.3f"
// writes each (format_pdb_coordinate); tokens after the third are not read.
xyz_coordinates_result format_xyz_coordinates(std::string_view coordinates,
                                              char (&columns)[pdb_coordinates_width]);

// Writes the atom record `line` with the 24 columns from `coordinates_at`
// (counted from 0) replaced by `columns`, every other byte as it was. The
// line must reach past those columns, as a fixed-column record does.
void write_pdb_atom_record(output_writer& out, std::string_view line, std::size_t coordinates_at,
                           const char (&columns)[pdb_coordinates_width]);

// "MODEL     " and `serial` right-justified in columns 11-14 (wider when it
// needs more), with a line feed: the line that opens model `serial`.
std::string pdb_model_line(std::uint64_t serial);

// How the PDB form knows that a run has several frames.
enum class frame_layout {
    one_frame,  // the PDB file with its coordinates replaced, nothing added
    models,     // one MODEL ... ENDMDL per frame
};

// Looks ahead in an XYZ file that can be read again: after the first frame's
// count line, title and atom lines (and blank lines), a count line means
// several frames. The file is then read again from its start. A file that
// cannot be read again (a pipe) gives `models`: its frames cannot be counted
// before they are written.
frame_layout find_frame_layout(line_reader& xyz);

// The PDB form of the run: the PDB file's lines in their order, each atom
// record paired with the next XYZ atom line and written with that line's
// coordinates in columns 31-54 (write_pdb_atom_record), every other line as
// read. Once the XYZ file's atoms are worked through, the rest of the PDB
// file is copied as read.
//
// With `models`, the PDB file is read once first to find its atom region:
// the lines from its first atom record through the last atom record (or TER
// or ANISOU record) before the first END or ENDMDL. The lines before it
// (without MODEL records) are written once; then, for each frame, a MODEL
// line, the atom region with that frame's coordinates, and ENDMDL; then the
// lines after the region, without the source's own models (MODEL through
// ENDMDL). Each line is written with a line feed. A frame that ends before
// the region's atom records do leaves the rest of them as read.
//
// The pairing, the element check, the records passed over and the messages
// are those of merge_atom_lines; besides them it throws run_failure
// (messages.h):
// - "Error: line N of 'PDB' is an atom record without fixed columns ..."
//   for a record read by the token rule, which has no columns to fill;
// - "Error: line N of 'XYZ' has no three coordinates" and "Error: line N of
//   'XYZ' has a coordinate that is not a number: 'T'" or "... that does not
//   fit a PDB record: 'T'" for an XYZ atom line paired with a record;
// - "Error: line N of 'XYZ' is neither an atom line nor a count line" for a
//   line after a frame's atoms that does not begin the next frame.
void write_pdb_form(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings,
                    frame_layout layout);

}  // namespace xyzlabel

#endif
