#ifndef XYZLABEL_GZIP_CODEC_H
#define XYZLABEL_GZIP_CODEC_H

// The compression library behind gzip_source and gzip_sink, chosen when the
// program is built: ISA-L where it is found, zlib otherwise. Each has one
// source file (gzip_codec_isal.cpp, gzip_codec_zlib.cpp) that implements
// this interface, so nothing else knows which library runs.

#include <cstddef>
#include <memory>
#include <string_view>

namespace xyzlabel {

class byte_sink;

// What one step of an inflater did.
struct inflate_step {
    std::size_t consumed = 0;   // compressed bytes taken from the input
    std::size_t produced = 0;   // bytes written to the output
    bool member_ended = false;  // the member's trailer was read and its checks hold
    // Not empty when the data is damaged: why, in the library's words or
    // (where it gives none) the catalogue's.
    std::string_view fault;
};

// Inflates gzip members, one at a time.
class inflater {
public:
    // Throws std::bad_alloc when the library's state cannot be allocated.
    inflater();
    ~inflater();
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;

    // Makes ready for a new member, whose header is the next byte given.
    void restart();
    // Inflates from `input` into `output` until either is used up or the
    // member ends; a step may take input and produce nothing (a header),
    // or take nothing at all until it is given more bytes at once (the
    // rest of a header).
    inflate_step inflate(const char* input, std::size_t input_size, char* output, std::size_t output_size);

private:
    struct state;
    std::unique_ptr<state> state_;
};

// Deflates one gzip member, at a fast level, into a sink: compressed bytes
// go out a large block at a time.
class deflater {
public:
    // Throws std::bad_alloc when the library's state cannot be allocated.
    explicit deflater(byte_sink& out);
    ~deflater();
    deflater(const deflater&) = delete;
    deflater& operator=(const deflater&) = delete;

    // Compresses all of `data`; what the sink throws passes through.
    void write(const char* data, std::size_t size);
    // Ends the member (the rest of the compressed data and the trailer).
    void finish();

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace xyzlabel

#endif
