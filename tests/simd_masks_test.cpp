#include "simd_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace xyzlabel {
namespace {

using namespace std::string_literals;

// Each mask against its bytewise definition, on 64 random bytes of the
// classes that matter (blanks, the white-space range and the bytes around
// it, digits and their neighbours, NUL, line feeds, Ctrl-Z, signed bytes),
// over 16, 32 and 64 bytes alike.
template <std::size_t Width>
void compare_masks(const char* bytes)
{
    using simd::detail::equals_bytewise;
    const std::string at = ::testing::PrintToString(std::string(bytes, Width));
    ASSERT_EQ(simd::equals<Width>(bytes, ' '), equals_bytewise(bytes, Width, ' ')) << at;
    ASSERT_EQ(simd::equals<Width>(bytes, '\x80'), equals_bytewise(bytes, Width, '\x80')) << at;
    ASSERT_EQ(simd::nul<Width>(bytes), equals_bytewise(bytes, Width, '\0')) << at;
    ASSERT_EQ(simd::matches<Width>(bytes, 0x1a, 0x10), simd::detail::matches_bytewise(bytes, Width, 0x1a, 0x10))
        << at;
    ASSERT_EQ(simd::digits<Width>(bytes), simd::detail::in_range_bytewise(bytes, Width, '0', '9')) << at;
    ASSERT_EQ(simd::in_range<Width>(bytes, '\x7e', '\x81'),
              simd::detail::in_range_bytewise(bytes, Width, '\x7e', '\x81'))
        << at;
    ASSERT_EQ(simd::white_space<Width>(bytes), simd::detail::white_space_bytewise(bytes, Width)) << at;
}

TEST(simd_masks, every_mask_gives_what_its_bytewise_definition_gives)
{
    const std::string alphabet = " \t\n\v\f\r\x08\x0e\x1a\x1b/09:\x7e\x7f\x80\x81\xff-.a"s;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size());
    for (int i = 0; i < 20000; ++i) {
        char bytes[64];
        for (char& b : bytes) {
            const std::size_t k = pick(random);
            b = k == alphabet.size() ? '\0' : alphabet[k];
        }
        compare_masks<16>(bytes);
        compare_masks<32>(bytes);
        compare_masks<64>(bytes);
    }
}

// The lanes of two blocks, joined as the fixed-column check joins them,
// against the same joins of the bytewise masks.
void compare_lanes(const char* bytes)
{
    using namespace simd;
    using simd::detail::equals_bytewise;
    const std::string at = ::testing::PrintToString(std::string(bytes, 32));
    const block16 first = load16(bytes), second = load16(bytes + 16);
    const std::uint32_t blank = static_cast<std::uint32_t>(equals_bytewise(bytes, 16, ' '));
    const std::uint32_t digits = static_cast<std::uint32_t>(detail::in_range_bytewise(bytes, 16, '0', '9'));
    const std::uint32_t other_nul = static_cast<std::uint32_t>(equals_bytewise(bytes + 16, 16, '\0'));
    ASSERT_EQ(mask_of(lanes_equal(first, ' ')), blank) << at;
    ASSERT_EQ(mask_of(lanes_equal(second, '\x80')), equals_bytewise(bytes + 16, 16, '\x80')) << at;
    ASSERT_EQ(mask_of(lanes_matching(first, 0x1a, 0x10)), detail::matches_bytewise(bytes, 16, 0x1a, 0x10)) << at;
    ASSERT_EQ(mask_of(lanes_in_range(first, '0', '9')), digits) << at;
    ASSERT_EQ(mask_of(lanes_in_range(second, '\x7e', '\x81')), detail::in_range_bytewise(bytes + 16, 16, '\x7e', '\x81'))
        << at;
    ASSERT_EQ(mask_of(lanes_white_space(first)), detail::white_space_bytewise(bytes, 16)) << at;
    // Ranges of one byte, of ten, of all bytes but NUL, across the sign,
    // and one whose last byte comes before its first (it wraps round to
    // every byte), lane by lane.
    static constexpr char firsts[16] = {'.', '0', '\x01', '\x7e', ' ', '-', '0', '9', '.', '0', '\x01', '\x7e', ' ', '-', '0', '9'};
    static constexpr char lasts[16] = {'.', '9', '\xff', '\x81', '9', '-', '/', '9', '.', '9', '\xff', '\x81', '9', '-', '/', '9'};
    ASSERT_EQ(mask_of(lanes_in_ranges(second, load16(firsts), load16(lasts))),
              detail::in_ranges_bytewise(bytes + 16, 16, firsts, lasts))
        << at;
    ASSERT_EQ(mask_of(lanes_equal(first, ' ') & lanes_in_range(first, '0', '9')), 0u) << at;
    ASSERT_EQ(mask_of(lanes_equal(first, ' ') | lanes_equal(second, '\0')), blank | other_nul) << at;
    ASSERT_EQ(mask_of(and_not(lanes_in_range(first, ' ', '9'), lanes_equal(first, ' '))),
              detail::in_range_bytewise(bytes, 16, ' ', '9') & ~blank)
        << at;
    ASSERT_EQ(mask_of(shifted_up(lanes_equal(first, ' '))), blank << 1 & 0xffff) << at;
    ASSERT_EQ(mask_of(lanes_of(0x10707) | lanes_equal(first, ' ')), (0x0707 | blank)) << at;
    ASSERT_EQ(mask_of(lanes_of(0x8001) & lanes_in_range(first, '0', '9')), 0x8001 & digits) << at;
}

TEST(simd_masks, joined_lanes_give_what_the_bytewise_masks_give)
{
    // Blanks, digits, minus, full stop and NUL mostly, so that the joins
    // meet runs of each.
    const std::string alphabet = "  00123456789-.\x1a\x0a\x80\xff\t"s;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size());
    for (int i = 0; i < 20000; ++i) {
        char bytes[32];
        for (char& b : bytes) {
            const std::size_t k = pick(random);
            b = k == alphabet.size() ? '\0' : alphabet[k];
        }
        compare_lanes(bytes);
    }
}

TEST(simd_masks, bit_i_is_byte_i)
{
    char bytes[64];
    for (std::size_t i = 0; i < 64; ++i) {
        std::fill(std::begin(bytes), std::end(bytes), 'x');
        bytes[i] = ' ';
        EXPECT_EQ(simd::white_space<64>(bytes), std::uint64_t{1} << i);
        if (i < 32) {
            EXPECT_EQ(simd::white_space<32>(bytes), std::uint32_t{1} << i);
        }
        if (i < 16) {
            EXPECT_EQ(simd::white_space<16>(bytes), std::uint32_t{1} << i);
        }
    }
}

// The count by halves of the word gives the library's count on the words
// where it could go wrong: none, all, single bits, runs, and random words.
TEST(bit_count, counts_the_set_bits_of_any_word)
{
    std::vector<std::uint64_t> words = {0, ~std::uint64_t{0}, 0x8000000000000000, 1, 0x5555555555555555,
                                        0xaaaaaaaaaaaaaaaa, 0x00ff00ff00ff00ff};
    for (int i = 0; i < 64; ++i)
        words.push_back(std::uint64_t{1} << i | (std::uint64_t{1} << (63 - i)));
    std::mt19937_64 random(64);
    for (int i = 0; i < 10000; ++i)
        words.push_back(random() & random());
    for (const std::uint64_t word : words)
        ASSERT_EQ(simd::bit_count(word), std::popcount(word)) << std::hex << word;
}

}  // namespace
}  // namespace xyzlabel
