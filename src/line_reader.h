#ifndef XYZLABEL_LINE_READER_H
#define XYZLABEL_LINE_READER_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

// Reads a text file line by line as the C library does in text mode, on
// every platform alike:
// - a carriage return followed by a line feed reads as one line feed, and a
//   lone carriage return is an ordinary character;
// - the first Ctrl-Z byte (0x1A) ends the data;
// - eof() is set only when a read ran into the end of the data, so after a
//   last line that ends in a line feed it is not yet set.
// The data is read in blocks of `block_size` bytes and each line is handed
// out as a view into the reader's buffer, line feed included when there is
// one; the view stays valid until the next call of next_line. A line of any
// length is one line: the buffer grows to hold the longest line met, unless
// `max_line_length` is given, in which case a longer line is handed out cut
// to that many bytes and the rest of it comes as the next line.
class line_reader {
public:
    explicit line_reader(byte_source& source, std::size_t block_size = default_block_size,
                         std::size_t max_line_length = unlimited_line_length);

    // The next line, or nothing at the end of the data (which sets eof()).
    std::optional<std::string_view> next_line()
    {
        // A line whole in the buffer is handed out inline; reading more, a
        // cut line and the end of the data are next_line_slow's.
        if (const auto line = whole_line())
            return line;
        return next_line_slow();
    }
    bool eof() const { return eof_; }

    // Reads the data again from its first line, as a new reader would; false
    // when the source cannot give it again (a pipe).
    bool rewind();

private:
    // The first line feed in the `limit` bytes at `from`, past the scanned
    // ones; nullptr when there is none.
    const char* find_feed(const char* from, std::size_t limit) const
    {
#if defined(__SSE2__) || defined(_M_X64)
        // The lines of a file are often all of one length: when the byte
        // at the last line's length is a line feed, only the bytes before
        // it need checking, which is a few independent compares instead of
        // a search that branches at every step.
        const std::size_t length = last_length_;
        if (scanned_ == 0 && length > 16 && length <= limit && from[length - 1] == '\n') {
            const __m128i feeds = _mm_set1_epi8('\n');
            __m128i found = _mm_cmpeq_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + length - 17)), feeds);
            for (std::size_t i = 0; i + 17 < length; i += 16)
                found = _mm_or_si128(found, _mm_cmpeq_epi8(_mm_loadu_si128(
                                                  reinterpret_cast<const __m128i*>(from + i)),
                                              feeds));
            if (_mm_movemask_epi8(found) == 0)
                return from + length - 1;
        }
#endif
        return static_cast<const char*>(std::memchr(from + scanned_, '\n', limit - scanned_));
    }

    // The next line when its line feed is in the buffer (within the cut),
    // with CR LF read as LF; nothing when the buffer holds no whole line.
    std::optional<std::string_view> whole_line()
    {
        const char* const from = buffer_.get() + begin_;
        const std::size_t limit = std::min(end_ - begin_, max_line_length_);
        const char* const feed = find_feed(from, limit);
        if (feed == nullptr) {
            scanned_ = limit;
            return std::nullopt;
        }
        const auto length = static_cast<std::size_t>(feed - from) + 1;
        last_length_ = length;
        begin_ += length;
        scanned_ = 0;
        // CR LF reads as LF: the line feed moves onto the carriage return.
        if (length >= 2 && from[length - 2] == '\r') {
            buffer_[begin_ - 2] = '\n';
            return std::string_view(from, length - 1);
        }
        return std::string_view(from, length);
    }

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
    std::size_t scanned_ = 0;   // bytes from begin_ known to hold no line feed
    std::size_t end_ = 0;       // one past the last byte read
    std::size_t last_length_ = 0;  // of the last line found whole, as read
    bool data_ended_ = false;   // the source is exhausted or a Ctrl-Z was met
    bool eof_ = false;
};

}  // namespace xyzlabel

#endif
