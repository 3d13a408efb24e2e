#include "output/pdb_coordinate.h"

#include <cstdint>
#include <cstring>

namespace xyzlabel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as its significant digits and the place of its decimal
// point: the value is 0.d1d2d3... times ten to the power `point`.
struct decimal_digits {
    bool negative = false;
    std::string_view digits;  // without leading zeros; empty for zero
    std::string_view more;    // the digits after a full stop that splits them
    std::int64_t point = 0;
};

// The decimal point's position is the count of the whole part's digits
// (less the zeros that open the fraction, where the whole part is zero)
// plus the exponent. A token is shorter than longest_token, and an
// exponent's magnitude stops growing once it reaches exponent_limit: a
// position that far from the digits puts every digit past the eight
// columns or below the third decimal, and the sum cannot overflow.
constexpr std::uint64_t longest_token = std::uint64_t{1} << 58;
constexpr std::int64_t exponent_limit = std::int64_t{1} << 59;
static_assert(exponent_limit - static_cast<std::int64_t>(longest_token) > 8);
static_assert(exponent_limit <= (INT64_MAX - 9) / 10 - static_cast<std::int64_t>(longest_token));

bool parse_decimal(std::string_view token, decimal_digits& number)
{
    std::size_t at = 0;
    if (at < token.size() && (token[at] == '+' || token[at] == '-'))
        number.negative = token[at++] == '-';
    const std::size_t whole_start = at;
    while (at < token.size() && is_digit(token[at]))
        ++at;
    std::string_view whole = token.substr(whole_start, at - whole_start);
    std::string_view fraction;
    if (at < token.size() && token[at] == '.') {
        const std::size_t fraction_start = ++at;
        while (at < token.size() && is_digit(token[at]))
            ++at;
        fraction = token.substr(fraction_start, at - fraction_start);
    }
    if (whole.empty() && fraction.empty())
        return false;
    std::int64_t exponent = 0;
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        bool negative_exponent = false;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            negative_exponent = token[at++] == '-';
        if (at == token.size() || !is_digit(token[at]))
            return false;
        for (; at < token.size() && is_digit(token[at]); ++at) {
            if (exponent < exponent_limit)
                exponent = exponent * 10 + (token[at] - '0');
        }
        if (negative_exponent)
            exponent = -exponent;
    }
    if (at != token.size())
        return false;
    // Leading zeros move the point, in the whole part and, where the whole
    // part is all zeros, in the fraction.
    while (!whole.empty() && whole.front() == '0')
        whole.remove_prefix(1);
    std::int64_t point = static_cast<std::int64_t>(whole.size()) + exponent;
    if (whole.empty()) {
        while (!fraction.empty() && fraction.front() == '0') {
            fraction.remove_prefix(1);
            --point;
        }
    }
    number.digits = whole;
    number.more = fraction;
    number.point = point;
    return true;
}

}  // namespace

coordinate_format format_pdb_coordinate(std::string_view token, char (&column)[pdb_coordinate_width])
{
    // No memory holds a token this long; refused all the same, so that the
    // position of its point is known not to overflow.
    if (static_cast<std::uint64_t>(token.size()) >= longest_token)
        return coordinate_format::too_wide;
    decimal_digits number;
    if (!parse_decimal(token, number))
        return coordinate_format::not_number;
    const std::size_t count = number.digits.size() + number.more.size();
    const auto digit = [&number](std::size_t i) {
        return i < number.digits.size() ? number.digits[i] : number.more[i - number.digits.size()];
    };
    // The value in thousandths is its digits up to three places past the
    // point; the next digit rounds it, a 5 up whatever follows (away from
    // zero, ties included).
    const std::int64_t kept = number.point + 3;
    // Past seven digits a number is at least 10000.000: too wide either way.
    if (count > 0 && kept > 7)
        return coordinate_format::too_wide;
    std::uint64_t thousandths = 0;
    for (std::int64_t i = 0; count > 0 && i < kept; ++i) {
        const auto at = static_cast<std::size_t>(i);
        thousandths = thousandths * 10 + (at < count ? static_cast<std::uint64_t>(digit(at) - '0') : 0);
    }
    if (kept >= 0 && static_cast<std::size_t>(kept) < count && digit(static_cast<std::size_t>(kept)) >= '5')
        ++thousandths;

    char text[16];
    std::size_t size = 0;
    if (number.negative)
        text[size++] = '-';
    const std::uint64_t whole = thousandths / 1000;
    char whole_digits[8];
    std::size_t whole_size = 0;
    for (std::uint64_t rest = whole; whole_size == 0 || rest > 0; rest /= 10)
        whole_digits[whole_size++] = static_cast<char>('0' + rest % 10);
    if (size + whole_size + 4 > pdb_coordinate_width)
        return coordinate_format::too_wide;
    while (whole_size > 0)
        text[size++] = whole_digits[--whole_size];
    text[size++] = '.';
    const std::uint64_t fraction = thousandths % 1000;
    text[size++] = static_cast<char>('0' + fraction / 100);
    text[size++] = static_cast<char>('0' + fraction / 10 % 10);
    text[size++] = static_cast<char>('0' + fraction % 10);
    // Whole columns of fixed size: both copies are inlined, not calls.
    std::memset(column, ' ', pdb_coordinate_width);
    std::memcpy(column + (pdb_coordinate_width - size), text, size);
    return coordinate_format::written;
}

bool detail::format_common_coordinate_by_value(std::string_view token, std::size_t point,
                                               char (&column)[pdb_coordinate_width])
{
    const std::size_t first = token.front() == '-';
    unsigned whole = 0;
    for (std::size_t at = first; at < point; ++at)
        whole = whole * 10 + static_cast<unsigned>(token[at] - '0');
    const auto decimal = [&](std::size_t place) {
        const std::size_t at = point + place;
        return at < token.size() ? static_cast<unsigned>(token[at] - '0') : 0u;
    };
    const unsigned thousandths =
        whole * 1000 + decimal(1) * 100 + decimal(2) * 10 + decimal(3) + (decimal(4) >= 5 ? 1 : 0);
    // Right-aligned in eight columns: the decimals, the point, the whole
    // part's digits, the sign.
    char text[pdb_coordinate_width];
    std::size_t at = pdb_coordinate_width;
    unsigned rest = thousandths;
    for (int place = 0; place < 3; ++place, rest /= 10)
        text[--at] = static_cast<char>('0' + rest % 10);
    text[--at] = '.';
    do {
        if (at == first)
            return false;
        text[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (first == 1)
        text[--at] = '-';
    while (at > 0)
        text[--at] = ' ';
    std::memcpy(column, text, pdb_coordinate_width);
    return true;
}

}  // namespace xyzlabel
