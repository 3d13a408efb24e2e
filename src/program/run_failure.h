#ifndef XYZLABEL_RUN_FAILURE_H
#define XYZLABEL_RUN_FAILURE_H

#include <cstddef>
#include <cstring>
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


// The length of the well-formed UTF-8 character at the start of `text`,
// whose first byte is 0x80 or more; 0 when none starts there: a byte that
// cannot start one, a sequence cut short (by another byte or by the end of
// the text), an overlong form, a surrogate (ED A0..BF) or a code point past
// U+10FFFF.
inline std::size_t utf8_character_length(std::string_view text)
{
    const auto byte = [text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The second byte's range is narrower after some leads: that is what
    // rules out overlong forms, surrogates and code points past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : low;
        high = lead == 0xed ? 0x9f : high;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : low;
        high = lead == 0xf4 ? 0x8f : high;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t at = 2; at < length; ++at) {
        if ((byte(at) & 0xc0) != 0x80)
            return 0;
    }
    return length;
}

// Shows `text` as a terminal may safely show it, in the notation of
// `cat -v`:
// - a control byte in caret notation: a byte below 0x20 as '^' and the byte
//   plus 0x40 (ESC as "^[", CR as "^M", NUL as "^@"), and DEL as "^?"; tab
//   and line feed stay as they are (a line feed only ever ends a line of a
//   message);
// - the two bytes of a C1 control in UTF-8 (U+0080 to U+009F, C2 80 to
//   C2 9F), and every byte from 0x80 up that is not part of a well-formed
//   UTF-8 character, in M- notation: "M-" and the byte less 0x80, itself in
//   caret notation when that is a control byte (0x9B, CSI on a terminal
//   that takes 8-bit controls, as "M-^[", C2 9B as "M-BM-^[", 0xE9 as
//   "M-i", 0xFF as "M-^?");
// - every other well-formed UTF-8 character as it is, so that names such
//   as "café" or "水" read right.
// The result is handed to `emit` in pieces of at most caret_piece_size
// bytes, so a text of any length is shown without a copy of it. A piece
// ends between two characters, never inside one, so a console that
// converts each piece on its own shows it whole.
inline constexpr std::size_t caret_piece_size = 4096;
template <typename Emit>
void to_caret_notation(std::string_view text, Emit&& emit)
{
    char piece[caret_piece_size];
    std::size_t used = 0;
    // Each character, or the notation of a byte, goes into a piece whole.
    const auto add = [&](std::string_view shown) {
        if (used + shown.size() > sizeof piece) {
            emit(std::string_view(piece, used));
            used = 0;
        }
        std::memcpy(piece + used, shown.data(), shown.size());
        used += shown.size();
    };
    // A byte below 0x80, after "M-" when it stands for the byte plus 0x80
    // (where tab and line feed are shown in caret notation too, as cat -v
    // shows 0x89 and 0x8A).
    const auto add_byte = [&add](unsigned char byte, bool meta) {
        char shown[4] = {'M', '-'};
        std::size_t size = meta ? 2 : 0;
        if ((byte < 0x20 && (meta || (byte != '\t' && byte != '\n'))) || byte == 0x7f) {
            shown[size++] = '^';
            shown[size++] = static_cast<char>(byte ^ 0x40);
        } else {
            shown[size++] = static_cast<char>(byte);
        }
        add(std::string_view(shown, size));
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            add_byte(byte, false);
            ++at;
            continue;
        }
        const std::size_t length = utf8_character_length(text.substr(at));
        const bool c1_control =
            length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
        if (length > 0 && !c1_control) {
            add(text.substr(at, length));
            at += length;
            continue;
        }
        // A C1 control is shown byte by byte. Any other byte here starts no
        // character: it is shown alone, and the bytes after it are looked
        // at afresh.
        const std::size_t count = c1_control ? 2 : 1;
        for (std::size_t i = 0; i < count; ++i)
            add_byte(static_cast<unsigned char>(text[at + i]) & 0x7f, true);
        at += count;
    }
    if (used > 0)
        emit(std::string_view(piece, used));
}

}  // namespace xyzlabel

#endif
