// The floor for a run of xyzlabel (see floor_copy.h): reads XYZ and PDB in
// turn, a block of each at a time, to their ends, and writes OUT_SIZE bytes
// taken from the blocks read, so that the output has the listing's size.
//
//   floor_copy [--crlf] [--block BYTES] XYZ PDB OUT OUT_SIZE
//
// --crlf turns every LF copied into CR LF, as the program's output on
// Windows does; OUT_SIZE counts the output's bytes either way.

#include "floor_copy.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {

using namespace floor_copy;

// Slack after each buffer for the 16-byte loads and stores below.
constexpr std::size_t slack = 64;

// Copies bytes of `in` to `out`, each LF as CR LF, until `budget` bytes are
// out (one more when a CR LF straddles it) or `in` is used up; returns how
// many bytes are out. Reads up to 32 bytes past `in + size` and writes up
// to 16 past what it returns.
std::size_t copy_crlf(char* out, const char* in, std::size_t size, std::size_t budget)
{
    char* o = out;
    const char* p = in;
    const char* const end = in + size;
    char* const stop = out + budget;
#if defined(__SSE2__) || defined(_M_X64)
    // Sixteen bytes become at most 32.
    const __m128i feeds = _mm_set1_epi8('\n');
    while (end - p >= 16 && stop - o >= 32) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feeds)));
        if (mask == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
            o += 16;
            p += 16;
            continue;
        }
        const char* from = p;
        do {
            const char* const feed = p + __builtin_ctz(mask);
            mask &= mask - 1;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
            o += feed - from;
            o[0] = '\r';
            o[1] = '\n';
            o += 2;
            from = feed + 1;
        } while (mask != 0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        o += p + 16 - from;
        p += 16;
    }
#endif
    while (p < end && o < stop) {
        if (*p == '\n')
            *o++ = '\r';
        *o++ = *p++;
    }
    return static_cast<std::size_t>(o - out);
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: floor_copy [--crlf] [--block BYTES] XYZ PDB OUT OUT_SIZE\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv)
{
    bool crlf = false;
    std::size_t block = std::size_t{1} << 17;  // the program's block, in and out
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        const std::string_view option = argv[at];
        if (option == "--crlf")
            crlf = true;
        else if (option == "--block" && at + 1 < argc)
            block = std::strtoull(argv[++at], nullptr, 10);
        else
            usage();
    }
    if (argc - at != 4 || block == 0)
        usage();
    const std::uint64_t out_size = std::strtoull(argv[at + 3], nullptr, 10);

    const file inputs[2] = {open_input(argv[at]), open_input(argv[at + 1])};
    const std::uint64_t in_size = file_size(inputs[0]) + file_size(inputs[1]);
    const file output = create_output(argv[at + 2]);
    const std::unique_ptr<char[]> in(new char[block + slack]);
    const std::unique_ptr<char[]> out(new char[3 * block + slack]);

    // The output is drawn from the inputs in proportion to what has been
    // read of them, so that reading and writing go on side by side as in
    // the program.
    std::uint64_t consumed = 0, produced = 0;
    std::size_t used = 0;
    bool done[2] = {false, false};
    while (!done[0] || !done[1]) {
        for (int i = 0; i < 2; ++i) {
            if (done[i])
                continue;
            const std::size_t count = read_block(inputs[i], in.get(), block);
            if (count == 0) {
                done[i] = true;
                continue;
            }
            consumed += count;
            const std::uint64_t due =
                consumed >= in_size
                    ? out_size
                    : static_cast<std::uint64_t>(static_cast<long double>(consumed) * out_size / in_size);
            const std::size_t budget = due > produced ? static_cast<std::size_t>(due - produced) : 0;
            std::size_t made;
            if (crlf) {
                made = copy_crlf(out.get() + used, in.get(), count, budget);
                // A CR LF may go one byte past the budget; never past the end.
                if (produced + made > out_size)
                    made = static_cast<std::size_t>(out_size - produced);
            } else {
                made = budget < count ? budget : count;
                std::memcpy(out.get() + used, in.get(), made);
            }
            used += made;
            produced += made;
            if (used >= block) {
                write_block(output, out.get(), used);
                used = 0;
            }
        }
    }
    write_block(output, out.get(), used);
    close_file(output);
    close_file(inputs[0]);
    close_file(inputs[1]);
    return 0;
}
