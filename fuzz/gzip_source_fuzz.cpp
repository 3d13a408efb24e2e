// Fuzz target: the compressed-input source over arbitrary bytes.
//
// The bytes are read through gzip_source in several ways (whole blocks, a
// byte a read into blocks of a few bytes, inflated in turn or ahead on a
// second thread) and checked against zlib, read whole in memory:
// - what zlib reads whole (every member ended and checked, nothing else
//   after them), or what is not gzip at all (handed on as it is), every way
//   of reading gives byte for byte, without a message;
// - every way of reading agrees on whether the data is refused, and a
//   refusal is the catalogue's message with a reason.

#include "io/gzip_source.h"
#include "io/line_reader.h"
#include "program/run_failure.h"
#include "support/gzip_test_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "gzip_source disagrees: %s\n", what);
    std::abort();
}

// The bytes at most `chunk` a read, as a pipe gives them.
class chunked_source final : public xyzlabel::byte_source {
public:
    chunked_source(std::string_view data, std::size_t chunk) : data_(data), chunk_(chunk) {}
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        const std::size_t count = std::min({capacity, chunk_, data_.size()});
        std::copy_n(data_.data(), count, buffer);
        data_.remove_prefix(count);
        return count;
    }

private:
    std::string_view data_;
    std::size_t chunk_;
};

struct reading {
    std::size_t chunk;
    std::size_t block_size;
    std::uint64_t ahead_after;
    std::size_t capacity;  // of the reader's reads
};

struct outcome {
    std::string bytes;
    std::string message;
};

outcome read_all(std::string_view data, const reading& way)
{
    chunked_source raw(data, way.chunk);
    xyzlabel::gzip_source source(raw, "fuzz.gz", way.block_size, way.ahead_after);
    outcome result;
    std::vector<char> buffer(way.capacity);
    try {
        while (const std::size_t count = source.read_some(buffer.data(), buffer.size()))
            result.bytes.append(buffer.data(), count);
    } catch (const xyzlabel::run_failure& failure) {
        result.message = failure.message();
    }
    return result;
}

constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

const reading readings[] = {
    {std::numeric_limits<std::size_t>::max(), xyzlabel::default_block_size, never, 4096},
    {1, 16, never, 7},
    {3, 64, 0, 100},
    {5, 4096, 10, 1},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    const bool compressed = size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
    const xyzlabel::testing::inflated reference =
        compressed ? xyzlabel::testing::gunzip(data) : xyzlabel::testing::inflated{std::string(data), true, ""};
    const std::string opening = "Error: cannot decompress 'fuzz.gz': ";
    bool refused = false;
    for (const reading& way : readings) {
        const outcome result = read_all(data, way);
        if (reference.whole && (result.bytes != reference.text || !result.message.empty()))
            fail("data that zlib reads whole is not read as zlib reads it");
        const bool refused_here = !result.message.empty();
        if (&way != readings && refused_here != refused)
            fail("two ways of reading disagree on whether the data is refused");
        refused = refused_here;
        if (refused_here && (result.message.compare(0, opening.size(), opening) != 0 ||
                             result.message.size() < opening.size() + 2 || result.message.back() != '\n'))
            fail("a refusal without the catalogue's message and a reason");
    }
    return 0;
}
