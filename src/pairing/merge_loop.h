#ifndef XYZLABEL_MERGE_LOOP_H
#define XYZLABEL_MERGE_LOOP_H

// The paired stream: the frames of the XYZ file (xyz_frame_reader) and the
// atom records of the file of labels (a records reader: pdb_records for a
// PDB file, cif_records for an mmCIF file, gro_records, psf_records and
// mol2_records for the files of simulation and docking programs), read side
// by side, the k-th atom line of each frame paired with
// the k-th atom record of the frame's model. The rules of the pairing, the
// models and the element check live here; what is written lives in the
// writers over the stream (the listing, the PDB and mmCIF formats), which
// never read a file.

#include "formats/xyz/xyz_frame_reader.h"
#include "formats/xyz/xyz_line_reader.h"
#include "pairing/elements.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <cstdint>
#include <string_view>

namespace xyzlabel {

// What the file of labels is, by its content: a PDB file (pdb_records), an
// mmCIF file (cif_records), or the file of a simulation or docking program:
// GROMACS .gro (gro_records), CHARMM or NAMD .psf (psf_records), Tripos
// .mol2 (mol2_records). label_source.h tells, and picks the reader.
enum class label_source : int { pdb, mmcif, gro, psf, mol2 };

// The extension a file of labels of `source` is known by, as messages name
// its format.
constexpr std::string_view extension_of(label_source source)
{
    switch (source) {
    case label_source::pdb:
        return ".pdb";
    case label_source::mmcif:
        return ".cif";
    case label_source::gro:
        return ".gro";
    case label_source::psf:
        return ".psf";
    case label_source::mol2:
        return ".mol2";
    }
    return {};
}

// What the merge needs besides the files: the names its messages give the
// two inputs, and how it reads and checks the pairs.
struct merge_settings {
    std::string_view xyz_name;
    std::string_view pdb_name;  // the file of labels, whatever its format
    bool check_elements = true;
    // Whether a record's blank chain takes its segment identifier
    // (segment_identifier), as CHARMM and NAMD files tell chains apart.
    bool segment_as_chain = false;
    label_source source = label_source::pdb;
};

namespace detail {
[[noreturn]] void report_records_ran_out(const merge_settings& settings, std::int64_t xyz_line_number);
[[noreturn]] void report_element_mismatch(const merge_settings& settings, const xyz_frame_reader& xyz,
                                          std::string_view xyz_token, const atom_fields& fields,
                                          std::int64_t record_line_number);
[[noreturn]] void report_no_three_coordinates(const merge_settings& settings, std::int64_t xyz_line_number);
[[noreturn]] void report_short_frame(const merge_settings& settings, std::int64_t frame, std::uint64_t atoms,
                                     std::uint64_t records, std::int64_t model);
}  // namespace detail

// Runs the paired stream into `writer`, frame by frame. A records reader
// has pdb_records' members: its `record_type` (with the label fields as
// `fields`, and `line_number`), next(), start_model(), rest_of_model(),
// rest_of_file(), model_atoms(), model_number(). A writer has:
//
//   static constexpr bool copies_records;
//       true for a writer that writes the file of labels itself with the
//       frames' coordinates (the PDB and mmCIF formats): then every atom
//       record of a frame's model must be paired, and the file is read to
//       its end (the writer takes what is not an atom record as the records
//       reader's other_lines).
//   static constexpr bool writes_every_atom_line;
//       true for a writer whose frames must keep every atom line that their
//       count line counts: an atom line that carries no coordinates is then
//       refused ("no three coordinates") instead of passed over.
//   void count_line(const xyz_frame_start& start);
//       a frame's count line (the first frame's first line, whatever it
//       is: `start.atoms` tells);
//   void title_line(std::string_view line, std::int64_t line_number);
//       its title, as read; empty when the file ends before it;
//   void begin_frame(std::int64_t frame);
//       after them, once the frame's model is found;
//   void pair(const xyz_atom_line& atom, const Records::record_type& record,
//             std::int64_t xyz_line_number);
//       one pair, its elements checked;
//   void end_frame();
//
// The pairing:
// - Frame k takes the PDB file's model k when it has several models, its
//   one model (read again from its start) otherwise (pdb_records).
// - The record of a pair is read before its XYZ line, and a frame stops on
//   the XYZ file's end-of-file indicator, which only a read that ran into
//   the end sets: when the XYZ file's last line ends with a line feed, the
//   PDB file is still read on to its next atom record, and a malformed line
//   before it is reported.
// - An XYZ line that carries no coordinates drops its pair; with
//   copies_records it is refused ("no three coordinates") while the model
//   has records, with writes_every_atom_line always.
// - Throws run_failure: "'PDB' ends before line N of 'XYZ'" when an XYZ
//   line with coordinates finds no record; the element mismatch (with
//   `check_elements`); the frame and model messages of xyz_frame_reader
//   and pdb_records; with copies_records, a frame with fewer atoms than its
//   model's records, and an XYZ file without a frame.
template <typename Records, typename Writer>
void merge_frames(xyz_frame_reader& xyz, Records& records, Writer& writer, const merge_settings& settings)
{
    auto start = xyz.first_frame();
    if (!start) {
        if constexpr (Writer::copies_records)
            throw run_failure(messages::no_atoms_to_write(settings.xyz_name));
        return;
    }
    for (;;) {
        records.start_model(start->frame);
        if constexpr (Writer::copies_records) {
            // Refused before anything of the frame is written, where the
            // model's records were counted.
            const auto model_atoms = records.model_atoms();
            if (start->atoms && model_atoms && *start->atoms < *model_atoms)
                detail::report_short_frame(settings, start->frame, *start->atoms, *model_atoms,
                                           records.model_number());
        }
        writer.count_line(*start);
        // An empty view that points somewhere: a writer may copy it.
        const auto title = xyz.title();
        writer.title_line(title.value_or(std::string_view("")), xyz.line_number());
        writer.begin_frame(start->frame);

        typename Records::record_type record;
        bool have_record = true;
        bool record_left = false;
        std::uint64_t pairs = 0;
        std::string_view line;
        while (!xyz.at_end()) {
            have_record = have_record && records.next(record);
            if (!xyz.next_atom_line(line)) {
                record_left = have_record;
                break;
            }
            const xyz_atom_line atom = split_xyz_atom_line(line);
            if (atom.coordinates.empty()) {
                if constexpr (Writer::writes_every_atom_line)
                    detail::report_no_three_coordinates(settings, xyz.line_number());
                if constexpr (Writer::copies_records) {
                    if (have_record)
                        detail::report_no_three_coordinates(settings, xyz.line_number());
                }
                continue;
            }
            if (!have_record)
                detail::report_records_ran_out(settings, xyz.line_number());
            if (settings.check_elements && !elements_agree(atom.element_token, record.fields))
                detail::report_element_mismatch(settings, xyz, atom.element_token, record.fields,
                                                record.line_number);
            writer.pair(atom, record, xyz.line_number());
            ++pairs;
        }
        // What follows the frame is looked at first: a frame whose atom lines
        // run on past its count is told as such.
        const std::int64_t frame = start->frame;
        start = xyz.next_frame();
        if constexpr (Writer::copies_records) {
            const std::uint64_t left = have_record ? records.rest_of_model(record_left) : 0;
            if (left > 0)
                detail::report_short_frame(settings, frame, pairs, pairs + left, records.model_number());
        }
        writer.end_frame();
        if (!start)
            break;
    }
    if constexpr (Writer::copies_records)
        records.rest_of_file();
}

}  // namespace xyzlabel

#endif
