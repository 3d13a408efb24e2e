#include "formats/xyz/xyz_line_reader.h"
#include "io/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace xyzlabel {
namespace {

using namespace std::string_literals;

TEST(count_line_value, reads_a_whole_number_alone_on_its_line)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {"3\n", 3},
        {"3", 3},
        {" \t 12 \t\n", 12},
        {"0\n", 0},
        {"007\n", 7},
        {"18446744073709551615\n", largest},
        {"18446744073709551616\n", largest},  // too large: it never ends a frame
        {"99999999999999999999999999\n", largest},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {" \t\n", std::nullopt},
        {"3 4\n", std::nullopt},
        {"+3\n", std::nullopt},
        {"-3\n", std::nullopt},
        {"3.0\n", std::nullopt},
        {"3 atoms\n", std::nullopt},
        {"3\r", std::nullopt},  // a lone carriage return is not white space here
        {"3\v\n", std::nullopt},
        {"3\0\n"s, std::nullopt},
        {"\xef\xbb\xbf" "3\n", std::nullopt},  // the byte order mark is the merge's to remove
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(count_line_value(line), expected) << ::testing::PrintToString(line);
    EXPECT_EQ(count_line_value(without_byte_order_mark("\xef\xbb\xbf" "3\n")), 3u);
}

TEST(split_xyz_atom_line, gives_the_first_token_of_every_layout)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C             12.560\n", "C"},
        {"  Cl\t-1.5\t2.0\n", "Cl"},
        {"C\0 -11.0 2.0\n"s, "C\0"s},
        {"\n", ""},
        {"                     \n", ""},
        {"H 0 0 0\n", "H"},
        // A first token past the 16 bytes read at once, and one running over them.
        {"                 Ca 1.0 2.0 3.0\n", "Ca"},
        {"CarbonAtomNumberSeventeen 1.0 2.0\n", "CarbonAtomNumberSeventeen"},
    };
    for (const auto& [line, token] : cases)
        EXPECT_EQ(split_xyz_atom_line(line).element_token, token) << ::testing::PrintToString(line);
}

// The split reads the white-space mask of a line's first 16 bytes where its
// first token ends within them: random lines around that size, with every
// kind of white space and a first token starting and ending on either side
// of byte 16, split as the bytewise rule splits them.
TEST(split_xyz_atom_line, the_mask_gives_what_the_bytewise_rule_gives)
{
    std::mt19937 random(20261215);
    const std::string alphabet = "    \t\v\f\rCHNO-.0123456789\0"s;
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 200000; ++i) {
        std::string line;
        for (std::size_t n = length(random); line.size() < n;)
            line += alphabet[pick(random)];
        if (random() % 4 != 0)
            line += '\n';
        const xyz_atom_line fast = split_xyz_atom_line(line);
        const xyz_atom_line bytewise = detail::split_xyz_atom_line_bytewise(line);
        ASSERT_EQ(fast.element_token, bytewise.element_token) << ::testing::PrintToString(line);
        ASSERT_EQ(fast.coordinates, bytewise.coordinates) << ::testing::PrintToString(line);
        ASSERT_EQ(fast.element_field, bytewise.element_field) << ::testing::PrintToString(line);
        ASSERT_EQ(fast.coordinates.data() + fast.coordinates.size(),
                  bytewise.coordinates.data() + bytewise.coordinates.size());
    }
}

}  // namespace
}  // namespace xyzlabel
