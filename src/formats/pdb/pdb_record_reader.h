#ifndef XYZLABEL_PDB_RECORD_READER_H
#define XYZLABEL_PDB_RECORD_READER_H

#include "pairing/records.h"
#include "simd_masks.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xyzlabel {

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
int parse_pdb_atom_line(std::string_view line, atom_fields& fields);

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
inline pdb_line_kind read_pdb_line(std::string_view line, atom_fields& fields);

// A line's record name, as read_pdb_line takes it: the six characters after
// any leading white space, up to the first white space or NUL among them.
std::string_view record_name(std::string_view line);

// The segment identifier of a fixed-column record (columns 73-76, moved as
// its coordinates are, without the white space around it) as a view into
// `line`, the line `fields` were read from; empty for a record read as
// tokens or one that ends before them.
std::string_view segment_identifier(std::string_view line, const atom_fields& fields);

// The serial number of the record that `fields` were read from `line`, as a
// view into it. A fixed-column record's columns 7-11 without their blanks,
// with column 12 where it holds a sixth digit next to the fifth (a serial
// that keeps the columns), or the serial of a shifted record, which runs
// through the moved column 11; for a record read as tokens, the integer
// the scanner passes over after the record name, its sign included.
std::string_view serial_number(std::string_view line, const atom_fields& fields);

// Column 17 (the alternate location) and column 27 (the insertion code) of
// a fixed-column record, moved as its coordinates are, as views into
// `line`: empty where the column is a blank, and for a record read as
// tokens, which gives neither.
std::string_view alternate_location(std::string_view line, const atom_fields& fields);
std::string_view insertion_code(std::string_view line, const atom_fields& fields);

namespace detail {
// When the coordinate columns of `line` (31-54, not moved) hold numbers as
// "%8.3f" writes them, stores its fields and returns true: the common
// record, which read_pdb_line reads first. The first reads the line one
// byte at a time; the second, which read_pdb_line uses, from the byte masks
// of simd_masks.h (below). Both are here so that the tests hold them to the
// same cases.
bool read_fixed_columns_bytewise(std::string_view line, atom_fields& fields);
// When `line` is a fixed-column record with any decimal numbers in its
// coordinate columns, moved as its serial says, stores its fields and
// returns true: what read_pdb_line reads of a record that is not the
// common one, kept out of its fast path.
bool read_decimal_columns(std::string_view line, atom_fields& fields);
// The whole column rule of read_pdb_line (both kinds of fixed-column
// record above), written one byte at a time from the left: the reference
// that read_fixed_columns and read_decimal_columns together are held to.
bool read_columns_bytewise(std::string_view line, atom_fields& fields);

// parse_pdb_atom_line's rule one byte at a time, for any line. Where the
// line's first 32 bytes hold its first six tokens and no NUL,
// parse_pdb_atom_line reads them from their byte masks instead; the tests
// hold the two to the same lines. Neither reads past the end of `line`.
int parse_pdb_atom_line_bytewise(std::string_view line, atom_fields& fields);
}  // namespace detail

