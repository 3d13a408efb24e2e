#include "program/run_failure.h"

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
        {" ~", " ~"},
        // Well-formed UTF-8 stays, so names read right: two, three and four
        // bytes, the first and last of each length, U+00A0 just past the
        // C1 controls, U+D7FF and U+E000 either side of the surrogates.
        {"caf\xc3\xa9 \xe6\xb0\xb4 \xf0\x9f\xa7\xaa", "caf\xc3\xa9 \xe6\xb0\xb4 \xf0\x9f\xa7\xaa"},
        {"\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf", "\xc2\xa0\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"},
        {"\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
         "\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
        // A C1 control, raw or in UTF-8, would drive a terminal that takes
        // 8-bit controls: 0x9B is CSI, so "\x9b" "2J" clears the screen.
        {"\x9b" "2J", "M-^[2J"},
        {"\xc2\x9b" "2J", "M-BM-^[2J"},
        {"\xc2\x80\xc2\x9f", "M-BM-^@M-BM-^_"},
        {"\x85\x89\x8a", "M-^EM-^IM-^J"},
        // Bytes that are not UTF-8: Latin-1 text, bytes that start no
        // character, a continuation byte alone.
        {"caf\xe9", "cafM-i"},
        {"\xa0\xfe\xff", "M- M-~M-^?"},
        {"\xc0\xc1\xf5\xf8", "M-@M-AM-uM-x"},
        {"a\x80" "b", "aM-^@b"},
        // Overlong forms, surrogates and code points past U+10FFFF are not
        // well-formed: each of their bytes is escaped.
        {"\xc0\xaf", "M-@M-/"},
        {"\xe0\x9f\xbf", "M-`M-^_M-?"},
        {"\xf0\x8f\xbf\xbf", "M-pM-^OM-?M-?"},
        {"\xed\xa0\x80", "M-mM- M-^@"},
        {"\xf4\x90\x80\x80", "M-tM-^PM-^@M-^@"},
        // A character cut short, by another byte or by the end of the text,
        // is escaped; what follows is looked at on its own.
        {"\xe6\xb0x", "M-fM-0x"},
        {"\xe6\xc3\xa9", "M-f\xc3\xa9"},
        {"ab\xe6\xb0", "abM-fM-0"},
        {"\xf0\x9f\xa7", "M-pM-^_M-'"},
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
// inside a character, nor inside the notation of a byte (which would then
// be shown in two).
TEST(to_caret_notation, ends_no_piece_inside_a_character_or_a_notation)
{
    const caret_case units[] = {
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xe6\xb0\xb4", "\xe6\xb0\xb4"},
        {"\xf0\x9f\xa7\xaa", "\xf0\x9f\xa7\xaa"},
        {"\x1b", "^["},
        {"\xc2\x9b", "M-BM-^["},
        {"\xe6\xb0\x1b", "M-fM-0^["},
    };
    for (const caret_case& unit : units) {
        for (std::size_t lead = 0; lead < unit.shown.size() + 4; ++lead) {
            std::string text(lead, 'a');
            std::string expected = text;
            while (text.size() < 3 * caret_piece_size) {
                text += unit.text;
                expected += unit.shown;
            }
            std::string shown;
            to_caret_notation(text, [&](std::string_view piece) {
                ASSERT_FALSE(piece.empty());
                EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xc0, 0x80);
                EXPECT_EQ(std::string_view("M-^").find(piece.back()), std::string_view::npos)
                    << "a piece ends inside a notation";
                shown += piece;
            });
            // Compared whole, but not printed whole when they differ.
            EXPECT_TRUE(shown == expected) << ::testing::PrintToString(unit.text) << " after " << lead;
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
