#ifndef XYZLABEL_LABEL_SOURCE_H
#define XYZLABEL_LABEL_SOURCE_H

// The file of labels, PDB, mmCIF, .gro, .psf or .mol2: which it is, told by
// its content, and the records reader that reads it for the paired stream.

#include "formats/cif/cif_records.h"
#include "formats/gro/gro_records.h"
#include "formats/mol2/mol2_records.h"
#include "formats/pdb/pdb_records.h"
#include "formats/psf/psf_records.h"
#include "io/line_reader.h"
#include "pairing/merge_loop.h"

namespace xyzlabel {

// A .psf, .mol2 or .gro file when the file's first bytes are one
// (looks_like_psf, looks_like_mol2, looks_like_gro: tests that no PDB or
// mmCIF file passes); else mmCIF when they are (looks_like_mmcif), a PDB
// file otherwise. The bytes are looked at where the reader holds them
// (line_reader::peek), so nothing is read twice and a pipe serves as well
// as a file.
label_source find_label_source(line_reader& labels);

// Calls `function` with the records reader of a .gro, .psf or .mol2 file
// over `labels`, where `settings.source` is one; false otherwise.
template <typename Function>
bool with_simulation_records(line_reader& labels, const merge_settings& settings, Function& function)
{
    switch (settings.source) {
    case label_source::gro: {
        gro_records records(labels, {settings.pdb_name, settings.xyz_name});
        function(records);
        return true;
    }
    case label_source::psf: {
        psf_records records(labels, {settings.pdb_name, settings.xyz_name});
        function(records);
        return true;
    }
    case label_source::mol2: {
        mol2_records records(labels, {settings.pdb_name, settings.xyz_name});
        function(records);
        return true;
    }
    default:
        return false;
    }
}

// Calls `function` with the records reader of `settings.source` over
// `labels`: pdb_records, cif_records, gro_records, psf_records or
// mol2_records, each a type of its own, so that the paired stream of each
// is a loop of its own too. The rows give their label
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
    if (with_simulation_records(labels, settings, function))
        return;
    pdb_records records(labels, {settings.pdb_name, settings.xyz_name, settings.segment_as_chain});
    function(records);
}

}  // namespace xyzlabel

#endif
