#ifndef XYZLABEL_SIMD_MASKS_H
#define XYZLABEL_SIMD_MASKS_H

// The byte classes the readers and writers look for, as bit masks over 16,
// 32 or 64 bytes at a time: bit i is set when byte i is of the class. The
// masks are made from lanes of 16 bytes (below), which a test that asks each
// column its own question joins before making one mask. Where the processor
// has SSE2 the lanes are vector compares; elsewhere the bytewise definitions
// in `detail`, which the tests also hold the vector lanes to. This is the
// only file that uses intrinsics.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define XYZLABEL_SIMD_MASKS_SSE2 1
#endif

namespace xyzlabel::simd {

// Whether the masks are made by vector compares.
#ifdef XYZLABEL_SIMD_MASKS_SSE2
inline constexpr bool vector_masks = true;
#else
inline constexpr bool vector_masks = false;
#endif

// The mask of `Width` bytes: 32 bits for 16 and 32 bytes, 64 for 64.
template <std::size_t Width>
using mask = std::conditional_t<(Width > 32), std::uint64_t, std::uint32_t>;

// The C library's white space in the "C" locale: blank, tab, line feed,
// vertical tab, form feed and carriage return.
constexpr bool is_white_space(char c)
{
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// A line of white space alone, or an empty one: a blank line, which both
// readers pass over.
constexpr bool is_blank_line(std::string_view line)
{
    for (const char c : line) {
        if (!is_white_space(c))
            return false;
    }
    return true;
}

// How many bits of `bits` are set. The processors that the program is built
// for by default have no instruction for it, where std::popcount becomes a
// call into the compiler's library: this is the count by halves of the word
// instead, a dozen instructions without a branch.
constexpr int bit_count(std::uint64_t bits)
{
#if defined(__POPCNT__)
    return std::popcount(bits);
#else
    bits -= bits >> 1 & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + (bits >> 2 & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<int>(bits * 0x0101010101010101 >> 56);
#endif
}

namespace detail {

// The masks one byte at a time, over any `size` bytes up to 64.
template <typename Test>
std::uint64_t mask_bytewise(const char* bytes, std::size_t size, Test test)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < size; ++i)
        bits |= std::uint64_t{test(bytes[i])} << i;
    return bits;
}
inline std::uint64_t equals_bytewise(const char* bytes, std::size_t size, char c)
{
    return mask_bytewise(bytes, size, [c](char b) { return b == c; });
}
inline std::uint64_t matches_bytewise(const char* bytes, std::size_t size, char c, char ignored)
{
    return mask_bytewise(bytes, size, [c, ignored](char b) { return (b | ignored) == (c | ignored); });
}
inline std::uint64_t in_range_bytewise(const char* bytes, std::size_t size, char first, char last)
{
    return mask_bytewise(bytes, size, [first, last](char b) {
        return static_cast<unsigned char>(b - first) <= static_cast<unsigned char>(last - first);
    });
}
// Byte i from firsts[i] to lasts[i], compared without sign.
inline std::uint64_t in_ranges_bytewise(const char* bytes, std::size_t size, const char* firsts, const char* lasts)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const bool in = static_cast<unsigned char>(bytes[i] - firsts[i]) <=
                        static_cast<unsigned char>(lasts[i] - firsts[i]);
        bits |= std::uint64_t{in} << i;
    }
    return bits;
}
inline std::uint64_t white_space_bytewise(const char* bytes, std::size_t size)
{
    return mask_bytewise(bytes, size, is_white_space);
}

}  // namespace detail

