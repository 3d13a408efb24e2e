#ifndef XYZLABEL_XYZ_COORDINATES_H
#define XYZLABEL_XYZ_COORDINATES_H

// The three coordinates of an XYZ atom line as the forms that write them
// into the file of labels again (the PDB and mmCIF formats) find them.

#include "simd_masks.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xyzlabel {

// What the first three tokens after an XYZ line's element field are to the
// forms that write them into the file of labels.
enum class xyz_coordinates_kind {
    written,     // all three are read and written
    too_few,     // the line has fewer than three tokens there
    not_number,  // `token` is not a decimal number
    too_wide,    // `token` does not fit eight columns
};

struct xyz_coordinates_result {
    xyz_coordinates_kind kind;
    std::string_view token;  // the token refused, for not_number and too_wide
};

namespace detail {
// The white space, digits and full stops of the 64 bytes from `text` (of
// which `size` are the coordinates'; the rest must be readable, as past a
// line_reader's line), each block of 16 loaded once.
struct coordinate_masks {
    std::uint64_t white_space = 0;
    std::uint64_t digits = 0;
    std::uint64_t points = 0;
};

inline coordinate_masks masks_of(const char* text, std::size_t size)
{
    coordinate_masks masks;
    // The blocks the bytes reach, at most four: coordinates are mostly
    // under 48 bytes.
    const std::size_t blocks = size >= 48 ? 4 : size / 16 + 1;
    for (std::size_t block = 0; block < blocks; ++block) {
        const simd::block16 bytes = simd::load16(text + 16 * block);
        const std::size_t shift = 16 * block;
        masks.white_space |= std::uint64_t{simd::mask_of(simd::lanes_white_space(bytes))} << shift;
        masks.digits |= std::uint64_t{simd::mask_of(simd::lanes_in_range(bytes, '0', '9'))} << shift;
        masks.points |= std::uint64_t{simd::mask_of(simd::lanes_equal(bytes, '.'))} << shift;
    }
    return masks;
}
}  // namespace detail

}  // namespace xyzlabel

#endif