// The common record, read from byte masks, is inlined into each caller (the
// stream calls read_pdb_line for every record, once for each writer); every
// other line goes to read_other_pdb_line, out of line, so that the common
// record does not pay for its registers.
namespace detail {

// Columns 31-54 hold x, y and z as "%8.3f" writes them.
inline constexpr std::size_t fixed_record_length = 54;
static_assert(fixed_record_length >= 32 + 22);
inline constexpr std::size_t coordinates_offset = 30;
inline constexpr std::size_t coordinate_width = 8;

inline bool has_atom_record_name(const char* text)
{
    return std::memcmp(text, "ATOM  ", 6) == 0 || std::memcmp(text, "HETATM", 6) == 0;
}

// Columns 77-78, as far as the line reaches, without blanks: the element
// the record gives, when it gives one; `first` is where they start, 76 but
// for a shifted record. Inlined into each reader of the columns, which the
// merge calls for every record.
[[gnu::always_inline]] inline std::string_view element_columns(std::string_view line, std::size_t first = 76)
{
    const char* const columns = line.data() + first;
    // The common record runs past column 78: its two columns, each a blank
    // or not, give the element without a branch.
    if (line.size() > first + 2) {
        const std::size_t start = columns[0] == ' ';
        const std::size_t end = 2 - (columns[1] == ' ');
        return {columns + start, end > start ? end - start : 0};
    }
    if (line.size() <= first)
        return line.substr(line.size());
    std::size_t size = line.size() - first;
    // A line feed only ever ends the line.
    if (columns[size - 1] == '\n')
        --size;
    std::size_t start = 0;
    while (start < size && columns[start] == ' ')
        ++start;
    while (size > start && columns[size - 1] == ' ')
        --size;
    return {columns + start, size - start};
}

// Where the bytes that are not blanks start and how many they span, for
// every mask of up to five columns (bit i for column i): the field of those
// columns without its leading and trailing blanks.
// Kept as two tables of bytes, each read with one load.
struct trim_tables {
    std::array<std::uint8_t, 32> start{};
    std::array<std::uint8_t, 32> size{};
};
inline constexpr trim_tables trim_table = [] {
    trim_tables table;
    for (unsigned mask = 1; mask < table.start.size(); ++mask) {
        const int start = std::countr_zero(mask);
        table.start[mask] = static_cast<std::uint8_t>(start);
        table.size[mask] = static_cast<std::uint8_t>(std::bit_width(mask) - start);
    }
    return table;
}();

// The same from the byte lanes of the line's first 54 bytes, without a
// branch per byte: every test is joined lane by lane into one mask.
[[gnu::always_inline]] inline bool read_fixed_columns(std::string_view line, atom_fields& fields)
{
    if (line.size() < fixed_record_length || !has_atom_record_name(line.data()))
        return false;
    const char* const text = line.data();
    // Columns 23-38 and 39-54, the last 32 bytes of the shortest record, hold
    // the three coordinates of eight columns: lanes 8-15 of the first block
    // and all of the second. In each, columns 1-3 hold blanks, then a minus
    // or not, then digits; column 5 the full stop; the others digits. Each
    // lane has its range of bytes (a digit, the full stop, or any byte but
    // NUL before the coordinates); a blank or a minus is allowed besides in
    // column 1 of a coordinate, and in columns 2-3 after a blank.
    static constexpr char firsts[2][16] = {
        {1, 1, 1, 1, 1, 1, 1, 1, '0', '0', '0', '0', '.', '0', '0', '0'},
        {'0', '0', '0', '0', '.', '0', '0', '0', '0', '0', '0', '0', '.', '0', '0', '0'}};
    static constexpr char lasts[2][16] = {
        {'\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '9', '9', '9', '9', '.', '9', '9', '9'},
        {'9', '9', '9', '9', '.', '9', '9', '9', '9', '9', '9', '9', '.', '9', '9', '9'}};
    const auto well_formed = [](simd::block16 block, int half, std::uint32_t coordinates) {
        const simd::lanes blank = simd::lanes_equal(block, ' ');
        const simd::lanes blank_or_minus = blank | simd::lanes_equal(block, '-');
        const simd::lanes sign_allowed = simd::lanes_of(coordinates & 0x0101) |
                                         (simd::shifted_up(blank) & simd::lanes_of(coordinates & 0x0606));
        return simd::lanes_in_ranges(block, simd::load16(firsts[half]), simd::load16(lasts[half])) |
               (blank_or_minus & sign_allowed);
    };
    // A NUL byte before the coordinates (columns 7-30; the record name has
    // none) ends the line there: columns 7-22 here, 23-30 in the first
    // block's ranges.
    const simd::lanes record =
        simd::and_not(well_formed(simd::load16(text + 22), 0, 0xff00) & well_formed(simd::load16(text + 38), 1, 0xffff),
                      simd::lanes_equal(simd::load16(text + 6), '\0'));
    if (simd::mask_of(record) != 0xffff)
        return false;

    // Columns 13-28, bit i for column 13 + i: set where the byte is not a
    // blank.
    const std::uint32_t not_blanks = ~simd::mask_of(simd::lanes_equal(simd::load16(text + 12), ' '));
    // Columns [first, first + width), counted from 1, from the first to the
    // last byte that is not a blank (empty where all are blanks), looked up
    // by the columns' bits.
    const auto field = [&](std::size_t first, std::size_t width) {
        const std::size_t at = first - 1;
        const std::uint32_t columns = not_blanks >> (at - 12) & ((1u << width) - 1);
        return std::string_view(text + at + trim_table.start[columns], trim_table.size[columns]);
    };
    fields.atom_name = field(13, 4);
    fields.residue_name = field(18, 4);
    // One column: itself, or empty where it is a blank.
    fields.chain_id = std::string_view(text + 21, not_blanks >> 9 & 1);
    fields.residue_seq = field(23, 5);
    fields.element = element_columns(line);
    fields.coordinates_at = coordinates_offset;
    return true;
}

// Every line that is not a fixed-column record.
[[gnu::noinline]] pdb_line_kind read_other_pdb_line(std::string_view line, atom_fields& fields);

}  // namespace detail

[[gnu::always_inline]] inline pdb_line_kind read_pdb_line(std::string_view line, atom_fields& fields)
{
    if (detail::read_fixed_columns(line, fields))
        return pdb_line_kind::atom;
    return detail::read_other_pdb_line(line, fields);
}

}  // namespace xyzlabel

#endif
