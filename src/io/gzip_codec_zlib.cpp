// gzip through zlib, on every platform where ISA-L is not built (Windows).

#include "io/gzip_codec.h"

#include "io/output_writer.h"
#include "program/messages.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace xyzlabel {

namespace {

// zlib counts bytes in 32 bits.
constexpr std::size_t max_step = std::size_t{1} << 30;

uInt step_size(std::size_t size) { return static_cast<uInt>(std::min(size, max_step)); }

Bytef* bytes_of(const char* data)
{
    // zlib's input pointer is not const unless built with ZLIB_CONST, but
    // the library only reads through it.
    return reinterpret_cast<Bytef*>(const_cast<char*>(data));
}

// A window of 2^15 bytes, and 16 more for the gzip wrapper (zlib's manual).
constexpr int gzip_window_bits = 15 + 16;

// The compressed bytes gather here before they go to the sink.
constexpr std::size_t deflate_buffer_size = std::size_t{1} << 17;

// What zlib's set-up calls return: memory, or a misuse.
void check_set_up(int code)
{
    if (code == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (code != Z_OK)
        throw std::logic_error("zlib refused its settings");
}

}  // namespace

struct inflater::state {
    z_stream stream{};
    ~state() { inflateEnd(&stream); }
};

inflater::inflater()
{
    auto made = std::make_unique<state>();
    check_set_up(inflateInit2(&made->stream, gzip_window_bits));
    state_ = std::move(made);
}

inflater::~inflater() = default;

void inflater::restart() { inflateReset(&state_->stream); }

inflate_step inflater::inflate(const char* input, std::size_t input_size, char* output, std::size_t output_size)
{
    z_stream& stream = state_->stream;
    stream.next_in = bytes_of(input);
    stream.avail_in = step_size(input_size);
    stream.next_out = reinterpret_cast<Bytef*>(output);
    stream.avail_out = step_size(output_size);
    const uInt input_before = stream.avail_in;
    const uInt output_before = stream.avail_out;
    const int code = ::inflate(&stream, Z_NO_FLUSH);
    inflate_step step;
    step.consumed = input_before - stream.avail_in;
    step.produced = output_before - stream.avail_out;
    switch (code) {
    case Z_OK:
    case Z_BUF_ERROR:  // no progress possible: more input is needed
        break;
    case Z_STREAM_END:
        step.member_ended = true;
        break;
    case Z_MEM_ERROR:
        throw std::bad_alloc();
    case Z_DATA_ERROR:
        step.fault = stream.msg != nullptr
                         ? std::string_view(stream.msg)
                         : messages::compressed_fault_reason(messages::compressed_fault::bad_block);
        break;
    default:  // Z_NEED_DICT, which a gzip member never asks for
        step.fault = messages::compressed_fault_reason(messages::compressed_fault::bad_header);
        break;
    }
    return step;
}

struct deflater::state {
    explicit state(byte_sink& sink) : buffer(new char[deflate_buffer_size]), out(sink) {}
    ~state()
    {
        if (ready)
            deflateEnd(&stream);
    }
    z_stream stream{};
    bool ready = false;
    std::unique_ptr<char[]> buffer;
    byte_sink& out;

    // One call of the library, its output handed to the sink; true at the
    // end of the member.
    bool step(int flush)
    {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.get());
        stream.avail_out = static_cast<uInt>(deflate_buffer_size);
        const int code = deflate(&stream, flush);
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
            throw std::logic_error("zlib's deflate failed");
        const std::size_t produced = deflate_buffer_size - stream.avail_out;
        if (produced > 0)
            out.write_all(buffer.get(), produced);
        return code == Z_STREAM_END;
    }
};

deflater::deflater(byte_sink& out) : state_(new state(out))
{
    // Level 1: the fastest that compresses well.
    check_set_up(deflateInit2(&state_->stream, 1, Z_DEFLATED, gzip_window_bits, 8, Z_DEFAULT_STRATEGY));
    state_->ready = true;
}

deflater::~deflater() = default;

void deflater::write(const char* data, std::size_t size)
{
    z_stream& stream = state_->stream;
    while (size > 0) {
        const uInt piece = step_size(size);
        stream.next_in = bytes_of(data);
        stream.avail_in = piece;
        // A call that leaves room in the buffer has taken all the input.
        do {
            state_->step(Z_NO_FLUSH);
        } while (stream.avail_out == 0);
        data += piece;
        size -= piece;
    }
}

void deflater::finish()
{
    state_->stream.avail_in = 0;
    while (!state_->step(Z_FINISH)) {
    }
}

}  // namespace xyzlabel
