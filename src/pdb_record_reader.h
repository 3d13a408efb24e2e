#ifndef XYZLABEL_PDB_RECORD_READER_H
#define XYZLABEL_PDB_RECORD_READER_H

#include <cstddef>
#include <string_view>

namespace xyzlabel {

// The four tokens kept from a PDB atom record, as views into its line.
struct pdb_atom_fields {
    std::string_view atom_name;
    std::string_view residue_name;
    std::string_view chain_id;
    std::string_view residue_seq;
    // Columns 77-78 of a fixed-column record without their blanks, where
    // the record gives its element; empty for a record read as tokens.
    std::string_view element = {};
    // Where the x coordinate's eight columns start in the line (30, or more
    // for a record shifted by a long serial), so that they can be found
    // again; no_coordinate_columns for a record read as tokens.
    std::size_t coordinates_at = no_coordinate_columns;

    static constexpr std::size_t no_coordinate_columns = static_cast<std::size_t>(-1);
};

// A stored token longer than this makes its line malformed.
inline constexpr std::size_t max_field_length = 99;
// parse_pdb_atom_line's result for a usable record.
inline constexpr int pdb_record_fields = 4;

// Scans a PDB line as the C library's sscanf scans it with the format
// "%*s %*d %s %s %s %s": a record name, an integer that may be signed and
// may run straight into the next token, then the atom name, residue name,
// chain identifier and residue sequence number. White space is blank, tab,
// line feed, carriage return, vertical tab and form feed; every other byte is
// a token byte, and a NUL byte ends the line. Returns the number of fields
// stored, 0 to 4, or -1 for a line that is empty or only white space. Fields
// past the point where scanning stopped are left as they were.
int parse_pdb_atom_line(std::string_view line, pdb_atom_fields& fields);

// What one line of a PDB file is to the merge.
enum class pdb_line_kind {
    atom,          // an atom record: its four fields are stored
    passed_over,   // a standard record that is not an atom: it pairs with nothing
    end_of_atoms,  // END or ENDMDL: the file's atom records end here
    malformed,     // none of these: the run reports the line
};

// Reads one line of a PDB file, in this order:
// - A fixed-column atom record is read by its columns: columns 1-6 are
//   "ATOM  " or "HETATM", the line has at least 54 characters before its
//   line end or a NUL byte, and columns 31-38, 39-46 and 47-54 each hold a
//   coordinate: a decimal number right-aligned in its eight columns, which
//   is blanks, an optional sign (- or +), digits, a full stop and digits,
//   with at least one digit ("  -1.500", "    .800", "   -.020", "12.34567",
//   "     12."). The fields are columns 13-16 (atom name), 18-21 (residue
//   name), 22 (chain) and 23-27 (residue number with its insertion code),
//   each without its leading and trailing blanks; any of them may be empty
//   (a blank chain). The alternate location (column 17) and the serial are
//   not read.
// - A shifted fixed-column record: columns 1-6 are "ATOM  " or "HETATM" and
//   the serial, a run of digits from column 7, has k > 5 digits (writers
//   that give serials past 99,999 six digits push every later column
//   right). It is read as above with every column from 12 on moved k - 5
//   to the right, when its coordinate columns so moved pass the same test.
//   Its columns unmoved are still read when they hold coordinates as
//   "%8.3f" writes them (blanks, an optional minus, digits, a full stop and
//   three digits), as a serial of six digits that keeps the columns gives.
// - A blank line (only white space) is passed over.
// - A line whose record name (its first six characters after any leading
//   white space, up to the first white space, the line end or a NUL byte)
//   is END or ENDMDL ends the atom records; one that is any other standard
//   record name but ATOM and HETATM (HEADER, REMARK, TER, CONECT, USER,
//   ...) is passed over.
// - Any other line is scanned by parse_pdb_atom_line and is an atom when it
//   gives four fields. When such a line starts with the token ATOM or HETATM
//   and its residue number holds a full stop, that is the x coordinate of a
//   record without a chain identifier: the chain is then empty and the
//   token before it is the residue number.
pdb_line_kind read_pdb_line(std::string_view line, pdb_atom_fields& fields);

// A line's record name, as read_pdb_line takes it: the six characters after
// any leading white space, up to the first white space or NUL among them.
std::string_view record_name(std::string_view line);

// The segment identifier of a fixed-column record (columns 73-76, moved as
// its coordinates are, without the white space around it) as a view into
// `line`, the line `fields` were read from; empty for a record read as
// tokens or one that ends before them.
std::string_view segment_identifier(std::string_view line, const pdb_atom_fields& fields);

namespace detail {
// When the coordinate columns of `line` (31-54, not moved) hold numbers as
// "%8.3f" writes them, stores its fields and returns true: the common
// record, which read_pdb_line reads first. The first reads the line one
// byte at a time; the second, which read_pdb_line uses, from the byte masks
// of simd_masks.h. Both are here so that the tests hold them to the same
// cases.
bool read_fixed_columns_bytewise(std::string_view line, pdb_atom_fields& fields);
bool read_fixed_columns(std::string_view line, pdb_atom_fields& fields);
// When `line` is a fixed-column record with any decimal numbers in its
// coordinate columns, moved as its serial says, stores its fields and
// returns true: what read_pdb_line reads of a record that is not the
// common one, kept out of its fast path.
bool read_decimal_columns(std::string_view line, pdb_atom_fields& fields);
// The whole column rule of read_pdb_line (both kinds of fixed-column
// record above), written one byte at a time from the left: the reference
// that read_fixed_columns and read_decimal_columns together are held to.
bool read_columns_bytewise(std::string_view line, pdb_atom_fields& fields);

// parse_pdb_atom_line's rule one byte at a time, for any line. Where the
// line's first 32 bytes hold its first six tokens and no NUL,
// parse_pdb_atom_line reads them from their byte masks instead; the tests
// hold the two to the same lines. Neither reads past the end of `line`.
int parse_pdb_atom_line_bytewise(std::string_view line, pdb_atom_fields& fields);
}  // namespace detail

}  // namespace xyzlabel

#endif
