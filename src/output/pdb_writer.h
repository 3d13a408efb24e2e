#ifndef XYZLABEL_PDB_WRITER_H
#define XYZLABEL_PDB_WRITER_H

#include "formats/pdb/pdb_record_reader.h"
#include "formats/pdb/pdb_records.h"
#include "formats/xyz/xyz_frame_reader.h"
#include "formats/xyz/xyz_line_reader.h"
#include "io/line_reader.h"
#include "output/frame_layout.h"
#include "output/pdb_coordinate.h"
#include "output/xyz_coordinates.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {

class line_reader;
class output_writer;
struct merge_settings;
enum class label_source : int;

// The three coordinate columns of an atom record (31-54 of a record whose
// serial fits its five columns), as they are written into it.
inline constexpr std::size_t pdb_coordinates_width = 3 * pdb_coordinate_width;

// Writes the first three tokens of `coordinates` (an XYZ atom line after its
// element field, as split_xyz_atom_line gives it) into `columns` as "%8.3f"
// writes each (format_pdb_coordinate); tokens after the third are not read.
// The 64 bytes after the start of `coordinates` must be readable, as they
// are in a line_reader's line (line_reader::readable_past_end), whatever
// its size: the token bounds are read from their byte mask.
xyz_coordinates_result format_xyz_coordinates(std::string_view coordinates,
                                              char (&columns)[pdb_coordinates_width]);

namespace detail {
// The same one byte at a time, for any view: the reference that the tests
// hold format_xyz_coordinates to, and where the third token ends past the
// first 64 bytes.
xyz_coordinates_result format_xyz_coordinates_bytewise(std::string_view coordinates,
                                                       char (&columns)[pdb_coordinates_width]);
}  // namespace detail

// Writes the atom record `line` with the 24 columns from `coordinates_at`
// (counted from 0) replaced by `columns`, every other byte as it was. The
// line must reach past those columns, as a fixed-column record does, and be
// readable 64 bytes past its end, as a line_reader's line is.
void write_pdb_atom_record(output_writer& out, std::string_view line, std::size_t coordinates_at,
                           const char (&columns)[pdb_coordinates_width]);

// "MODEL     " and `serial` right-justified in columns 11-14 (wider when it
// needs more), with a line feed: the line that opens model `serial`.
std::string pdb_model_line(std::uint64_t serial);

// The PDB format, a writer over the paired stream (merge_loop.h) that
// writes the PDB file itself: each paired atom record with the coordinates
// of its XYZ line in its coordinate columns (write_pdb_atom_record), and
// the PDB file's other lines as read. It takes those lines from the records
// reader, as its other_lines.
//
// With `one_frame`, the file as it is, but for the models past the first
// (MODEL through ENDMDL), which no frame gives coordinates.
// With `models`, the records reader has surveyed the file: the lines before
// the first model's atoms (without MODEL records) are written once; then,
// for each frame, a MODEL line, the frame's model's extent (its atom
// records and the lines among them, TER between chains) and ENDMDL; then
// the lines after the last frame's model, without the other models. Each
// line is written with a line feed.
class pdb_form_writer final : public other_lines {
public:
    static constexpr bool copies_records = true;
    static constexpr bool writes_every_atom_line = false;

    pdb_form_writer(output_writer& out, const merge_settings& settings, frame_layout layout,
                    const std::vector<pdb_model_extent>& models)
        : out_(out), settings_(settings), layout_(layout), models_(models)
    {
    }

    void count_line(const xyz_frame_start&) {}
    void title_line(std::string_view, std::int64_t) {}
    void begin_frame(std::int64_t frame);
    // Throws run_failure for a record read as tokens, which has no columns
    // to fill, and for an XYZ line without three decimal numbers that fit.
    void pair(const xyz_atom_line& atom, const atom_record& record, std::int64_t xyz_line_number);
    void end_frame();
    void other_line(std::string_view line, std::int64_t line_number) override;

private:
    // A line with a line feed, one added to a last line that has none: in
    // the model layout another line follows every line.
    void write_whole_line(std::string_view line);
    // Writes the frame's MODEL line, once, before its first line of atoms:
    // the first frame's header lines come before its first atom record.
    void open_model()
    {
        if (model_line_due_) [[unlikely]]
            write_model_line();
    }
    void write_model_line();

    output_writer& out_;
    const merge_settings& settings_;
    frame_layout layout_;
    const std::vector<pdb_model_extent>& models_;
    std::int64_t frame_ = 0;
    bool in_frame_ = false;
    bool model_line_due_ = false;
    // In the lines after the frames: within a MODEL ... ENDMDL left out.
    bool in_model_ = false;
};

// Refuses a file of labels that the PDB form cannot write (any but a PDB
// file): "Error: 'NAME' is an mmCIF file, ..." or "... is a .gro file, ...".
void refuse_pdb_form_source(label_source source, std::string_view labels_name);

// The PDB form of the run: merge_frames with a pdb_form_writer, in the
// layout find_frame_layout finds. Refuses a file of labels that is not a
// PDB file (refuse_pdb_form_source), before anything is written; the messages are otherwise those of
// merge_frames, and those of pdb_form_writer::pair:
// - "Error: line N of 'PDB' is an atom record without fixed columns ..."
//   for a record read by the token rule, which has no columns to fill;
// - "Error: line N of 'XYZ' has no three coordinates" and "Error: line N of
//   'XYZ' has a coordinate that is not a number: 'T'" or "... that does not
//   fit a PDB record: 'T'" for an XYZ atom line paired with a record.
void write_pdb_form(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings);

}  // namespace xyzlabel

#endif
