#ifndef XYZLABEL_CIF_WRITER_H
#define XYZLABEL_CIF_WRITER_H

// The mmCIF format: the rows of the _atom_site loop written again, as read,
// with new coordinates, and the pieces a trajectory needs.

#include "cif_record_reader.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace xyzlabel {

class output_writer;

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

}  // namespace xyzlabel

#endif
