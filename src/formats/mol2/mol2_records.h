#ifndef XYZLABEL_MOL2_RECORDS_H
#define XYZLABEL_MOL2_RECORDS_H

// The atoms of a Tripos .mol2 file molecule by molecule, for the frames of
// an XYZ file: the records reader of the paired stream
// (pairing/merge_loop.h) for a file of labels in the .mol2 format.

#include "io/line_reader.h"
#include "pairing/records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {

// Whether `start`, the first bytes of a file, is a .mol2 file: its first
// line that is neither blank nor a comment (# after any white space) starts
// with a record type indicator, @<TRIPOS>, after any white space.
bool looks_like_mol2(std::string_view start);

// An atom line of an @<TRIPOS>ATOM section as the merge pairs it: its
// fields and the line they were read from, as views into the reader's
// buffer (the chain, from the SUBSTRUCTURE section, into the reader's own).
struct mol2_atom {
    atom_fields fields;
    std::string_view line;
    std::int64_t line_number = 0;
    std::string_view serial;           // atom_id
    std::string_view coordinates[3];   // x, y and z, in ångström
    std::string_view substructure_id;  // subst_id; empty where the line ends before it
};

// The field of a label (--label) that `atom` gives: the four fields of the
// default label, element (the SYBYL atom type's element) and serial (the
// atom id); icode, segment and altloc are empty.
std::string_view label_field(const mol2_atom& atom, label_part part);

// Where the atom stands: x, y and z as the line gives them, in ångström.
bool position_of(const mol2_atom& atom, atom_position& position);

namespace detail {
// Reads an atom line of an @<TRIPOS>ATOM section, its values between white
// space: atom_id, atom_name, x, y, z, atom_type, then, where the line goes
// on, subst_id and subst_name. The atom name is atom_name; the element is
// the atom type before its full stop where that is an element's symbol as
// symbols are written (C.ar is C, Cl is Cl; Du, LP and CA are none); the residue name and number
// come from subst_name (split_substructure_name). The chain is left empty.
// False for a line of fewer than six values.
bool read_mol2_atom_line(std::string_view line, mol2_atom& atom);

// The residue name and number that a substructure name gives, as Tripos
// names residues: the name without the whole number at its end, and that
// number, with the one letter of an insertion code after it where there is
// one: ALA12 is ALA and 12, HOH301 is HOH and 301, ASN52A is ASN and 52A,
// GLY-3 is GLY and -3. A name without such a number at its end (LIG, <0>,
// a number alone) is the residue name whole, and `id`, the substructure's
// id, its number.
void split_substructure_name(std::string_view name, std::string_view id, atom_fields& fields);
}  // namespace detail

// One molecule of a .mol2 file: its number of atoms.
struct mol2_molecule_extent {
    std::uint64_t atoms = 0;
};

// The molecules of a .mol2 file (each from its @<TRIPOS>MOLECULE line), the
// atom lines of each one's @<TRIPOS>ATOM section: frame k of the XYZ file
// takes molecule k of a file of several (the poses of a docking run, the
// frames of a trajectory), and the one molecule of a file of one, read
// again from its start, as a PDB file's models are taken.
//
// The chains come from the @<TRIPOS>SUBSTRUCTURE sections, which writers put
// after the atoms: a file that can be read again is read once through first
// for them, keeping each molecule's chains as runs of substructure ids
// (memory grows with the runs of chains, never with the atoms); from a pipe
// the chains are not read, and are empty. A chain of **** is none.
class mol2_records {
public:
    using record_type = mol2_atom;

    struct settings {
        std::string_view mol2_name;
        std::string_view xyz_name;
    };

    mol2_records(line_reader& lines, const settings& settings) : lines_(lines), settings_(settings) {}

    // The current molecule's next atom; false at the end of its ATOM section
    // (the next record type indicator, or the file's end). A line of fewer
    // than six values, or one that gives a field of more than
    // max_field_length bytes, throws run_failure.
    bool next(mol2_atom& atom);

    // Moves to the molecule that XYZ frame `frame` takes. Throws
    // run_failure when the file has no ATOM section, when a file of several
    // molecules has none for the frame, or a file of one cannot be read
    // again (a pipe).
    void start_model(std::int64_t frame);

    std::uint64_t rest_of_model(bool record_read);
    void rest_of_file();
    std::optional<std::uint64_t> model_atoms() const { return models_.model_atoms(); }
    std::int64_t model_number() const { return models_.model_number(); }
    std::int64_t line_number() const { return line_number_; }

private:
    // What reading on to the next molecule's atoms found.
    enum class molecule_found { atoms, no_atoms, none };

    // A run of substructures of one molecule, ids first_id to last_id, that
    // lie in one chain: its text is chain_text_'s bytes from text_at.
    struct chain_run {
        std::uint64_t molecule;
        std::int64_t first_id;
        std::int64_t last_id;
        std::size_t text_at;
        std::size_t text_size;
    };

    void start();
    molecule_found next_molecule();
    void read_again();
    // Reads the whole file for the chains of its substructures, then goes
    // back to its start; nothing where it cannot be read again.
    void survey_chains();
    void add_chain(std::uint64_t molecule, std::int64_t id, std::string_view chain);
    std::string_view chain_of(std::string_view substructure_id, std::string_view line);

    line_reader& lines_;
    settings settings_;
    std::int64_t line_number_ = 0;
    bool started_ = false;
    bool in_atoms_ = false;          // within an ATOM section
    bool molecule_line_read_ = false;  // the next molecule's MOLECULE line is read
    std::uint64_t molecule_ = 0;      // the molecules met in this pass
    record_models<mol2_molecule_extent> models_;
    std::vector<chain_run> runs_;
    std::string chain_text_;
    std::size_t molecule_runs_ = 0;  // the current molecule's first run
    std::size_t last_run_ = 0;       // the run the last atom lay in
};

}  // namespace xyzlabel

#endif
