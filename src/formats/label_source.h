#ifndef XYZLABEL_LABEL_SOURCE_H
#define XYZLABEL_LABEL_SOURCE_H

// The file of labels, PDB or mmCIF: which it is, told by its content, and
// the records reader that reads it for the paired stream.

#include "formats/cif/cif_records.h"
#include "formats/pdb/pdb_records.h"
#include "io/line_reader.h"
#include "pairing/merge_loop.h"

namespace xyzlabel {

// mmCIF when the file's first bytes are (looks_like_mmcif), a PDB file
// otherwise. The bytes are looked at where the reader holds them
// (line_reader::peek), so nothing is read twice and a pipe serves as well
// as a file.
label_source find_label_source(line_reader& labels);

// Calls `function` with the records reader of `settings.source` over
// `labels`: pdb_records or cif_records, each a type of its own, so that the
// paired stream of each is a loop of its own too. The rows give their label
// fields alone, which is all the listing takes, or with `parts` more.
template <typename Function>
void with_records(line_reader& labels, const merge_settings& settings, Function&& function,
                  cif_row_parts parts = cif_row_parts::labels)
{
    if (settings.source == label_source::mmcif) {
        cif_records records(labels, {settings.pdb_name, settings.xyz_name, parts});
        function(records);
        return;
    }
    pdb_records records(labels, {settings.pdb_name, settings.xyz_name, settings.segment_as_chain});
    function(records);
}

}  // namespace xyzlabel

#endif
