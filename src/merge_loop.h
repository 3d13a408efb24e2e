#ifndef XYZLABEL_MERGE_LOOP_H
#define XYZLABEL_MERGE_LOOP_H

namespace xyzlabel {

class line_reader;
class output_writer;

// Copies the two header lines of the XYZ file (the atom count and the title)
// unchanged; copies what there is when the file has fewer.
void copy_header_lines(line_reader& xyz, output_writer& out);

// Pairs the k-th PDB line with the k-th XYZ atom line and writes one
// labelled line per pair, until either file runs out. An XYZ line that
// carries no coordinates drops its pair. A PDB line that is not a record
// throws run_failure with "Error in pdb file, line N:" and the line, which
// it shows from `pdb`'s buffer: write the failure out before `pdb` reads on.
void merge_atom_lines(line_reader& xyz, line_reader& pdb, output_writer& out);

}  // namespace xyzlabel

#endif
