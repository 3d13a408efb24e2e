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

// Whether `token` is a decimal number in the forms format_pdb_coordinate
// reads, whatever its size: what the mmCIF format writes as it stands. A
// scan of its own, without the digits' bookkeeping: the mmCIF format asks
// it of every coordinate.
inline bool is_decimal_number(std::string_view token)
{
    const char* p = token.data();
    const char* const end = p + token.size();
    const auto digits = [&p, end] {
        const char* const start = p;
        while (p != end && simd::is_digit(*p))
            ++p;
        return p != start;
    };
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    bool mantissa = digits();
    if (p != end && *p == '.') {
        ++p;
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (!digits())
            return false;
    }
    return p == end;
}

namespace detail {
// The common spelling's column from its digits, by their value: for the
// tokens whose column is not a copy of their first bytes.
bool format_common_coordinate_by_value(std::string_view token, std::size_t point,
                                       char (&column)[pdb_coordinate_width]);
}  // namespace detail

namespace detail {

// The common spelling's column from its digits, by their value: for the
// tokens whose column is not a copy of their first bytes.
bool format_common_coordinate_by_value(std::string_view token, std::size_t point,
                                       char (&column)[pdb_coordinate_width]);

// format_common_coordinate given the bits of the token's digits and full
// stops (bit i for byte i, any bits past the token), for a reader that has
// them for a whole line already; `text` must be readable 8 bytes past its
// start.
[[gnu::always_inline]] inline bool format_common_coordinate(const char* text, std::size_t size, std::uint64_t digits,
                                                            std::uint64_t points,
                                                            char (&column)[pdb_coordinate_width])
{
    // At most four digits, the point and a decimal fit the column; the rest
    // of a longer token are decimals that need not be looked at, past the
    // fourth.
    constexpr std::size_t longest = 16;
    if (size > longest || size < 3)
        return false;
    const std::uint64_t within = (std::uint64_t{1} << size) - 1;
    const std::uint64_t first = text[0] == '-';
    // The bytes after the sign: digits all but one, the full stop, which
    // comes after one to four digits and before at least one.
    const std::uint64_t body = within & ~first;
    const std::uint64_t point_bit = points & body & (0 - (points & body));
    const auto point = static_cast<std::size_t>(std::countr_zero(point_bit | std::uint64_t{1} << longest));
    if ((digits & body) != (body ^ point_bit) || point - first - 1 > 3 || point + 1 >= size)
        return false;
    // The column is the token's first bytes, its sign, whole digits, point
    // and three decimals (zeros where it has fewer), right-aligned: eight
    // bytes moved as one word. A fourth decimal of 5 or more adds one to
    // the third, unless that carries; a whole part with leading zeros is
    // not copied either: both are written by value.
    const std::size_t length = point + 4;
    const char fourth = point + 4 < size ? text[point + 4] : '0';
    if constexpr (std::endian::native != std::endian::little)
        return format_common_coordinate_by_value({text, size}, point, column);
    if (length > pdb_coordinate_width || (point - first > 1 && text[first] == '0') ||
        (fourth >= '5' && point + 3 < size && text[point + 3] == '9'))
        return format_common_coordinate_by_value({text, size}, point, column);
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    // Bytes as they stand in memory, the first lowest: the token's own
    // bytes kept, zeros past its end, then the word moved to the column's
    // right end, blanks before it.
    const auto low_bytes = [](std::size_t count) {
        return count >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * count) - 1;
    };
    constexpr std::uint64_t zeros = 0x3030303030303030, blanks = 0x2020202020202020;
    if (size < length)
        word = (word & low_bytes(size)) | (zeros & ~low_bytes(size));
    const std::size_t shift = 8 * (pdb_coordinate_width - length);
    word = word << shift | (blanks & ((std::uint64_t{1} << shift) - 1));
    if (fourth >= '5')
        word += std::uint64_t{1} << 56;
    std::memcpy(column, &word, sizeof word);
    return true;
}

}  // namespace detail

// The same for the common spelling alone, as XYZ writers print numbers: an
// optional minus, one to four digits, a full stop and one or more digits
// ("-12.345678", "0.5"), of at most 16 bytes, whose column fits. Returns
// false, writing nothing, for any other token, which format_pdb_coordinate
// takes. The 16 bytes from the token's start must be readable. Three
// decimals are kept, and the fourth rounds them, a 5 up whatever follows:
// the rule of format_pdb_coordinate, which the tests hold this to.
inline bool format_common_coordinate(std::string_view token, char (&column)[pdb_coordinate_width])
{
    if (token.size() > 16)
        return false;
    return detail::format_common_coordinate(token.data(), token.size(), simd::digits<16>(token.data()),
                                            simd::equals<16>(token.data(), '.'), column);
}

}  // namespace xyzlabel

#endif
