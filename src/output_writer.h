#ifndef XYZLABEL_OUTPUT_WRITER_H
#define XYZLABEL_OUTPUT_WRITER_H

#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "simd_masks.h"

namespace xyzlabel {

// Where an output writer puts its bytes: one call per full buffer.
class byte_sink {
public:
    virtual ~byte_sink() = default;
    // Writes all `size` bytes or throws run_failure.
    virtual void write_all(const char* data, std::size_t size) = 0;
    // Ends the output; throws run_failure when that fails.
    virtual void close() {}
};

// Writes to an open file descriptor it owns; a failed write or close is
// reported as "Error: cannot write '<name>'", once: after a failed write the
// close reports nothing more.
class fd_sink final : public byte_sink {
public:
    fd_sink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~fd_sink() override;
    fd_sink(const fd_sink&) = delete;
    fd_sink& operator=(const fd_sink&) = delete;
    void write_all(const char* data, std::size_t size) override;
    void close() override;

private:
    [[noreturn]] void fail();
    int fd_;
    std::string name_;
    bool failed_ = false;
};

// Collects the output in memory, for tests and for the fuzz targets.
class string_sink final : public byte_sink {
public:
    void write_all(const char* data, std::size_t size) override { text.append(data, size); }
    std::string text;
};

// How a line feed reaches the file: as itself, or as a carriage return and
// line feed where that is the platform's line end.
enum class line_end { lf, crlf };
#ifdef _WIN32
inline constexpr line_end native_line_end = line_end::crlf;
#else
inline constexpr line_end native_line_end = line_end::lf;
#endif

// Copies `size` bytes, as memcpy does, for the short runs of a line (a
// field of a few bytes, the rest of an XYZ line): a few fixed-size moves
// that may overlap instead of a call.
inline void copy_bytes(char* to, const char* from, std::size_t size)
{
    if (size >= 16) {
        if (size > 64) {
            std::memcpy(to, from, size);
        } else if (size > 32) {
            std::memcpy(to, from, 32);
            std::memcpy(to + size - 32, from + size - 32, 32);
        } else {
            std::memcpy(to, from, 16);
            std::memcpy(to + size - 16, from + size - 16, 16);
        }
    } else if (size >= 4) {
        if (size >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        }
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// Copies `size` bytes to `out` with each line feed written as CR LF, one
// byte at a time; returns how many bytes were written, at most 2 * size.
inline std::size_t copy_with_crlf_bytewise(char* out, const char* in, std::size_t size)
{
    char* const start = out;
    for (std::size_t i = 0; i < size; ++i) {
        if (in[i] == '\n')
            *out++ = '\r';
        *out++ = in[i];
    }
    return static_cast<std::size_t>(out - start);
}

// The same, 16 bytes at a time: 16 bytes without a line feed are stored
// whole, and 16 with line feeds are stored as runs between them, each run as
// the 16 bytes from its start. May write up to 16 bytes past the bytes it
// returns as written; reads nothing past `in + size`.
inline std::size_t copy_with_crlf(char* out, const char* in, std::size_t size)
{
    char* const start = out;
    const char* p = in;
    const char* const end = in + size;
    // A run starts within the 16 bytes and is stored as the 16 bytes from
    // its start: 32 bytes must remain.
    while (end - p >= 32) {
        auto feeds = simd::equals<16>(p, '\n');
        if (feeds == 0) {
            std::memcpy(out, p, 16);
            out += 16;
            p += 16;
            continue;
        }
        const char* run = p;
        do {
            const char* const at = p + std::countr_zero(feeds);
            feeds &= feeds - 1;
            std::memcpy(out, run, 16);
            out += at - run;
            out[0] = '\r';
            out[1] = '\n';
            out += 2;
            run = at + 1;
        } while (feeds != 0);
        std::memcpy(out, run, 16);
        out += p + 16 - run;
        p += 16;
    }
    return static_cast<std::size_t>(out - start) + copy_with_crlf_bytewise(out, p, static_cast<std::size_t>(end - p));
}

// Buffers the output and hands it to its sink in large blocks, of whole
// pages where the line end is LF. Every write is checked: a sink that fails
// throws, so no output is lost quietly. After a failed send the writer hands
// the sink nothing more: what reached the file before the failure is a
// prefix of the output, and a later flush or close must not send the
// buffered bytes again after it, nor report the same failure twice.
// Everything is written to the buffer with LF line ends, whatever the line
// end; where it is CR LF, each block is translated on its way to the sink,
// so that the per-line paths are the same for both.
class output_writer {
public:
    explicit output_writer(byte_sink& sink, std::size_t buffer_size = std::size_t{1} << 17,
                           line_end ending = native_line_end);

    void write(std::string_view text)
    {
        if (text.size() <= capacity_ - used_) {
            std::memcpy(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
        } else {
            write_slow(text);
        }
    }
    void write_blanks(std::size_t count);

    // Room for `size` bytes written straight into the buffer, flushing it
    // first when needed: write them at the pointer returned, then commit
    // their end. nullptr when the bytes are more than the buffer holds:
    // they must go through write() instead.
    char* reserve(std::size_t size)
    {
        if (size <= capacity_ - used_)
            return buffer_.get() + used_;
        return reserve_slow(size);
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Hands everything buffered to the sink; nothing once a send has failed.
    void flush();
    // Flushes, then ends the output.
    void close();
    // True once a send to the sink has failed.
    bool failed() const { return failed_; }

private:
    void write_slow(std::string_view text);
    char* reserve_slow(std::size_t size);
    // Hands buffered bytes to the sink until `size` more fit.
    void make_room(std::size_t size);
    static constexpr std::size_t page_size = 4096;
    // Hands bytes to the sink, translating their line feeds where the line
    // end is CR LF.
    void emit(const char* data, std::size_t size);

    byte_sink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    line_end ending_;
    bool failed_ = false;
    // Where CR LF line ends are made: room for a whole buffer's worth with
    // every byte a line feed. Only in CR LF mode.
    std::unique_ptr<char[]> translated_;
};

}  // namespace xyzlabel

#endif
