#include "formats/pdb/pdb_record_reader.h"

#include "simd_masks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace xyzlabel {

namespace {

using simd::is_digit;
using simd::is_white_space;

// Bytes that end a token: white space, and the NUL that ends the line.
bool ends_token(char c) { return c == '\0' || is_white_space(c); }

bool at_line_end(const char* p, const char* end) { return p == end || *p == '\0'; }

const char* skip_white_space(const char* p, const char* end)
{
    while (p != end && is_white_space(*p))
        ++p;
    return p;
}

const char* skip_token(const char* p, const char* end)
{
    while (p != end && !ends_token(*p))
        ++p;
    return p;
}

// An optional sign directly followed by one or more digits; the integer
// ends at the first byte that is not a digit. nullptr when there is none.
const char* skip_integer(const char* p, const char* end)
{
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    if (p == end || !is_digit(*p))
        return nullptr;
    while (p != end && is_digit(*p))
        ++p;
    return p;
}

}  // namespace

int detail::parse_pdb_atom_line_bytewise(std::string_view line, atom_fields& fields)
{
    const char* const end = line.data() + line.size();
    const char* p = skip_white_space(line.data(), end);
    if (at_line_end(p, end))
        return -1;
    p = skip_white_space(skip_token(p, end), end);
    p = skip_integer(p, end);
    if (p == nullptr)
        return 0;

    std::string_view* const slots[] = {&fields.atom_name, &fields.residue_name,
                                       &fields.chain_id, &fields.residue_seq};
    int stored = 0;
    for (std::string_view* slot : slots) {
        p = skip_white_space(p, end);
        if (at_line_end(p, end))
            break;
        const char* const start = p;
        p = skip_token(p, end);
        const auto length = static_cast<std::size_t>(p - start);
        if (length > max_field_length)
            break;
        *slot = std::string_view(start, length);
        ++stored;
    }
    return stored;
}


namespace {

// The same rule for the common case, a line whose first six tokens lie
// within its first 32 bytes with no NUL among them. The token boundaries are
// read off the byte masks (bit i for byte i), without a branch per byte. Any
// other line is left to the bytewise scan.
constexpr std::size_t window = 32;
constexpr int scan_undecided = -2;

// Position of the lowest set bit of a mask that has one, which is then
// cleared.
std::size_t take_lowest(std::uint32_t& mask)
{
    const auto position = static_cast<std::size_t>(std::countr_zero(mask));
    mask &= mask - 1;
    return position;
}

int scan_window(std::string_view line, atom_fields& fields)
{
    const char* const text = line.data();
    if (simd::nul<window>(text) != 0)
        return scan_undecided;
    const std::uint32_t token_bytes = ~simd::white_space<window>(text);
    const std::uint32_t digits = simd::digits<window>(text);
    std::uint32_t starts = token_bytes & ~(token_bytes << 1);
    std::uint32_t ends = ~token_bytes & (token_bytes << 1);  // the byte after each token
    // Six tokens must end within the window; the first, the record name,
    // is skipped. Token k is then [start[k], end[k]).
    std::uint32_t sixth = ends;
    for (int k = 0; k < 5; ++k)
        sixth &= sixth - 1;
    if (sixth == 0)
        return scan_undecided;
    starts &= starts - 1;
    ends &= ends - 1;
    std::size_t start[6], end[6];
    for (int k = 1; k < 6; ++k) {
        start[k] = take_lowest(starts);
        end[k] = take_lowest(ends);
    }

    // The second token must be an integer, an optional sign and digits, and
    // is read whole when it is one; an integer that runs straight into more
    // token bytes is left to the bytewise scan.
    const std::size_t p = start[1] + (text[start[1]] == '+' || text[start[1]] == '-');
    if ((digits >> p & 1) == 0)
        return 0;
    if (static_cast<std::size_t>(std::countr_one(digits >> p)) != end[1] - p)
        return scan_undecided;

    fields.atom_name = std::string_view(text + start[2], end[2] - start[2]);
    fields.residue_name = std::string_view(text + start[3], end[3] - start[3]);
    fields.chain_id = std::string_view(text + start[4], end[4] - start[4]);
    fields.residue_seq = std::string_view(text + start[5], end[5] - start[5]);
    return pdb_record_fields;
}

}  // namespace

