#ifndef XYZLABEL_CIF_WRITER_H
#define XYZLABEL_CIF_WRITER_H

// The mmCIF format: the rows of the _atom_site loop written again, as read,
// with new coordinates, and the pieces a trajectory needs.

#include "formats/cif/cif_record_reader.h"
#include "formats/cif/cif_records.h"
#include "formats/xyz/xyz_line_reader.h"
#include "output/frame_layout.h"
#include "output/xyz_coordinates.h"
#include "pairing/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xyzlabel {

class line_reader;
class output_writer;
struct merge_settings;
enum class label_source : int;

// Three coordinates exactly as an XYZ line writes them: mmCIF has no
// columns to fit, so every digit is kept.
struct cif_coordinates {
    std::string_view x, y, z;
};

// The tag a loop without pdbx_PDB_model_num gets, as its last, when a
// trajectory is written one model per frame.
inline constexpr std::string_view cif_model_number_tag = "_atom_site.pdbx_PDB_model_num";

// Writes `row` as read with its Cartn_x, Cartn_y and Cartn_z values (a
// value in quotes with its quotes) replaced by `xyz`, every other byte kept;
// a column the loop lacks is not written. With `model`, the row's
// pdbx_PDB_model_num value is replaced by that number; a loop's row without
// that column gets it after its last value, one blank before it, ahead of
// anything else on that line (a comment, the line feed). The tokens must be
// CIF values: a number is.
void write_cif_row(output_writer& out, const cif_atom_row& row, const cif_coordinates& xyz,
                   std::optional<std::uint64_t> model = std::nullopt);

// Writes cif_model_number_tag on a line of its own, for a loop without
// pdbx_PDB_model_num: right before its first row of the first frame, so
// that the tag follows the header's last. A line feed goes before it when
// that row does not start its line (the header's last tag is on it).
void write_cif_model_number_tag(output_writer& out, const cif_atom_row& first_row);

// A category of one atom in the pair form (cif_atom_site_reader::pair_form)
// cannot hold several models; for a trajectory it is written as a loop:
// with `header`, "loop_" and its tags one a line (cif_model_number_tag
// added where it has none), then its values as one row, with `xyz` and
// `model` as write_cif_row puts them. A text field keeps lines of its own.
void write_cif_pairs_as_loop(output_writer& out, const cif_atom_row& row, const cif_coordinates& xyz,
                             std::uint64_t model, bool header);

// What the first three tokens after an XYZ line's element field are to the
// mmCIF format: three decimal numbers (`written`, in `xyz`), fewer tokens,
// or a token that is no number. Tokens after the third are not read. The 64
// bytes after the start of `coordinates` must be readable, as they are in a
// line_reader's line, whatever its size.
xyz_coordinates_result find_xyz_coordinates(std::string_view coordinates, cif_coordinates& xyz);

namespace detail {
// The same one byte at a time, for any view: the reference the tests hold
// find_xyz_coordinates to, and what it does past 64 bytes.
xyz_coordinates_result find_xyz_coordinates_bytewise(std::string_view coordinates, cif_coordinates& xyz);
}  // namespace detail

// The mmCIF format, a writer over the paired stream (merge_loop.h) that
// writes the mmCIF file itself: each paired row with the coordinates of its
// XYZ line as they stand (write_cif_row), and every other text of the file
// as read, which it takes from the records reader as its other_lines.
//
// With `one_frame`, the file as it is, but for the rows of the models past
// the first, which no frame gives coordinates.
// With `models`, the records reader has surveyed the file: what stands
// before the loop's first row is written once (with
// _atom_site.pdbx_PDB_model_num added to a header without it); then, for
// each frame, the rows of its model, and the texts among them, with
// pdbx_PDB_model_num set to the frame's number (a category of one atom in
// the pair form becomes a loop, write_cif_pairs_as_loop); then what stands
// after the loop's last row. Each frame's rows end with a line feed.
class cif_form_writer final : public other_lines {
public:
    static constexpr bool copies_records = true;
    static constexpr bool writes_every_atom_line = false;

    cif_form_writer(output_writer& out, const merge_settings& settings, frame_layout layout,
                    const cif_records& records)
        : out_(out), settings_(settings), layout_(layout), records_(records)
    {
    }

    void count_line(const xyz_frame_start&) {}
    void title_line(std::string_view, std::int64_t) {}
    void begin_frame(std::int64_t frame) { frame_ = frame; }
    // Throws run_failure for an XYZ line without three decimal numbers, and
    // for a loop without the three coordinate columns, which the format
    // cannot fill.
    void pair(const xyz_atom_line& atom, const cif_atom_row& row, std::int64_t xyz_line_number);
    void end_frame();
    void other_line(std::string_view text, std::int64_t line_number) override;
    // After the stream: what is still held is written.
    void finish();

private:
    void write(std::string_view text);
    void check_loop(const cif_atom_row& first_row);
    void write_pairs_tail();

    output_writer& out_;
    const merge_settings& settings_;
    frame_layout layout_;
    const cif_records& records_;
    std::int64_t frame_ = 0;
    bool first_pair_ = true;
    // The last text written does not end its line: in the model layout a
    // frame's last row is ended before the next frame's first.
    bool line_open_ = false;
    // The comment and blank lines after the values of one atom in the pair
    // form, part of its row's text: in the model layout they follow the
    // frames' loop, before what follows the category.
    std::string pairs_tail_;
    bool pairs_tail_due_ = false;
};

// Refuses a file of labels that the mmCIF form cannot write (any but an
// mmCIF file): "Error: 'NAME' is a PDB file, ..." or "... is a .gro file, ...".
void refuse_cif_form_source(label_source source, std::string_view labels_name);

// The mmCIF format of the run: merge_frames with a cif_form_writer over
// cif_records, in the layout find_frame_layout finds. Refuses a file of
// labels that is not mmCIF (refuse_cif_form_source), before anything is
// written; the messages are
// otherwise those of merge_frames, cif_records and cif_form_writer::pair.
void write_cif_form(line_reader& xyz, line_reader& labels, output_writer& out, const merge_settings& settings);

}  // namespace xyzlabel

#endif
