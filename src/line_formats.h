#ifndef XYZLABEL_LINE_FORMATS_H
#define XYZLABEL_LINE_FORMATS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace xyzlabel {

class output_writer;

// The four tokens kept from a PDB atom record, as views into its line.
struct pdb_atom_fields {
    std::string_view atom_name;
    std::string_view residue_name;
    std::string_view chain_id;
    std::string_view residue_seq;
    // Columns 77-78 of a fixed-column record without their blanks, where
    // the record gives its element; empty for a record read as tokens.
    std::string_view element = {};
    // Set by parse_pdb_atom_line and read_pdb_line when each field is at
    // most 16 bytes and its line holds 16 bytes from the field's start on, so
    // that write_atom_line may copy each field as one 16-byte block. Leave it
    // false for fields made any other way.
    bool short_fields_in_long_line = false;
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
//   coordinate as "%8.3f" writes it. The fields are columns 13-16 (atom
//   name), 18-21 (residue name), 22 (chain) and 23-27 (residue number with
//   its insertion code), each without its leading and trailing blanks; any
//   of them may be empty (a blank chain). The alternate location (column
//   17) and the serial are not read.
// - A line whose record name (its first six characters, without the line
//   end and trailing blanks) is END or ENDMDL ends the atom records; one
//   that is any other standard record name but ATOM and HETATM (HEADER,
//   REMARK, TER, CONECT, ...) is passed over.
// - Any other line is scanned by parse_pdb_atom_line and is an atom when it
//   gives four fields. When such a line starts with the token ATOM or HETATM
//   and its residue number holds a full stop, that is the x coordinate of a
//   record without a chain identifier: the chain is then empty and the
//   token before it is the residue number.
pdb_line_kind read_pdb_line(std::string_view line, pdb_atom_fields& fields);

namespace detail {
// When `line` is a fixed-column atom record (see read_pdb_line), stores its
// fields and returns true. The first reads the line one byte at a time; the
// second, which read_pdb_line uses, from SSE2 bit masks where the processor
// has them. Both are here so that the tests hold them to the same cases.
bool read_fixed_columns_bytewise(std::string_view line, pdb_atom_fields& fields);
bool read_fixed_columns(std::string_view line, pdb_atom_fields& fields);
}  // namespace detail

// "atom.residue.sequence.chain": the residue sequence number comes before
// the chain identifier, the reverse of their order in the record.
class atom_label {
public:
    static constexpr std::size_t capacity = 4 * max_field_length + 3;
    atom_label() { std::memset(text_, ' ', blank_run); }
    std::string_view view() const { return {text_, size_}; }

private:
    friend void compose_atom_label(const pdb_atom_fields& fields, atom_label& label);
    friend void write_atom_line(output_writer& out, const atom_label& label,
                                std::string_view coordinates);
    // The bytes after a shorter label are kept blank up to this many, so a
    // label and the blanks that fill its field are copied as one block.
    static constexpr std::size_t blank_run = 32;
    char text_[capacity];
    std::size_t size_ = 0;
};

// Each field holds at most max_field_length bytes, as parse_pdb_atom_line
// leaves them.
void compose_atom_label(const pdb_atom_fields& fields, atom_label& label);

// The atomic number that an element symbol names, in any letter case ("C",
// "cl", "CL"), with "D" and "T" naming hydrogen; 0 for anything else.
int element_number(std::string_view symbol);

// The element an XYZ atom line's first token names: an element symbol as
// element_number takes it, or an atomic number from 1 to 118. 0 for any
// other token ("X", "Bq", "C1", a label).
int xyz_element_number(std::string_view token);

// Whether an XYZ atom line and the atom record paired with it may be the
// same atom: false only when both name an element (the XYZ line's first
// token, the record's columns 77-78) and the elements differ, unless the
// token is the record's atom name in another letter case, as writers that
// put atom names in the element field give ("CA" for an alpha carbon).
namespace detail {
bool elements_agree_otherwise(std::string_view xyz_token, const pdb_atom_fields& fields);
}  // namespace detail
inline bool elements_agree(std::string_view xyz_token, const pdb_atom_fields& fields)
{
    // The common pair, one byte each and the same but for letter case, is
    // settled here: the same letter, or bytes that name no element.
    const std::string_view element = fields.element;
    if (xyz_token.size() == 1 && element.size() == 1 && ((xyz_token[0] ^ element[0]) & ~0x20) == 0)
        return true;
    return detail::elements_agree_otherwise(xyz_token, fields);
}

// A count line holds only a whole decimal number, with blanks or tabs
// around it: the atom count that starts each frame of an XYZ file. Returns
// the number (the largest value, for one too large to hold), or nothing
// for any other line.
std::optional<std::uint64_t> count_line_value(std::string_view line);

// `line` without the UTF-8 byte order mark that some editors put at the
// start of a file, when it begins with one.
std::string_view without_byte_order_mark(std::string_view line);

// The element field of an XYZ atom line is columns 1 to 10, where a writer
// that pads the element symbol puts it; the label field that takes its place
// in the output is 19 columns and a blank.
inline constexpr std::size_t xyz_element_columns = 10;
inline constexpr std::size_t label_field_width = 19;

// What an XYZ atom line carries into the output, its line feed included:
// the line after its element field. Tokens are runs of bytes other than
// blank, tab, line feed, vertical tab, form feed and carriage return (a NUL
// byte is an ordinary byte). When a second token starts within columns 1 to
// 10, as it does in files whose coordinates are not padded to column 11
// ("H 0 0 0", "C   -12.345 ..."), cutting at column 10 would cut into the
// coordinates: the element field is then the line up to the end of its first
// token. Otherwise it is columns 1 to 10, and a line of ten characters or
// fewer carries no coordinates: the result is then empty.
//
// split_xyz_atom_line gives them with the line's first token, which names
// the atom's element (xyz_element_number).
struct xyz_atom_line {
    std::string_view element_token;
    std::string_view coordinates;
};
xyz_atom_line split_xyz_atom_line(std::string_view xyz_line);

inline std::string_view xyz_coordinates(std::string_view xyz_line)
{
    return split_xyz_atom_line(xyz_line).coordinates;
}

// True when the line carries coordinates into the output.
inline bool has_xyz_coordinates(std::string_view xyz_line)
{
    return !xyz_coordinates(xyz_line).empty();
}

// Writes the label filled with blanks to 19 columns (a longer label is
// written whole), a blank, and `coordinates`, as xyz_coordinates gives them.
void write_atom_line(output_writer& out, const atom_label& label, std::string_view coordinates);

// The same with the label of `fields`, composed straight into the output
// where the fields allow it (short_fields_in_long_line).
void write_atom_line(output_writer& out, const pdb_atom_fields& fields, std::string_view coordinates);

}  // namespace xyzlabel

#endif