int parse_pdb_atom_line(std::string_view line, atom_fields& fields)
{
    if (line.size() >= window) {
        if (const int stored = scan_window(line, fields); stored != scan_undecided)
            return stored;
    }
    return detail::parse_pdb_atom_line_bytewise(line, fields);
}

namespace {

// The standard record names of the PDB format other than ATOM and HETATM,
// older ones still found in archived entries included, sorted; END and
// ENDMDL are among them and end the atom records.
constexpr std::string_view other_record_names[] = {
    "ANISOU", "AUTHOR", "CAVEAT", "CISPEP", "COMPND", "CONECT", "CRYST1", "DBREF",  "DBREF1",
    "DBREF2", "END",    "ENDMDL", "EXPDTA", "FORMUL", "FTNOTE", "HEADER", "HELIX",  "HET",
    "HETNAM", "HETSYN", "HYDBND", "JRNL",   "KEYWDS", "LINK",   "MASTER", "MDLTYP", "MODEL",
    "MODRES", "MTRIX1", "MTRIX2", "MTRIX3", "NUMMDL", "OBSLTE", "ORIGX1", "ORIGX2", "ORIGX3",
    "REMARK", "REVDAT", "SCALE1", "SCALE2", "SCALE3", "SEQADV", "SEQRES", "SHEET",  "SIGATM",
    "SIGUIJ", "SITE",   "SLTBRG", "SOURCE", "SPLIT",  "SPRSDE", "SSBOND", "TER",    "TITLE",
    "TURN",   "TVECT",  "USER",
};
static_assert(std::ranges::is_sorted(other_record_names));

using detail::coordinate_width;
using detail::coordinates_offset;
using detail::fixed_record_length;
using detail::has_atom_record_name;

// Blanks, an optional minus, one or more digits, a full stop and three
// digits, in eight characters.
bool is_fixed_column_coordinate(const char* text)
{
    if (text[4] != '.' || !is_digit(text[3]) || !is_digit(text[5]) || !is_digit(text[6]) ||
        !is_digit(text[7]))
        return false;
    std::size_t at = 0;
    while (at < 3 && text[at] == ' ')
        ++at;
    if (at < 3 && text[at] == '-')
        ++at;
    while (at < 3 && is_digit(text[at]))
        ++at;
    return at == 3;
}

// A right-aligned decimal number in eight characters: blanks, an optional
// sign, digits, a full stop and digits, at least one digit on either side
// of the stop taken together, the last character a digit or the stop. Read
// from the right, where such a number ends.
bool is_decimal_column(const char* text)
{
    std::size_t at = detail::coordinate_width;
    std::size_t digits = 0;
    while (at > 0 && is_digit(text[at - 1])) {
        --at;
        ++digits;
    }
    if (at == 0 || text[--at] != '.')
        return false;
    while (at > 0 && is_digit(text[at - 1])) {
        --at;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (at > 0 && (text[at - 1] == '-' || text[at - 1] == '+'))
        --at;
    while (at > 0 && text[at - 1] == ' ')
        --at;
    return at == 0;
}

// Columns [first, first + width) of a fixed-column record, counted from 1,
// without leading and trailing blanks.
std::string_view column_field(std::string_view line, std::size_t first, std::size_t width)
{
    std::string_view field = line.substr(first - 1, width);
    while (!field.empty() && field.front() == ' ')
        field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    return field;
}

}  // namespace

namespace detail {

bool read_fixed_columns_bytewise(std::string_view line, atom_fields& fields)
{
    if (line.size() < fixed_record_length || !has_atom_record_name(line.data()))
        return false;
    for (std::size_t at = coordinates_offset; at < fixed_record_length; at += coordinate_width) {
        if (!is_fixed_column_coordinate(line.data() + at))
            return false;
    }
    // The checks above leave no room for a line feed in the first 54
    // characters; a NUL byte before the coordinates would end the line.
    if (std::memchr(line.data() + 6, '\0', coordinates_offset - 6) != nullptr)
        return false;
    fields.atom_name = column_field(line, 13, 4);
    fields.residue_name = column_field(line, 18, 4);
    fields.chain_id = column_field(line, 22, 1);
    fields.residue_seq = column_field(line, 23, 5);
    fields.element = detail::element_columns(line);
    fields.coordinates_at = coordinates_offset;
    return true;
}

bool read_decimal_columns(std::string_view line, atom_fields& fields)
{
    constexpr std::size_t serial_start = 6, serial_width = 5;
    if (line.size() < fixed_record_length || !has_atom_record_name(line.data()))
        return false;
    std::size_t serial_end = serial_start;
    while (serial_end < line.size() && is_digit(line[serial_end]))
        ++serial_end;
    const std::size_t serial_digits = serial_end - serial_start;
    const std::size_t shift = serial_digits > serial_width ? serial_digits - serial_width : 0;
    if (line.size() < fixed_record_length + shift)
        return false;
    for (std::size_t at = coordinates_offset; at < fixed_record_length; at += coordinate_width) {
        if (!is_decimal_column(line.data() + at + shift))
            return false;
    }
    // The digits and the coordinates hold no NUL byte; one between them
    // would end the line.
    if (std::memchr(line.data() + serial_end, '\0', coordinates_offset + shift - serial_end) != nullptr)
        return false;
    fields.atom_name = column_field(line, 13 + shift, 4);
    fields.residue_name = column_field(line, 18 + shift, 4);
    fields.chain_id = column_field(line, 22 + shift, 1);
    fields.residue_seq = column_field(line, 23 + shift, 5);
    fields.element = detail::element_columns(line, 76 + shift);
    fields.coordinates_at = coordinates_offset + shift;
    return true;
}

namespace {

// A decimal number as the columns may hold it, written from the left.
bool is_decimal_number_bytewise(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    const std::size_t stop = text.find('.');
    if (stop == std::string_view::npos || text.size() == 1)
        return false;
    const std::string_view whole = text.substr(0, stop);
    const std::string_view fraction = text.substr(stop + 1);
    return std::ranges::all_of(whole, is_digit) && std::ranges::all_of(fraction, is_digit);
}

}  // namespace

bool read_columns_bytewise(std::string_view line, atom_fields& fields)
{
    if (read_fixed_columns_bytewise(line, fields))
        return true;
    if (line.size() < fixed_record_length || (line.substr(0, 6) != "ATOM  " && line.substr(0, 6) != "HETATM"))
        return false;
    // The columns move right by the digits of a serial past five; a line of
    // digits to its end holds no coordinates.
    const std::size_t digits = line.substr(6).find_first_not_of("0123456789");
    if (digits == std::string_view::npos)
        return false;
    const std::size_t shift = digits > 5 ? digits - 5 : 0;
    const std::string_view before_coordinates = line.substr(0, 30 + shift);
    if (line.size() < 54 + shift || before_coordinates.find('\0') != std::string_view::npos)
        return false;
    for (std::size_t k = 0; k < 3; ++k) {
        if (!is_decimal_number_bytewise(line.substr(30 + shift + 8 * k, 8)))
            return false;
    }
    fields.atom_name = column_field(line, 13 + shift, 4);
    fields.residue_name = column_field(line, 18 + shift, 4);
    fields.chain_id = column_field(line, 22 + shift, 1);
    fields.residue_seq = column_field(line, 23 + shift, 5);
    fields.element = element_columns(line, 76 + shift);
    fields.coordinates_at = 30 + shift;
    return true;
}

}  // namespace detail

namespace {

// The line's first token is "ATOM" or "HETATM".
bool starts_with_atom_token(std::string_view line)
{
    const char* const end = line.data() + line.size();
    const char* const start = skip_white_space(line.data(), end);
    const std::string_view token(start, static_cast<std::size_t>(skip_token(start, end) - start));
    return token == "ATOM" || token == "HETATM";
}

}  // namespace

pdb_line_kind detail::read_other_pdb_line(std::string_view line, atom_fields& fields)
{
    if (detail::read_decimal_columns(line, fields))
        return pdb_line_kind::atom;
    if (const std::string_view name = record_name(line);
        std::ranges::binary_search(other_record_names, name))
        return name == "END" || name == "ENDMDL" ? pdb_line_kind::end_of_atoms
                                                 : pdb_line_kind::passed_over;
    if (simd::is_blank_line(line))
        return pdb_line_kind::passed_over;
    if (parse_pdb_atom_line(line, fields) != pdb_record_fields)
        return pdb_line_kind::malformed;
    fields.element = {};
    fields.coordinates_at = atom_fields::no_coordinate_columns;
    if (fields.residue_seq.find('.') != std::string_view::npos && starts_with_atom_token(line)) {
        fields.residue_seq = fields.chain_id;
        // Empty, but still pointing into the line, as every field does.
        fields.chain_id = fields.chain_id.substr(0, 0);
    }
    return pdb_line_kind::atom;
}

std::string_view segment_identifier(std::string_view line, const atom_fields& fields)
{
    constexpr std::size_t first = 72, width = 4;
    if (fields.coordinates_at == atom_fields::no_coordinate_columns)
        return line.substr(0, 0);
    const std::size_t at = std::min(first + fields.coordinates_at - detail::coordinates_offset, line.size());
    std::string_view segment = line.substr(at, width);
    while (!segment.empty() && is_white_space(segment.front()))
        segment.remove_prefix(1);
    while (!segment.empty() && is_white_space(segment.back()))
        segment.remove_suffix(1);
    return segment;
}

std::string_view serial_number(std::string_view line, const atom_fields& fields)
{
    if (fields.coordinates_at == atom_fields::no_coordinate_columns) {
        const char* const end = line.data() + line.size();
        const char* const start = skip_white_space(skip_token(skip_white_space(line.data(), end), end), end);
        const char* const stop = skip_integer(start, end);
        // A record read as tokens has passed the scanner, which took the
        // integer; the test keeps a line that has none from giving a view
        // out of it.
        return stop == nullptr ? line.substr(0, 0) : std::string_view(start, static_cast<std::size_t>(stop - start));
    }
    constexpr std::size_t first = 6, width = 5;
    // Columns 12 on move right by the serial's digits past five.
    const std::size_t shift = fields.coordinates_at - detail::coordinates_offset;
    std::size_t end = first + width + shift;
    if (is_digit(line[end - 1]) && is_digit(line[end]))
        ++end;
    return column_field(line, first + 1, end - first);
}

namespace {

// Column `column` of a fixed-column record, moved as its coordinates are:
// one byte, or nothing where it is a blank or the record was read as tokens.
std::string_view moved_column(std::string_view line, const atom_fields& fields, std::size_t column)
{
    if (fields.coordinates_at == atom_fields::no_coordinate_columns)
        return line.substr(0, 0);
    const std::size_t at = column - 1 + fields.coordinates_at - detail::coordinates_offset;
    return line.substr(at, line[at] == ' ' ? 0 : 1);
}

}  // namespace

std::string_view alternate_location(std::string_view line, const atom_fields& fields)
{
    return moved_column(line, fields, 17);
}

std::string_view insertion_code(std::string_view line, const atom_fields& fields)
{
    return moved_column(line, fields, 27);
}

// Written from column 1, or after blanks, or followed by a tab ("TER\t 16").
std::string_view record_name(std::string_view line)
{
    const char* const end = line.data() + line.size();
    const char* const start = skip_white_space(line.data(), end);
    const char* const limit = start + std::min<std::ptrdiff_t>(6, end - start);
    return {start, static_cast<std::size_t>(skip_token(start, limit) - start)};
}

}  // namespace xyzlabel
