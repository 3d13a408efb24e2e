#ifndef XYZLABEL_PSF_RECORDS_H
#define XYZLABEL_PSF_RECORDS_H

// The atoms of a CHARMM or NAMD protein structure file (.psf), for the
// frames of an XYZ file: the records reader of the paired stream
// (pairing/merge_loop.h) for a file of labels in the .psf format.

#include "io/line_reader.h"
#include "pairing/records.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace xyzlabel {

// Whether `start`, the first bytes of a file, is a .psf file: its first line
// starts with PSF, alone or followed by white space (and the format's flags).
bool looks_like_psf(std::string_view start);

// How the atom lines of a .psf file are laid out, as its first line's flags
// say.
enum class psf_layout {
    standard,  // CHARMM's: the segment in columns 10-13
    extended,  // EXT: the segment in columns 12-19
    tokens,    // NAMD: fields between white space alone
};

// An atom line of the !NATOM section as the merge pairs it: its fields (the
// segment as the chain, no element: the file gives atom types and masses,
// not elements) and the line they were read from, as views into the
// reader's buffer.
struct psf_atom {
    atom_fields fields;
    std::string_view line;
    std::int64_t line_number = 0;
    std::string_view serial;
    std::string_view segment;
};

// The field of a label (--label) that `atom` gives: name, res, chain (the
// segment), seq (the residue number as written, with the insertion letter
// CHARMM allows after it, `52A`), serial (the atom number), segment, and
// icode (the letters after the residue number's digits); element and
// altloc are empty.
std::string_view label_field(const psf_atom& atom, label_part part);

// A .psf file holds no coordinates: always false.
bool position_of(const psf_atom& atom, atom_position& position);

namespace detail {
// Reads the label fields of an atom line of the !NATOM section: the atom
// number, segment, residue number, residue name and atom name, in that
// order between white space (however wide the columns, as VMD's psfgen
// writes names too long for them), then the atom type, the charge and the
// mass; a segment left blank is told by its columns being blank (`layout`
// says where they are). The atom number must be a whole number, the charge
// and the mass numbers. False for any other line.
bool read_psf_atom_line(std::string_view line, psf_layout layout, psf_atom& atom);
}  // namespace detail

// The one model of a .psf file: its number of atoms.
struct psf_model_extent {
    std::uint64_t atoms = 0;
};

// The atom lines of a .psf file's !NATOM section, as many as the section's
// count gives: the file's one model, which every frame of the XYZ file
// takes, read again from the file's start for each.
class psf_records {
public:
    using record_type = psf_atom;

    struct settings {
        std::string_view psf_name;
        std::string_view xyz_name;
    };

    psf_records(line_reader& lines, const settings& settings) : lines_(lines), settings_(settings) {}

    // The next atom line; false once the section's count is reached, or at
    // the end of the file. A line that is not an atom line, or gives a
    // field of more than max_field_length bytes, throws run_failure.
    bool next(psf_atom& atom);

    // Moves to the model that XYZ frame `frame` takes: the one model, read
    // again from the start for every frame after the first. Throws
    // run_failure when the file has no !NATOM section, or cannot be read
    // again (a pipe).
    void start_model(std::int64_t frame);

    std::uint64_t rest_of_model(bool record_read);
    void rest_of_file();
    std::optional<std::uint64_t> model_atoms() const { return models_.model_atoms(); }
    std::int64_t model_number() const { return models_.model_number(); }
    std::int64_t line_number() const { return line_number_; }

private:
    // Reads the header and the titles up to the !NATOM line.
    void find_atoms();
    void read_again();

    line_reader& lines_;
    settings settings_;
    std::int64_t line_number_ = 0;
    bool started_ = false;
    psf_layout layout_ = psf_layout::standard;
    std::uint64_t left_ = 0;  // the atom lines not yet read
    record_models<psf_model_extent> models_;
};

}  // namespace xyzlabel

#endif
