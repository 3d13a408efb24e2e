// gzip through ISA-L (Intel's Intelligent Storage Acceleration Library),
// whose inflate is several times faster than zlib's on the same data.

#include "io/gzip_codec.h"

#include "io/output_writer.h"
#include "program/messages.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace xyzlabel {

namespace {

// ISA-L counts bytes in 32 bits.
constexpr std::size_t max_step = std::size_t{1} << 30;

std::uint32_t step_size(std::size_t size) { return static_cast<std::uint32_t>(std::min(size, max_step)); }

std::uint8_t* bytes_of(const char* data)
{
    // ISA-L's input pointer is not const, but the library only reads through it.
    return reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
}

// ISA-L tells a fault by its code alone; the catalogue has words for each.
std::string_view reason_of(int code)
{
    using messages::compressed_fault;
    switch (code) {
    case ISAL_INVALID_WRAPPER:
    case ISAL_NEED_DICT:
        return messages::compressed_fault_reason(compressed_fault::bad_header);
    case ISAL_UNSUPPORTED_METHOD:
        return messages::compressed_fault_reason(compressed_fault::unknown_method);
    case ISAL_INVALID_SYMBOL:
        return messages::compressed_fault_reason(compressed_fault::bad_code);
    case ISAL_INVALID_LOOKBACK:
        return messages::compressed_fault_reason(compressed_fault::bad_distance);
    case ISAL_INCORRECT_CHECKSUM:
        return messages::compressed_fault_reason(compressed_fault::bad_check);
    default:
        return messages::compressed_fault_reason(compressed_fault::bad_block);
    }
}

// The compressed bytes gather here before they go to the sink.
constexpr std::size_t deflate_buffer_size = std::size_t{1} << 17;

// The size of the gzip header at the start of `bytes`, or 0 while it is
// not all there: ISA-L reads a header right only when it is given whole
// (intel/isa-l issue 224; a header CRC split between two calls is refused
// as wrong). Only the header's layout is looked at here; ISA-L checks it.
std::size_t whole_header_size(const std::uint8_t* bytes, std::size_t size)
{
    constexpr std::uint8_t extra_field = 4;
    constexpr std::uint8_t file_name = 8;
    constexpr std::uint8_t comment = 16;
    constexpr std::uint8_t header_crc = 2;
    constexpr std::size_t fixed_part = 10;
    if (size < fixed_part)
        return 0;
    const std::uint8_t flags = bytes[3];
    std::size_t at = fixed_part;
    if (flags & extra_field) {
        if (size < at + 2)
            return 0;
        at += 2 + (bytes[at] | static_cast<std::size_t>(bytes[at + 1]) << 8);
    }
    for (const std::uint8_t text_field : {file_name, comment}) {
        if (flags & text_field) {
            // A zero byte ends the field.
            while (at < size && bytes[at] != 0)
                ++at;
            ++at;
        }
    }
    if (flags & header_crc)
        at += 2;
    return at <= size ? at : 0;
}

}  // namespace

struct inflater::state {
    inflate_state stream;
    bool at_member_start = true;
};

inflater::inflater() : state_(new state)
{
    isal_inflate_init(&state_->stream);
    // The gzip header is read and the trailer's CRC and length checked by
    // ISA-L itself.
    state_->stream.crc_flag = ISAL_GZIP;
}

inflater::~inflater() = default;

void inflater::restart()
{
    isal_inflate_reset(&state_->stream);
    state_->stream.crc_flag = ISAL_GZIP;
    state_->at_member_start = true;
}

inflate_step inflater::inflate(const char* input, std::size_t input_size, char* output, std::size_t output_size)
{
    inflate_state& stream = state_->stream;
    if (state_->at_member_start) {
        // Nothing taken until the header is all there.
        if (whole_header_size(bytes_of(input), input_size) == 0)
            return {};
        state_->at_member_start = false;
    }
    stream.next_in = bytes_of(input);
    stream.avail_in = step_size(input_size);
    stream.next_out = reinterpret_cast<std::uint8_t*>(output);
    stream.avail_out = step_size(output_size);
    const std::uint32_t input_before = stream.avail_in;
    const std::uint32_t output_before = stream.avail_out;
    const int code = isal_inflate(&stream);
    inflate_step step;
    // At the end of a member ISA-L hands back the bytes after its trailer,
    // so that `consumed` stops where the next member starts.
    step.consumed = input_before - stream.avail_in;
    step.produced = output_before - stream.avail_out;
    if (code != ISAL_DECOMP_OK)
        step.fault = reason_of(code);
    else
        step.member_ended = stream.block_state == ISAL_BLOCK_FINISH;
    return step;
}

struct deflater::state {
    explicit state(byte_sink& sink)
        : level_buffer(new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]), buffer(new char[deflate_buffer_size]), out(sink)
    {
    }
    isal_zstream stream;
    std::unique_ptr<std::uint8_t[]> level_buffer;
    std::unique_ptr<char[]> buffer;
    byte_sink& out;

    // One call of the library, its output handed to the sink.
    void step()
    {
        stream.next_out = reinterpret_cast<std::uint8_t*>(buffer.get());
        stream.avail_out = static_cast<std::uint32_t>(deflate_buffer_size);
        // Only a misuse (a level or buffer the library does not take) fails.
        if (isal_deflate(&stream) != COMP_OK)
            throw std::logic_error("isal_deflate refused its settings");
        const std::size_t produced = deflate_buffer_size - stream.avail_out;
        if (produced > 0)
            out.write_all(buffer.get(), produced);
    }
};

deflater::deflater(byte_sink& out) : state_(new state(out))
{
    isal_zstream& stream = state_->stream;
    isal_deflate_init(&stream);
    // Level 1 of ISA-L's 0 to 3: fast, and smaller than level 0.
    stream.level = 1;
    stream.level_buf = state_->level_buffer.get();
    stream.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    stream.gzip_flag = IGZIP_GZIP;
    stream.end_of_stream = 0;
}

deflater::~deflater() = default;

void deflater::write(const char* data, std::size_t size)
{
    isal_zstream& stream = state_->stream;
    while (size > 0) {
        const std::uint32_t piece = step_size(size);
        stream.next_in = bytes_of(data);
        stream.avail_in = piece;
        // Until the input is taken and the last call left room in the buffer.
        do {
            state_->step();
        } while (stream.avail_in > 0 || stream.avail_out == 0);
        data += piece;
        size -= piece;
    }
}

void deflater::finish()
{
    isal_zstream& stream = state_->stream;
    stream.avail_in = 0;
    stream.end_of_stream = 1;
    while (stream.internal_state.state != ZSTATE_END)
        state_->step();
}

}  // namespace xyzlabel
