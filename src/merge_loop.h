#ifndef XYZLABEL_MERGE_LOOP_H
#define XYZLABEL_MERGE_LOOP_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace xyzlabel {

class line_reader;
class output_writer;

// Copies the two header lines of the XYZ file (the atom count and the title)
// unchanged; copies what there is when the file has fewer. Returns the atom
// count when the first line is a count line (count_line_value).
std::optional<std::uint64_t> copy_header_lines(line_reader& xyz, output_writer& out);

// What the merge needs besides the files: the names its messages give the
// two inputs, and whether it compares the elements of each pair.
struct merge_settings {
    std::string_view xyz_name;
    std::string_view pdb_name;
    bool check_elements = true;
};

// Pairs the PDB file's k-th atom record with the k-th XYZ atom line and
// writes one labelled line per pair, until the XYZ file or the records run
// out. Records that are not atoms (HEADER, TER, CONECT, ...) pair with
// nothing; END or ENDMDL ends the atom records as the end of the file does.
// An XYZ line that carries no coordinates drops its pair.
//
// The XYZ file may hold several frames: when `frame_atoms`, the count that
// copy_header_lines found, is given, and that many atom lines have been read,
// an XYZ line that is a count line begins the next frame. It and the title
// after it are copied, and the frame's atom lines are paired with the atom
// records again from the first, the PDB file being read again from its
// start; and so on for every frame.
//
// With `check_elements`, the element named by each written pair's XYZ line
// and by its record must agree (elements_agree).
//
// Throws run_failure:
// - "Error in pdb file, line N:" and the line, for a PDB line that is none
//   of these, which it shows from `pdb`'s buffer: write the failure out
//   before `pdb` reads on;
// - "Error: 'PDB' ends before line N of 'XYZ'" when the atom records have
//   run out and an XYZ line still carries coordinates;
// - "Error: cannot read 'PDB'" when a later frame needs the PDB file again
//   and it cannot be read again (a pipe);
// - "Error: element mismatch: line N of 'XYZ' has T, line M of 'PDB' has E"
//   for the first pair whose elements disagree.
void merge_atom_lines(line_reader& xyz, line_reader& pdb, output_writer& out,
                      const merge_settings& settings, std::optional<std::uint64_t> frame_atoms);

}  // namespace xyzlabel

#endif
