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

class worker_thread;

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

// How full buffers reach the sink: each in turn, on the thread that fills
// them; or, once the output is past its first buffer, on a second thread
// while the next buffer is filled (and in turn where no thread can be
// started).
enum class sending { in_turn, behind };

// Buffers the output and hands it to its sink in large blocks, of whole
// pages where the line end is LF. Every write is checked: a sink that fails
// throws, so no output is lost quietly. After a failed send the writer hands
// the sink nothing more: what reached the file before the failure is a
// prefix of the output, and a later flush or close must not send the
// buffered bytes again after it, nor report the same failure twice.
// Everything is written to the buffer with LF line ends, whatever the line
// end; where it is CR LF, each block is translated on its way to the sink,
// so that the per-line paths are the same for both.
//
// Sending behind, the writer fills one buffer while the other is sent, so
// that the system's copying of the output and the work that makes it go on
// at the same time. The fault of a send made behind is thrown where the
// writer next waits for the send: when it hands the next buffer over, or
// at flush() or close(). The bytes written after the failed buffer are then
// dropped, as they are after a send that failed in turn.
//
// The buffers are 1 MiB: each hand-over wakes the other thread, and at
// 128 KiB the wake-ups cost more than the overlap saved (docs/design.md).
inline constexpr std::size_t default_output_buffer_size = std::size_t{1} << 20;

class output_writer {
public:
    explicit output_writer(byte_sink& sink, std::size_t buffer_size = default_output_buffer_size,
                           line_end ending = native_line_end, sending how = sending::behind);
    ~output_writer();
    output_writer(const output_writer&) = delete;
    output_writer& operator=(const output_writer&) = delete;

    void write(std::string_view text)
    {
        if (text.size() <= capacity_ - used_) {
            std::memcpy(buffer_ + used_, text.data(), text.size());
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
            return buffer_ + used_;
        return reserve_slow(size);
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    // Hands everything buffered to the sink and waits until it is sent;
    // nothing once a send has failed.
    void flush();
    // Flushes, then ends the output.
    void close();
    // True once a failed send has been thrown.
    bool failed() const { return failed_; }

private:
    void write_slow(std::string_view text);
    char* reserve_slow(std::size_t size);
    // Hands buffered bytes to the sink until `size` more fit.
    void make_room(std::size_t size);
    // Hands the first `size` bytes of the buffer to the sink, in turn or
    // behind; the rest stays for the next write.
    void send_front(std::size_t size);
    static constexpr std::size_t page_size = 4096;
    // Hands bytes to the sink in turn; nothing once a send has failed.
    void emit(const char* data, std::size_t size);
    // Hands bytes to the sink, translating their line feeds where the line
    // end is CR LF: what a send does, in turn or behind.
    void send(const char* data, std::size_t size);
    void start_sender();
    // Waits for the send behind, if any, and throws its fault.
    void wait_for_sender();

    byte_sink& sink_;
    std::size_t capacity_;
    line_end ending_;
    sending how_;
    // The buffers, and the room where CR LF line ends are made, in one
    // allocation.
    std::unique_ptr<char[]> storage_;
    char* buffer_;  // the buffer being filled
    char* spare_;   // the other, sent behind or free; only when sending behind
    std::size_t used_ = 0;
    bool failed_ = false;
    // Where CR LF line ends are made: room for a whole buffer's worth with
    // every byte a line feed. Only in CR LF mode.
    char* translated_ = nullptr;
    // What the second thread sends when it is handed a buffer.
    const char* sending_ = nullptr;
    std::size_t sending_size_ = 0;
    // Last, so that it is stopped first: it sends from the buffers.
    std::unique_ptr<worker_thread> sender_;
};

}  // namespace xyzlabel

#endif
