/*
 * Reads count lines and splits atom lines one byte at a time, the path that split_xyz_atom_line
 * takes for short lines or long first tokens. count_line_value trims one line feed and the blanks
 * or tabs around the text, then takes digits alone; the splitter finds the first token and where
 * the element field ends.
 */
#include "formats/xyz/xyz_line_reader.h"

#include "simd_masks.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace xyzlabel {

using simd::is_digit;
using simd::is_white_space;

std::optional<std::uint64_t> count_line_value(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    const auto blank_or_tab = [](char c) { return c == ' ' || c == '\t'; };
    while (!line.empty() && blank_or_tab(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank_or_tab(line.back()))
        line.remove_suffix(1);
    if (line.empty())
        return std::nullopt;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : line) {
        if (!is_digit(c))
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Saturates instead of wrapping: for 18446744073709551616 the value is 1844674407370955161
        // before the last digit 6, above (largest - 6) / 10 = 1844674407370955160, so the result
        // is largest, and it stays largest for any further digit.
        value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
    }
    return value;
}

xyz_atom_line detail::split_xyz_atom_line_bytewise(std::string_view line)
{
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const auto skip_white_space = [](const char* p, const char* limit) {
        while (p != limit && is_white_space(*p))
            ++p;
        return p;
    };
    const char* const token_start = skip_white_space(begin, end);
    const char* token_end = token_start;
    while (token_end != end && !is_white_space(*token_end))
        ++token_end;
    const auto token_offset = static_cast<std::size_t>(token_start - begin);
    const auto token_length = static_cast<std::size_t>(token_end - token_start);
    const char* const limit = begin + std::min(line.size(), xyz_element_columns);
    // Only a second token that starts before column 11 shortens the field: "H 0 0 0" gives field 2
    // and coordinates "0 0 0"; otherwise the field is 10.
    const char* const second_token = token_end < limit ? skip_white_space(token_end, limit) : limit;
    const std::size_t element_field =
        second_token != limit ? static_cast<std::size_t>(second_token - begin) : xyz_element_columns;
    return {line.substr(token_offset, token_length),
            line.size() > element_field ? line.substr(element_field) : std::string_view(), element_field};
}

}  // namespace xyzlabel
