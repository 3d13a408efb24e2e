#ifndef XYZLABEL_LINE_READER_H
#define XYZLABEL_LINE_READER_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "simd_masks.h"

namespace xyzlabel {

// Where a line reader gets its bytes. One virtual call per block, never per
// byte or per line.
class byte_source {
public:
    virtual ~byte_source() = default;
    // Reads up to `capacity` bytes into `buffer`; returns how many, 0 at the
    // end of the data. Throws run_failure when the read fails.
    virtual std::size_t read_some(char* buffer, std::size_t capacity) = 0;
    // Starts the data again from its first byte; false when it cannot be
    // read again, as a pipe cannot.
    virtual bool rewind() { return false; }
};

// Reads an open file descriptor; a failed read is reported as
// "Error: cannot read '<name>'".
class fd_source final : public byte_source {
public:
    fd_source(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    std::size_t read_some(char* buffer, std::size_t capacity) override;
    bool rewind() override;

private:
    int fd_;
    std::string name_;
};

// Reads bytes held in memory, for tests and for the fuzz targets.
class string_source final : public byte_source {
public:
    explicit string_source(std::string_view data) : data_(data), whole_(data) {}
    std::size_t read_some(char* buffer, std::size_t capacity) override;
    bool rewind() override
    {
        data_ = whole_;
        return true;
    }

private:
    std::string_view data_;
    std::string_view whole_;
};

inline constexpr std::size_t default_block_size = std::size_t{1} << 17;
inline constexpr std::size_t unlimited_line_length = std::numeric_limits<std::size_t>::max();

// The bytes a line reader stops at in a window of up to 64 bytes, bit i for
// byte i: line feeds and Ctrl-Z bytes (0x1A, the end of the data) alike. The
// two differ in one bit only (0x0A, 0x1A), so one compare finds both, and a
// Ctrl-Z is told apart only where a line would end at it.
inline constexpr std::size_t window_size = 64;

// Any `size` bytes up to 64, one at a time: the tail of the data.
inline std::uint64_t find_marks_bytewise(const char* bytes, std::size_t size)
{
    return simd::detail::matches_bytewise(bytes, size, 0x1a, 0x10);
}

// A whole window of 64 bytes.
inline std::uint64_t find_marks(const char* bytes)
{
    return simd::matches<window_size>(bytes, 0x1a, 0x10);
}

// `line` without the UTF-8 byte order mark that some editors put at the
// start of a file, when it begins with one: a file's first line is looked
// at without it.
inline std::string_view without_byte_order_mark(std::string_view line)
{
    constexpr std::string_view byte_order_mark = "\xef\xbb\xbf";
    if (line.starts_with(byte_order_mark))
        line.remove_prefix(byte_order_mark.size());
    return line;
}

// Reads a text file line by line as the C library does in text mode, on
// every platform alike:
// - a carriage return followed by a line feed reads as one line feed, and a
//   lone carriage return is an ordinary character;
// - the first Ctrl-Z byte (0x1A) ends the data;
// - eof() is set only when a read ran into the end of the data, so after a
//   last line that ends in a line feed it is not yet set.
// The data is read in blocks of `block_size` bytes and each line is handed
// out as a view into the reader's buffer, line feed included when there is
// one; the view stays valid until the next call of next_line, and the
// readable_past_end bytes after it may be read too (their values are
// unspecified), so that a reader of the line may load whole blocks without
// checking where the line ends. A line of any
// length is one line: the buffer grows to hold the longest line met, unless
// `max_line_length` is given, in which case a longer line is handed out cut
// to that many bytes and the rest of it comes as the next line.
//
// The buffer is searched once, a 64-byte window at a time, for line feeds
// and Ctrl-Z bytes together; the marks of the window are kept as bits, and
// each line is handed out by taking the lowest.
class line_reader {
public:
    static constexpr std::size_t readable_past_end = 64;

    explicit line_reader(byte_source& source, std::size_t block_size = default_block_size,
                         std::size_t max_line_length = unlimited_line_length);

    // The next line, or nothing at the end of the data (which sets eof()).
    std::optional<std::string_view> next_line()
    {
        // Lines that end at a line feed in a whole window are handed out
        // inline; reading more, the tail of the data, a cut line and the end
        // of the data are next_line_slow's.
        while (marks_ == 0) {
            if (end_ - scanned_ < window_size)
                return next_line_slow();
            mark_window(window_size);
        }
        const std::size_t mark = window_ + static_cast<std::size_t>(std::countr_zero(marks_));
        if (mark + 1 - begin_ > max_line_length_ || buffer_[mark] != '\n')
            return next_line_slow();
        return take_through_feed(mark);
    }
    bool eof() const { return eof_; }

    // The data not yet handed out, read on first up to a block of it where
    // less is held and the data goes on: a look at a file's first bytes
    // (what kind of file it is) that takes nothing from the lines, so that
    // a pipe is read once all the same. A read that fails here is told by
    // the read that next needs more data, so that the lines before the
    // fault are handed out first, as without the look. The view is valid
    // until the next call of next_line.
    std::string_view peek();

    // Reads past up to `count` lines as next_line would hand them out, and
    // returns how many: a look ahead that costs little more than counting
    // the line feeds.
    std::uint64_t skip_lines(std::uint64_t count);

    // Reads the data again from its first line, as a new reader would; false
    // when the source cannot give it again (a pipe).
    bool rewind();

private:
    // Finds the marks of the `size` bytes after the searched ones.
    void mark_window(std::size_t size)
    {
        const char* const bytes = buffer_.get() + scanned_;
        marks_ = size == window_size ? find_marks(bytes) : find_marks_bytewise(bytes, size);
        window_ = scanned_;
        scanned_ += size;
    }

    // Hands out the line that ends at the line feed at `mark`, the lowest
    // of the marks.
    std::string_view take_through_feed(std::size_t mark)
    {
        const std::size_t length = mark + 1 - begin_;
        char* const from = buffer_.get() + begin_;
        marks_ &= marks_ - 1;
        begin_ = mark + 1;
        // CR LF reads as LF: the line feed moves onto the carriage return.
        if (length >= 2 && from[length - 2] == '\r') {
            from[length - 2] = '\n';
            return std::string_view(from, length - 1);
        }
        return std::string_view(from, length);
    }

    // Everything next_line does not do inline, in one loop: the stack it
    // takes does not grow with the length of a line.
    std::optional<std::string_view> next_line_slow();
    // Reads one more block after the unread data; false at the end of data.
    bool fill();
    std::string_view take(std::size_t length);

    byte_source& source_;
    std::size_t block_size_;
    std::size_t max_line_length_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;     // first byte not yet handed out
    std::size_t scanned_ = 0;   // one past the last byte searched for marks
    std::size_t end_ = 0;       // one past the last byte of data read
    std::size_t window_ = 0;    // where the last window searched starts
    std::uint64_t marks_ = 0;   // its marks not yet handed out, as bits
    bool data_ended_ = false;   // the source is exhausted or a Ctrl-Z was met
    bool eof_ = false;
    std::exception_ptr fault_;  // a failed read of peek(), told by fill()
};

}  // namespace xyzlabel

#endif
