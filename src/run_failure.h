#ifndef XYZLABEL_RUN_FAILURE_H
#define XYZLABEL_RUN_FAILURE_H

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace xyzlabel {

// A fault that ends the run with status 1. It carries the text to show on
// standard error, built where the fault is found; only the run driver
// catches it, so no error code travels between the operations.
//
// A failure may end by showing a line as read (a malformed PDB line), which
// can be as long as the file. That line is not copied: the failure holds a
// view into the reader's buffer, which stays valid until the reader reads
// on, so the failure is written out where it is caught, while its reader is
// still there. Showing a line that could be read then needs no memory more.
class run_failure : public std::exception {
public:
    explicit run_failure(std::string message) : message_(std::move(message)) {}
    // `message`, then `line` as it was read, then a line feed.
    run_failure(std::string message, std::string_view line)
        : message_(std::move(message)), line_(line)
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }

    // The text before the line (the whole text when there is no line).
    std::string_view opening() const noexcept { return message_; }
    std::optional<std::string_view> line() const noexcept { return line_; }
    // The whole text in one string, line and all; the text may hold NUL
    // bytes, so tests read it here rather than through what().
    std::string message() const;

private:
    std::string message_;
    std::optional<std::string_view> line_;
};

// Fills the one "%s" or "%d" of a message format with `argument`.
std::string format_message(std::string_view format, std::string_view argument);

// Shows `text` with its control bytes in caret notation, for a terminal: a
// byte below 0x20 as '^' and the byte plus 0x40 (ESC as "^[", CR as "^M",
// NUL as "^@"), and DEL as "^?". Tab and line feed stay as they are (a line
// feed only ever ends a line of a message), and so do the bytes from 0x80
// up, so that names in UTF-8 read right. The result is handed to `emit` in
// pieces of at most caret_piece_size bytes, so a text of any length is
// shown without a copy of it. A piece ends before a UTF-8 character, not
// inside one, so a console that converts each piece shows it whole.
inline constexpr std::size_t caret_piece_size = 4096;
template <typename Emit>
void to_caret_notation(std::string_view text, Emit&& emit)
{
    // A UTF-8 character is at most four bytes: in the last eight bytes of a
    // piece, the piece ends at the next byte that starts a character.
    constexpr std::size_t piece_end_zone = 8;
    char piece[caret_piece_size];
    std::size_t used = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool continues_a_character = (byte & 0xc0) == 0x80;
        if (used + 2 > sizeof piece ||
            (used + piece_end_zone > sizeof piece && !continues_a_character)) {
            emit(std::string_view(piece, used));
            used = 0;
        }
        if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
            piece[used++] = '^';
            piece[used++] = static_cast<char>(byte ^ 0x40);
        } else {
            piece[used++] = c;
        }
    }
    if (used > 0)
        emit(std::string_view(piece, used));
}

}  // namespace xyzlabel

#endif
