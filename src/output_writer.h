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
// reported as "Error: cannot write '<name>'".
class fd_sink final : public byte_sink {
public:
    fd_sink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~fd_sink() override;
    fd_sink(const fd_sink&) = delete;
    fd_sink& operator=(const fd_sink&) = delete;
    void write_all(const char* data, std::size_t size) override;
    void close() override;

private:
    [[noreturn]] void fail() const;
    int fd_;
    std::string name_;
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

    // Hands everything buffered to the sink.
    void flush();
    // Flushes, then ends the output.
    void close();

private:
    void write_slow(std::string_view text);
    void append(std::string_view text);

    byte_sink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    line_end ending_;
};

}  // namespace xyzlabel

#endif
