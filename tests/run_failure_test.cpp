#include "run_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace xyzlabel {
namespace {

using namespace std::string_literals;

std::string caret_notation(std::string_view text)
{
    std::string shown;
    to_caret_notation(text, [&shown](std::string_view piece) {
        EXPECT_LE(piece.size(), caret_piece_size);
        shown.append(piece);
    });
    return shown;
}

struct caret_case {
    std::string text;
    std::string shown;
};

TEST(to_caret_notation, shows_control_bytes_so_they_cannot_drive_a_terminal)
{
    const caret_case cases[] = {
        {"", ""},
        {"plain name.xyz", "plain name.xyz"},
        // An escape sequence that would clear the screen or set the title.
        {"a\x1b[2J", "a^[[2J"},
        {"\x1b]0;title\x07", "^[]0;title^G"},
        // A carriage return would let the rest of a line overwrite its start.
        {"x\ry", "x^My"},
        {"\0"s, "^@"},
        {"\x01\x08\x1f", "^A^H^_"},
        {"\x7f", "^?"},
        // Tab and line feed lay out a message and stay.
        {"a\tb\n", "a\tb\n"},
        // Bytes from 0x80 up stay, so UTF-8 names read right (and so do
        // bytes that are not UTF-8).
        {"mol\xc3\xa9\xe6\xb0\xb4", "mol\xc3\xa9\xe6\xb0\xb4"},
        {"\x80\x9b\xff", "\x80\x9b\xff"},
        {" ~", " ~"},
    };
    for (const caret_case& c : cases)
        EXPECT_EQ(caret_notation(c.text), c.shown) << ::testing::PrintToString(c.text);
}

TEST(to_caret_notation, shows_a_text_longer_than_its_pieces_whole)
{
    std::string text, shown;
    for (int i = 0; i < 5000; ++i) {
        text += "ab\x1b";
        shown += "ab^[";
    }
    EXPECT_EQ(caret_notation(text), shown);
}

// A console converts each piece from UTF-8 on its own: no piece may end
// inside a character.
TEST(to_caret_notation, ends_no_piece_inside_a_utf8_character)
{
    for (const std::string character : {"\xc3\xa9", "\xe6\xb0\xb4", "\xf0\x9f\xa7\xaa"}) {
        for (std::size_t lead = 0; lead < character.size() + 4; ++lead) {
            std::string text(lead, 'a');
            while (text.size() < 3 * caret_piece_size)
                text += character;
            std::string shown;
            to_caret_notation(text, [&](std::string_view piece) {
                ASSERT_FALSE(piece.empty());
                EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xc0, 0x80);
                shown += piece;
            });
            EXPECT_EQ(shown, text);
        }
    }
}

TEST(run_failure, holds_its_message_and_the_line_it_shows)
{
    const run_failure plain("Error: cannot read 'mol.pdb'\n");
    EXPECT_EQ(plain.message(), "Error: cannot read 'mol.pdb'\n");
    EXPECT_FALSE(plain.line().has_value());

    const std::string line = "END\0x\n"s;
    const run_failure with_line("Error in pdb file, line 3:\n", line);
    EXPECT_EQ(with_line.opening(), "Error in pdb file, line 3:\n");
    EXPECT_EQ(static_cast<const void*>(with_line.line()->data()), static_cast<const void*>(line.data()));
    EXPECT_EQ(with_line.message(), "Error in pdb file, line 3:\nEND\0x\n\n"s);
}

}  // namespace
}  // namespace xyzlabel
