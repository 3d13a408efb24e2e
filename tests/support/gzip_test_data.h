#ifndef XYZLABEL_TESTS_GZIP_TEST_DATA_H
#define XYZLABEL_TESTS_GZIP_TEST_DATA_H

// Compressed test data made and checked with zlib, whatever library the
// program itself uses, so that a test of ISA-L's streams has a second
// opinion.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xyzlabel::testing {

// What a gzip member's header may hold besides the data.
struct member_header {
    std::string name;     // FNAME
    std::string comment;  // FCOMMENT
    std::string extra;    // FEXTRA
    bool header_crc = false;
};

// One gzip member of `text`, as gzip writes it at `level` (0 stores).
inline std::string gzip_member(std::string_view text, int level = 6, const member_header& header = {})
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    gz_header fields{};
    std::string name = header.name;
    std::string comment = header.comment;
    std::string extra = header.extra;
    fields.os = 3;
    fields.name = name.empty() ? Z_NULL : reinterpret_cast<Bytef*>(name.data());
    fields.comment = comment.empty() ? Z_NULL : reinterpret_cast<Bytef*>(comment.data());
    fields.extra = extra.empty() ? Z_NULL : reinterpret_cast<Bytef*>(extra.data());
    fields.extra_len = static_cast<uInt>(extra.size());
    fields.hcrc = header.header_crc ? 1 : 0;
    deflateSetHeader(&stream, &fields);
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64 + name.size() + comment.size() +
                        extra.size(),
                    '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int code = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (code != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// `text` in members of `piece` bytes each, as bgzip writes them: each
// member's header carries the "BC" field with the member's size, and an
// empty member ends the file.
inline std::string bgzip_members(std::string_view text, std::size_t piece)
{
    const auto little_endian = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xff);
        return out;
    };
    const auto member = [&](std::string_view part) {
        z_stream stream{};
        if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        std::string data(deflateBound(&stream, static_cast<uLong>(part.size())) + 16, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        stream.avail_in = static_cast<uInt>(part.size());
        stream.next_out = reinterpret_cast<Bytef*>(data.data());
        stream.avail_out = static_cast<uInt>(data.size());
        deflate(&stream, Z_FINISH);
        data.resize(stream.total_out);
        deflateEnd(&stream);
        const std::uint32_t crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
        std::string out("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
        out += little_endian(static_cast<std::uint32_t>(data.size() + 25), 2);
        out += data;
        out += little_endian(crc, 4);
        out += little_endian(static_cast<std::uint32_t>(part.size()), 4);
        return out;
    };
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += piece)
        out += member(text.substr(at, piece));
    return out + member("");
}

// Every member of `data` inflated by zlib. `whole` when each member ended
// with its trailer checked and nothing but members follows; `error` says
// what stopped it otherwise.
struct inflated {
    std::string text;
    bool whole = false;
    std::string error;
};

inline inflated gunzip(std::string_view data)
{
    inflated result;
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        throw std::runtime_error("inflateInit2");
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    char buffer[16384];
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        const int code = inflate(&stream, Z_NO_FLUSH);
        result.text.append(buffer, sizeof buffer - stream.avail_out);
        if (code == Z_STREAM_END) {
            if (stream.avail_in == 0) {
                result.whole = true;
                break;
            }
            inflateReset(&stream);
            continue;
        }
        if (code != Z_OK) {
            result.error = stream.msg != nullptr ? stream.msg : "the data ends inside a member";
            break;
        }
    }
    inflateEnd(&stream);
    return result;
}

}  // namespace xyzlabel::testing

#endif
