#include "output/pdb_coordinate.h"

#include "support/padded_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace xyzlabel {
namespace {

struct coordinate_case {
    std::string_view token;
    coordinate_format expected;
    std::string_view column;  // when written
};

std::ostream& operator<<(std::ostream& os, const coordinate_case& c) { return os << c.token; }

class coordinate_table : public ::testing::TestWithParam<coordinate_case> {};

TEST_P(coordinate_table, rounds_from_the_digits_as_written)
{
    const coordinate_case& c = GetParam();
    char column[pdb_coordinate_width];
    ASSERT_EQ(format_pdb_coordinate(c.token, column), c.expected);
    // The mmCIF format's own test of a number gives the same verdict.
    EXPECT_EQ(is_decimal_number(c.token), c.expected != coordinate_format::not_number);
    if (c.expected == coordinate_format::written) {
        EXPECT_EQ(std::string_view(column, sizeof column), c.column);
    }
}

constexpr auto written = coordinate_format::written;
constexpr auto not_number = coordinate_format::not_number;
constexpr auto too_wide = coordinate_format::too_wide;

INSTANTIATE_TEST_SUITE_P(
    forms, coordinate_table,
    ::testing::Values(
        // The forms writers use.
        coordinate_case{"1.000", written, "   1.000"}, coordinate_case{"-1.5", written, "  -1.500"},
        coordinate_case{"1.50000", written, "   1.500"}, coordinate_case{"-12.34567890", written, " -12.346"},
        coordinate_case{"+3", written, "   3.000"}, coordinate_case{"5.", written, "   5.000"},
        coordinate_case{".5", written, "   0.500"}, coordinate_case{"0", written, "   0.000"},
        coordinate_case{"007.25", written, "   7.250"},
        coordinate_case{"1.5e-03", written, "   0.002"}, coordinate_case{"1.5E+01", written, "  15.000"},
        coordinate_case{"-2.5e2", written, "-250.000"}, coordinate_case{"12345e-4", written, "   1.235"},
        coordinate_case{"1e-400", written, "   0.000"}, coordinate_case{"0.0e999999999999", written, "   0.000"},
        // Ties go away from zero, from the decimal digits (a double holds
        // 1.2345 as 1.23449999...).
        coordinate_case{"1.2345", written, "   1.235"}, coordinate_case{"-1.2345", written, "  -1.235"},
        coordinate_case{"2.0005", written, "   2.001"}, coordinate_case{"1.23449999999999999999", written, "   1.234"},
        coordinate_case{"0.0005", written, "   0.001"}, coordinate_case{"0.00049", written, "   0.000"},
        coordinate_case{"9.9995", written, "  10.000"},
        // Negative values near zero keep their sign, as printf's %8.3f does.
        coordinate_case{"-0.0004", written, "  -0.000"}, coordinate_case{"-0.0005", written, "  -0.001"},
        coordinate_case{"-0.000", written, "  -0.000"},
        // The widest values that fit, and the first that do not.
        coordinate_case{"9999.999", written, "9999.999"}, coordinate_case{"9999.9994", written, "9999.999"},
        coordinate_case{"9999.9995", too_wide, ""}, coordinate_case{"10000", too_wide, ""},
        coordinate_case{"-999.999", written, "-999.999"}, coordinate_case{"-999.9995", too_wide, ""},
        coordinate_case{"-1000", too_wide, ""}, coordinate_case{"1e400", too_wide, ""},
        coordinate_case{"123456789012345678901234567890", too_wide, ""},
        // Not numbers.
        coordinate_case{"", not_number, ""}, coordinate_case{"-", not_number, ""},
        coordinate_case{".", not_number, ""}, coordinate_case{"1.2.3", not_number, ""},
        coordinate_case{"1e", not_number, ""}, coordinate_case{"1e+", not_number, ""},
        coordinate_case{"e5", not_number, ""}, coordinate_case{"nan", not_number, ""},
        coordinate_case{"inf", not_number, ""}, coordinate_case{"1,5", not_number, ""},
        coordinate_case{"0x10", not_number, ""}, coordinate_case{"1.0d0", not_number, ""},
        coordinate_case{"-.e1", not_number, ""}, coordinate_case{"+-1", not_number, ""},
        coordinate_case{"1.5e-", not_number, ""}, coordinate_case{"1.5 ", not_number, ""}));

// Tokens of a million digits and exponents of any length: the decimal
// point lands where the digits and the exponent put it, however far, so the
// column is exact or the number refused.
TEST(pdb_coordinate, places_the_point_exactly_whatever_the_length_and_exponent)
{
    const std::string million_zeros(1'000'000, '0');
    const std::string ten_million_zeros(10'000'000, '0');
    const std::string nines(30, '9');
    struct long_case {
        const char* what;
        std::string token;
        coordinate_format expected;
        std::string_view column;
    };
    const long_case cases[] = {
        {"a million trailing zeros and an eight-digit exponent", "1" + million_zeros + "e-10000000", written,
         "   0.000"},
        {"a million trailing zeros and an exponent that brings them back", "1" + million_zeros + "e-999998", written,
         " 100.000"},
        {"ten million zeros after the point and an eight-digit exponent", "0." + ten_million_zeros + "1e10000001",
         written, "   1.000"},
        {"a million zeros after the point and a seven-digit exponent", "-0." + million_zeros + "5e1000003", written,
         "-500.000"},
        {"a million zeros after the point, a tie rounded up", "0." + million_zeros + "45e+999998", written, "   0.005"},
        {"a million zeros after the point, no exponent", "0." + million_zeros + "9", written, "   0.000"},
        {"a million digits before the point", "1" + million_zeros + ".5", too_wide, ""},
        {"a million zeros before the digits", million_zeros + "12.5", written, "  12.500"},
        {"a thirty-digit exponent", "1e" + nines, too_wide, ""},
        {"a thirty-digit negative exponent", "-1e-" + nines, written, "  -0.000"},
        {"zero with a thirty-digit exponent", "0.000e" + nines, written, "   0.000"},
        {"an exponent after a million zeros of its own", "2.5e" + million_zeros + "2", written, " 250.000"},
        {"a million digits of fraction, rounded from the fourth", "1.2345" + million_zeros + "1", written,
         "   1.235"},
    };
    for (const long_case& c : cases) {
        char column[pdb_coordinate_width];
        ASSERT_EQ(format_pdb_coordinate(c.token, column), c.expected) << c.what;
        if (c.expected == coordinate_format::written) {
            EXPECT_EQ(std::string_view(column, sizeof column), c.column) << c.what;
        }
    }
}

// Where a double holds the number exactly and no tie is near, the column is
// what printf's %8.3f makes of it.
TEST(pdb_coordinate, agrees_with_printf_away_from_ties)
{
    for (int thousandths = -999999; thousandths <= 9999999; thousandths += 997) {
        for (const int extra : {0, 1, 4, 6, 9}) {
            // The number with a fourth decimal that is not a tie.
            const long long value = static_cast<long long>(thousandths) * 10 + (thousandths < 0 ? -extra : extra);
            const bool negative = value < 0;
            const unsigned long long magnitude = static_cast<unsigned long long>(negative ? -value : value);
            const std::string token = std::string(negative ? "-" : "") + std::to_string(magnitude / 10000) + "." +
                                      std::to_string(10000 + magnitude % 10000).substr(1);
            char column[pdb_coordinate_width];
            const coordinate_format result = format_pdb_coordinate(token, column);
            char expected[32];
            std::snprintf(expected, sizeof expected, "%8.3f", static_cast<double>(value) / 10000);
            if (std::string_view(expected).size() > pdb_coordinate_width) {
                EXPECT_EQ(result, coordinate_format::too_wide) << token;
                continue;
            }
            ASSERT_EQ(result, coordinate_format::written) << token;
            ASSERT_EQ(std::string_view(column, sizeof column), expected) << token;
        }
    }
}

// The common spelling, taken on the fast path, as the general rule writes it;
// other spellings, and columns that do not fit, left to the general rule.
TEST(format_common_coordinate, takes_the_common_spelling_as_the_general_rule_writes_it)
{
    struct common_case {
        std::string_view token;
        std::string_view column;  // empty: left to the general rule
    };
    const common_case cases[] = {
        {"11.104", "  11.104"}, {"-0.384", "  -0.384"}, {"0.5", "   0.500"},
        {"1.2345", "   1.235"}, {"-1.2345", "  -1.235"},  // ties away from zero
        {"1.23449999999", "   1.234"}, {"9.9995", "  10.000"},
        {"-0.0004", "  -0.000"}, {"-0.0005", "  -0.001"},  // the sign of a negative zero kept
        {"9999.9994", "9999.999"}, {"-999.9994", "-999.999"}, {"007.25", "   7.250"},
        {"1.23456789012345", "   1.235"},  // sixteen bytes
        {"9999.9995", ""}, {"-999.9995", ""}, {"10000.0", ""},  // too wide, or five digits
        {"1.234567890123456", ""},  // seventeen bytes
        {".5", ""}, {"5.", ""}, {"+1.5", ""}, {"1.5e3", ""}, {"1", ""}, {"-.5", ""}, {"1.2.3", ""},
        {"--1.5", ""}, {"1,5", ""}, {"", ""}, {"-", ""}, {"-1.", ""},
    };
    for (const common_case& c : cases) {
        const testing::padded_line token(std::string(c.token));
        char column[pdb_coordinate_width] = {};
        const bool taken = format_common_coordinate(token.view, column);
        EXPECT_EQ(taken, !c.column.empty()) << c.token;
        if (taken) {
            EXPECT_EQ(std::string_view(column, sizeof column), c.column) << c.token;
        }
    }
}

// Random tokens around the common spelling: whatever the fast path takes,
// it writes as the general rule does, and every token of the common
// spelling whose column fits is taken.
TEST(format_common_coordinate, agrees_with_the_general_rule_on_random_tokens)
{
    std::mt19937 random(20261215);
    const auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += static_cast<char>('0' + (pick(4) == 0 ? (pick(2) ? 9 : 5) : pick(10)));
        return text;
    };
    int taken = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string token;
        const int sign = pick(6);
        token += sign == 0 ? "-" : sign == 1 ? "+" : "";
        const int whole = pick(7);
        token += digits(whole);
        const bool point = pick(8) != 0;
        const int decimals = pick(14);
        if (point)
            token += "." + digits(decimals);
        if (pick(20) == 0)
            token += "e" + std::to_string(pick(7) - 3);
        const bool common = (sign != 1) && whole >= 1 && whole <= 4 && point && decimals >= 1 &&
                            token.size() <= 16 && token.find('e') == std::string::npos;
        const testing::padded_line padded(token);
        char fast[pdb_coordinate_width], general[pdb_coordinate_width];
        const coordinate_format reference = format_pdb_coordinate(token, general);
        ASSERT_EQ(is_decimal_number(token), reference != coordinate_format::not_number) << token;
        if (format_common_coordinate(padded.view, fast)) {
            ++taken;
            ASSERT_TRUE(common) << token;
            ASSERT_EQ(reference, coordinate_format::written) << token;
            ASSERT_EQ(std::string_view(fast, sizeof fast), std::string_view(general, sizeof general)) << token;
        } else {
            ASSERT_FALSE(common && reference == coordinate_format::written) << token;
        }
    }
    EXPECT_GT(taken, 10000);
}

}  // namespace
}  // namespace xyzlabel
