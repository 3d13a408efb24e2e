#ifndef XYZLABEL_OUTPUT_WRITER_H
#define XYZLABEL_OUTPUT_WRITER_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// Buffers the output and hands it to its sink in large blocks. Every write
// is checked: a sink that fails throws, so no output is lost quietly.
class output_writer {
public:
    explicit output_writer(byte_sink& sink, std::size_t buffer_size = std::size_t{1} << 17,
                           line_end ending = native_line_end);

    void write(std::string_view text)
    {
        if (ending_ == line_end::lf && text.size() <= capacity_ - used_) {
            std::memcpy(buffer_.get() + used_, text.data(), text.size());
            used_ += text.size();
        } else {
            write_slow(text);
        }
    }
    void write_blanks(std::size_t count);

    // Room for `size` bytes written straight into the buffer, flushing it
    // first when needed: write them at the pointer returned, then commit
    // their end. nullptr when the bytes must go through write() instead:
    // they are more than the buffer holds, or line feeds are translated.
    char* reserve(std::size_t size)
    {
        if (ending_ == line_end::lf && size <= capacity_ - used_)
            return buffer_.get() + used_;
        return reserve_slow(size);
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Hands everything buffered to the sink.
    void flush();
    // Flushes, then ends the output.
    void close();

private:
    void write_slow(std::string_view text);
    char* reserve_slow(std::size_t size);
    void append(std::string_view text);

    byte_sink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    line_end ending_;
};

}  // namespace xyzlabel

#endif
