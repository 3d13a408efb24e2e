#ifndef XYZLABEL_SIMD_MASKS_H
#define XYZLABEL_SIMD_MASKS_H

// The byte classes the readers and writers look for, as bit masks over 16,
// 32 or 64 bytes at a time: bit i is set when byte i is of the class. Where
// the processor has SSE2 each mask is made 16 bytes to a vector compare;
// elsewhere by the bytewise definition in `detail`, which the tests also
// hold the vector masks to. This is the only file that uses intrinsics.

#include <cstddef>
#include <cstdint>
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
inline std::uint64_t white_space_bytewise(const char* bytes, std::size_t size)
{
    return mask_bytewise(bytes, size, is_white_space);
}

#ifdef XYZLABEL_SIMD_MASKS_SSE2
// The mask of `Width` bytes from the lanes that `lanes` sets in each vector.
template <std::size_t Width, typename Lanes>
mask<Width> vector_mask(const char* bytes, Lanes lanes)
{
    static_assert(Width == 16 || Width == 32 || Width == 64);
    mask<Width> bits = 0;
    for (std::size_t i = 0; i < Width / 16; ++i) {
        const __m128i vector = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        bits |= static_cast<mask<Width>>(static_cast<unsigned>(_mm_movemask_epi8(lanes(vector)))) << 16 * i;
    }
    return bits;
}
inline __m128i in_range_lanes(__m128i vector, char first, char last)
{
    // Compared without sign: the bytes at or above `first` by at most the span.
    const __m128i offset = _mm_sub_epi8(vector, _mm_set1_epi8(first));
    return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(last - first))), offset);
}
#endif

}  // namespace detail

// Bytes equal to `c`.
template <std::size_t Width>
mask<Width> equals(const char* bytes, char c)
{
#ifdef XYZLABEL_SIMD_MASKS_SSE2
    const __m128i value = _mm_set1_epi8(c);
    return detail::vector_mask<Width>(bytes, [value](__m128i v) { return _mm_cmpeq_epi8(v, value); });
#else
    return static_cast<mask<Width>>(detail::equals_bytewise(bytes, Width, c));
#endif
}

// Bytes equal to `c` once the bits of `ignored` are set in both: one compare
// for two values that differ in those bits only.
template <std::size_t Width>
mask<Width> matches(const char* bytes, char c, char ignored)
{
#ifdef XYZLABEL_SIMD_MASKS_SSE2
    const __m128i bits = _mm_set1_epi8(ignored), value = _mm_set1_epi8(static_cast<char>(c | ignored));
    return detail::vector_mask<Width>(bytes,
                                      [bits, value](__m128i v) { return _mm_cmpeq_epi8(_mm_or_si128(v, bits), value); });
#else
    return static_cast<mask<Width>>(detail::matches_bytewise(bytes, Width, c, ignored));
#endif
}

// Bytes from `first` to `last`, compared without sign.
template <std::size_t Width>
mask<Width> in_range(const char* bytes, char first, char last)
{
#ifdef XYZLABEL_SIMD_MASKS_SSE2
    return detail::vector_mask<Width>(
        bytes, [first, last](__m128i v) { return detail::in_range_lanes(v, first, last); });
#else
    return static_cast<mask<Width>>(detail::in_range_bytewise(bytes, Width, first, last));
#endif
}

// White space, as is_white_space.
template <std::size_t Width>
mask<Width> white_space(const char* bytes)
{
#ifdef XYZLABEL_SIMD_MASKS_SSE2
    return detail::vector_mask<Width>(bytes, [](__m128i v) {
        return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), detail::in_range_lanes(v, '\t', '\r'));
    });
#else
    return static_cast<mask<Width>>(detail::white_space_bytewise(bytes, Width));
#endif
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
