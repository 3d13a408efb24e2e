#ifndef XYZLABEL_PDB_COORDINATE_H
#define XYZLABEL_PDB_COORDINATE_H

#include "simd_masks.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xyzlabel {

// A coordinate column of an atom record is eight characters wide and holds a
// number as "%8.3f" writes it.
inline constexpr std::size_t pdb_coordinate_width = 8;

enum class coordinate_format {
    written,     // the eight characters are stored
    not_number,  // the token is not a decimal number
    too_wide,    // the rounded number needs more than eight characters
};

// Writes the decimal number `token` (an optional sign, digits with an
// optional full stop, an optional exponent: "-1.5", "1.50000", ".5",
// "1.5e-03", "1.5E+01") into `column` as "%8.3f" would, rounded to three
// decimals from its digits as written, ties away from zero, never through
// binary floating point: "1.2345" gives "   1.235" where a double would
// give 1.234. A negative number that rounds to zero keeps its sign, as
// "%8.3f" keeps it ("  -0.000"). From -999.999 to 9999.999 fits.
coordinate_format format_pdb_coordinate(std::string_view token, char (&column)[pdb_coordinate_width]);

// The same for the common spelling alone, as XYZ writers print numbers: an
// optional minus, one to four digits, a full stop and one or more digits
// ("-12.345678", "0.5"), of at most 16 bytes, whose column fits. Returns
// false, writing nothing, for any other token, which format_pdb_coordinate
// takes. The 16 bytes from the token's start must be readable. Three
// decimals are kept, and the fourth rounds them, a 5 up whatever follows:
// the rule of format_pdb_coordinate, which the tests hold this to.
[[gnu::always_inline]] inline bool format_common_coordinate(std::string_view token,
                                                            char (&column)[pdb_coordinate_width])
{
    constexpr std::size_t longest = 16;
    const std::size_t size = token.size();
    if (size > longest || size < 3)
        return false;
    const char* const text = token.data();
    const std::uint32_t within = (1u << size) - 1;
    const std::uint32_t digits = simd::digits<16>(text) & within;
    const std::uint32_t points = simd::equals<16>(text, '.') & within;
    const std::size_t first = text[0] == '-';
    // One full stop, one to four digits before it, at least one after it,
    // and digits alone around it.
    const auto point = static_cast<std::size_t>(std::countr_zero(points | 1u << longest));
    if ((points & (points - 1)) != 0 || point <= first || point > first + 4 || point + 1 >= size ||
        (digits | points) != (within & ~((1u << first) - 1)))
        return false;
    unsigned whole = 0;
    for (std::size_t at = first; at < point; ++at)
        whole = whole * 10 + static_cast<unsigned>(text[at] - '0');
    const auto decimal = [&](std::size_t place) {
        const std::size_t at = point + place;
        return at < size ? static_cast<unsigned>(text[at] - '0') : 0u;
    };
    const unsigned thousandths =
        whole * 1000 + decimal(1) * 100 + decimal(2) * 10 + decimal(3) + (decimal(4) >= 5 ? 1 : 0);
    // Right-aligned in eight columns: the decimals, the point, the whole
    // part's digits, the sign.
    char text_out[pdb_coordinate_width];
    std::size_t at = pdb_coordinate_width;
    unsigned rest = thousandths;
    for (int place = 0; place < 3; ++place, rest /= 10)
        text_out[--at] = static_cast<char>('0' + rest % 10);
    text_out[--at] = '.';
    do {
        if (at == first)
            return false;
        text_out[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (first == 1) {
        if (at == 0)
            return false;
        text_out[--at] = '-';
    }
    while (at > 0)
        text_out[--at] = ' ';
    std::memcpy(column, text_out, pdb_coordinate_width);
    return true;
}

}  // namespace xyzlabel

#endif
