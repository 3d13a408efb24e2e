#ifndef XYZLABEL_XYZ_LINE_READER_H
#define XYZLABEL_XYZ_LINE_READER_H

#include "simd_masks.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace xyzlabel {

// A count line holds only a whole decimal number, with blanks or tabs
// around it: the atom count that starts each frame of an XYZ file. Returns
// the number (the largest value, for one too large to hold), or nothing
// for any other line.
std::optional<std::uint64_t> count_line_value(std::string_view line);

// The element field of an XYZ atom line is columns 1 to 10, where a writer
// that pads the element symbol puts it.
inline constexpr std::size_t xyz_element_columns = 10;

// What an XYZ atom line carries into the output, its line feed included:
// the line after its element field. Tokens are runs of bytes other than
// blank, tab, line feed, vertical tab, form feed and carriage return (a NUL
// byte is an ordinary byte). When a second token starts within columns 1 to
// 10, as it does in files whose coordinates are not padded to column 11
// ("H 0 0 0", "C   -12.345 ..."), cutting at column 10 would cut into the
// coordinates: the element field is then the line up to that second token,
// the white space before it included. Otherwise it is columns 1 to 10, and a
// line of ten characters or fewer carries no coordinates: the result is then
// empty.
//
// split_xyz_atom_line gives them with the line's first token, which names
// the atom's element (xyz_element_number), and the width of the element
// field, where the coordinates start in the line.
struct xyz_atom_line {
    std::string_view element_token;
    std::string_view coordinates;
    std::size_t element_field = xyz_element_columns;
};
namespace detail {
// The same one byte at a time, for any line; split_xyz_atom_line reads the
// white-space mask of the line's first 16 bytes where the line has them and
// its first token ends within them. The tests hold the two to the same lines.
xyz_atom_line split_xyz_atom_line_bytewise(std::string_view xyz_line);
}  // namespace detail

// Inlined into each caller: the stream splits every atom line, once for
// each writer.
[[gnu::always_inline]] inline xyz_atom_line split_xyz_atom_line(std::string_view line)
{
    // The first token and the element field from the white-space mask of the
    // line's first 16 bytes, without a branch per byte, for a line of 16
    // bytes or more whose first token ends within them; any other line is
    // split bytewise.
    if (line.size() < 16)
        return detail::split_xyz_atom_line_bytewise(line);
    const std::uint32_t white = simd::white_space<16>(line.data());
    const std::uint32_t token_bytes = ~white & 0xffff;
    // The white bytes after the first token's start: the lowest ends that
    // token (the negated token bytes have every bit set from their lowest).
    const std::uint32_t after_first = white & (0u - token_bytes);
    if (token_bytes == 0 || after_first == 0)
        return detail::split_xyz_atom_line_bytewise(line);
    const auto token_start = static_cast<std::size_t>(std::countr_zero(token_bytes));
    const auto token_end = static_cast<std::size_t>(std::countr_zero(after_first));
    // A second token that starts within the element columns ends the field
    // there; the bit of the column after them stands for every later start.
    const std::size_t element_field = static_cast<std::size_t>(
        std::countr_zero(token_bytes >> token_end << token_end | 1u << xyz_element_columns));
    const char* const text = line.data();
    return {{text + token_start, token_end - token_start},
            {text + element_field, line.size() - element_field},
            element_field};
}


inline std::string_view xyz_coordinates(std::string_view xyz_line)
{
    return split_xyz_atom_line(xyz_line).coordinates;
}

// True when the line carries coordinates into the output.
inline bool has_xyz_coordinates(std::string_view xyz_line)
{
    return !xyz_coordinates(xyz_line).empty();
}

}  // namespace xyzlabel

#endif
