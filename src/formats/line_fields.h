#ifndef XYZLABEL_LINE_FIELDS_H
#define XYZLABEL_LINE_FIELDS_H

// Small readers of one line's text that the files of labels read by columns
// or by tokens share (.gro, .psf, .mol2): neutral, so that no format
// includes another's. Every text they give is a view into the line, an
// empty one too, so that a field can be copied as the line's bytes are.

#include "simd_masks.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace xyzlabel::line_fields {

// `line` without its line feed.
inline std::string_view without_line_feed(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

// `text` without the white space around it.
inline std::string_view trimmed(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && simd::is_white_space(text[first]))
        ++first;
    std::size_t last = text.size();
    while (last > first && simd::is_white_space(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Columns first + 1 to first + count of `line` (fewer where it ends before
// them), without the white space around them.
inline std::string_view column_field(std::string_view line, std::size_t first, std::size_t count)
{
    return trimmed(line.substr(std::min(first, line.size()), count));
}

// The tokens of a line, the runs of bytes between white space, one at a
// time.
class tokens {
public:
    explicit tokens(std::string_view line) : rest_(line) {}

    // The next token; an empty view at the line's end once there is none.
    std::string_view next()
    {
        std::size_t at = 0;
        while (at < rest_.size() && simd::is_white_space(rest_[at]))
            ++at;
        std::size_t end = at;
        while (end < rest_.size() && !simd::is_white_space(rest_[end]))
            ++end;
        const std::string_view token = rest_.substr(at, end - at);
        rest_.remove_prefix(end);
        return token;
    }

private:
    std::string_view rest_;
};

// Whether `text` is a whole number: an optional minus, then digits.
inline bool is_integer(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!simd::is_digit(c))
            return false;
    }
    return true;
}

// The value of `text` when it is digits alone and fits.
inline bool read_count(std::string_view text, std::uint64_t& count)
{
    if (text.empty() || !simd::is_digit(text.front()))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size();
}

// The value of `text` when it is a decimal number as a whole (an optional
// minus, digits with or without a full stop, an optional exponent).
inline bool read_number(std::string_view text, double& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace xyzlabel::line_fields

#endif