// Sixteen bytes as lanes, one per byte, each set or clear: what a byte class
// gives before it becomes a mask. Where one byte must be of one class or
// another depending on its column, as in the fixed columns of a PDB record,
// the classes are joined lane by lane (&, |, and_not, shifted_up) and only
// the joined lanes become a mask (mask_of): one mask for the whole test
// instead of one per class. With SSE2 a block is a vector register and each
// lane a byte of all ones or zero; elsewhere a block is its address and the
// lanes are the bits of a mask, made by the bytewise definitions above.
#ifdef XYZLABEL_SIMD_MASKS_SSE2
struct block16 {
    __m128i bytes;
};
struct lanes {
    __m128i bits;
};
inline block16 load16(const char* bytes) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))}; }
// Lanes of the bytes equal to `c`.
inline lanes lanes_equal(block16 block, char c) { return {_mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(c))}; }
// Lanes of the bytes equal to `c` once the bits of `ignored` are set in both.
inline lanes lanes_matching(block16 block, char c, char ignored)
{
    return {_mm_cmpeq_epi8(_mm_or_si128(block.bytes, _mm_set1_epi8(ignored)),
                           _mm_set1_epi8(static_cast<char>(c | ignored)))};
}
// Lanes of the bytes from `first` to `last`, compared without sign: the
// bytes at or above `first` by at most the span.
inline lanes lanes_in_range(block16 block, char first, char last)
{
    const __m128i offset = _mm_sub_epi8(block.bytes, _mm_set1_epi8(first));
    return {_mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(last - first))), offset)};
}
// Lanes of the bytes each in its own range: lane i from byte i of `firsts`
// to byte i of `lasts`, as lanes_in_range; a pattern of columns, each with
// the bytes it may hold.
inline lanes lanes_in_ranges(block16 block, block16 firsts, block16 lasts)
{
    const __m128i offset = _mm_sub_epi8(block.bytes, firsts.bytes);
    return {_mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_sub_epi8(lasts.bytes, firsts.bytes)), offset)};
}
// The lanes that bit i of `bits` sets, for i below 16: a constant pattern of
// columns.
inline lanes lanes_of(std::uint32_t bits)
{
    const auto lane = [bits](int i) { return static_cast<char>(-static_cast<int>(bits >> i & 1)); };
    return {_mm_setr_epi8(lane(0), lane(1), lane(2), lane(3), lane(4), lane(5), lane(6), lane(7), lane(8),
                          lane(9), lane(10), lane(11), lane(12), lane(13), lane(14), lane(15))};
}
inline lanes operator&(lanes a, lanes b) { return {_mm_and_si128(a.bits, b.bits)}; }
inline lanes operator|(lanes a, lanes b) { return {_mm_or_si128(a.bits, b.bits)}; }
// The lanes of `a` that `b` does not set.
inline lanes and_not(lanes a, lanes b) { return {_mm_andnot_si128(b.bits, a.bits)}; }
// Each lane moved to the next byte: lane i + 1 is what lane i was, lane 0
// is clear and lane 15 drops out.
inline lanes shifted_up(lanes a) { return {_mm_slli_si128(a.bits, 1)}; }
// The 16-bit mask of the lanes, bit i for lane i.
inline std::uint32_t mask_of(lanes a) { return static_cast<std::uint32_t>(_mm_movemask_epi8(a.bits)); }
#else
struct block16 {
    const char* bytes;
};
struct lanes {
    std::uint32_t bits;
};
inline block16 load16(const char* bytes) { return {bytes}; }
inline lanes lanes_equal(block16 block, char c)
{
    return {static_cast<std::uint32_t>(detail::equals_bytewise(block.bytes, 16, c))};
}
inline lanes lanes_matching(block16 block, char c, char ignored)
{
    return {static_cast<std::uint32_t>(detail::matches_bytewise(block.bytes, 16, c, ignored))};
}
inline lanes lanes_in_range(block16 block, char first, char last)
{
    return {static_cast<std::uint32_t>(detail::in_range_bytewise(block.bytes, 16, first, last))};
}
inline lanes lanes_in_ranges(block16 block, block16 firsts, block16 lasts)
{
    return {static_cast<std::uint32_t>(detail::in_ranges_bytewise(block.bytes, 16, firsts.bytes, lasts.bytes))};
}
inline lanes lanes_of(std::uint32_t bits) { return {bits & 0xffff}; }
inline lanes operator&(lanes a, lanes b) { return {a.bits & b.bits}; }
inline lanes operator|(lanes a, lanes b) { return {a.bits | b.bits}; }
inline lanes and_not(lanes a, lanes b) { return {a.bits & ~b.bits}; }
inline lanes shifted_up(lanes a) { return {a.bits << 1 & 0xffff}; }
inline std::uint32_t mask_of(lanes a) { return a.bits; }
#endif

// Lanes of white space, as is_white_space.
inline lanes lanes_white_space(block16 block)
{
    return lanes_equal(block, ' ') | lanes_in_range(block, '\t', '\r');
}

namespace detail {
// The mask of `Width` bytes from the lanes that `lanes_of_block` gives for
// each block of 16.
template <std::size_t Width, typename Lanes>
mask<Width> mask_over(const char* bytes, Lanes lanes_of_block)
{
    static_assert(Width == 16 || Width == 32 || Width == 64);
    mask<Width> bits = 0;
    for (std::size_t i = 0; i < Width / 16; ++i)
        bits |= static_cast<mask<Width>>(mask_of(lanes_of_block(load16(bytes + 16 * i)))) << 16 * i;
    return bits;
}
}  // namespace detail

// The mask of `Width` bytes from the lanes that `lanes_of_block` gives for
// each block of 16: a byte class of a reader's own, joined lane by lane
// (the quotes of a CIF value, say) and made a mask once.
template <std::size_t Width, typename Lanes>
mask<Width> mask_of_blocks(const char* bytes, Lanes lanes_of_block)
{
    return detail::mask_over<Width>(bytes, lanes_of_block);
}

// Bytes equal to `c`.
template <std::size_t Width>
mask<Width> equals(const char* bytes, char c)
{
    return detail::mask_over<Width>(bytes, [c](block16 block) { return lanes_equal(block, c); });
}

// Bytes equal to `c` once the bits of `ignored` are set in both: one compare
// for two values that differ in those bits only.
template <std::size_t Width>
mask<Width> matches(const char* bytes, char c, char ignored)
{
    return detail::mask_over<Width>(bytes,
                                    [c, ignored](block16 block) { return lanes_matching(block, c, ignored); });
}

// Bytes from `first` to `last`, compared without sign.
template <std::size_t Width>
mask<Width> in_range(const char* bytes, char first, char last)
{
    return detail::mask_over<Width>(bytes,
                                    [first, last](block16 block) { return lanes_in_range(block, first, last); });
}

// White space, as is_white_space.
template <std::size_t Width>
mask<Width> white_space(const char* bytes)
{
    return detail::mask_over<Width>(bytes, [](block16 block) { return lanes_white_space(block); });
}

template <std::size_t Width>
mask<Width> digits(const char* bytes)
{
    return in_range<Width>(bytes, '0', '9');
}

template <std::size_t Width>
mask<Width> nul(const char* bytes)
{
    return equals<Width>(bytes, '\0');
}

}  // namespace xyzlabel::simd

#undef XYZLABEL_SIMD_MASKS_SSE2

#endif
