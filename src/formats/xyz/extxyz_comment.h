#ifndef XYZLABEL_EXTXYZ_COMMENT_H
#define XYZLABEL_EXTXYZ_COMMENT_H

// The second line of an extended XYZ frame: key=value pairs, one of which,
// Properties, names the columns of the frame's atom lines. Read as the
// extended XYZ definition (libAtoms' extxyz) writes it: white space is blank
// and tab; a key or value is a bare string (no white space, '=', '"', ',',
// brackets or braces, but for one escaped by a backslash) or a string in
// double quotes, in which a backslash escapes the next character; a value
// may also be an array in square brackets (nested once, for a matrix) or
// in braces; blanks may stand around '='.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xyzlabel {

struct extended_comment {
    // The value of the Properties pair as written (quotes included), a view
    // into the comment; nothing when the comment has no Properties pair.
    std::optional<std::string_view> properties;
};

// Reads `comment`, a title without its line end: nothing when it is not
// wholly key=value pairs (a title of words, or a key without a value), or
// gives Properties twice, or is blank.
std::optional<extended_comment> read_extended_comment(std::string_view comment);

// Appends to `to` the text of a key or value as written: without the
// double quotes around it, each backslash taken as the character after it.
// (Appended, as the comment line is, to strings kept from frame to frame.)
void append_unquoted(std::string& to, std::string_view written);

// Appends `text` as a value of a comment line: as it is where it may stand
// bare, in double quotes otherwise, with '"' and '\' escaped by a
// backslash.
void append_comment_value(std::string& to, std::string_view text);

// The columns that a Properties value names, as name:type:count triplets
// ("species:S:1:pos:R:3:forces:R:3").
struct column_list {
    enum class kind {
        usable,             // begins with species:S:1:pos:R:3
        not_species_first,  // other columns first, or not triplets at all
    };
    kind what = kind::not_species_first;
    // The triplets after species:S:1:pos:R:3, each with the ':' before it
    // (":forces:R:3"); empty when there are none.
    std::string_view further;
    // How many values an atom line has after its species: 3 and the counts
    // of the further columns.
    std::uint64_t values = 0;
};

// Reads `text`, a Properties value without its quotes (append_unquoted). Each
// triplet is a name, a type (S, I, R or L) and a count from 1 up.
column_list read_column_list(std::string_view text);

// Whether any column of `further` (as column_list gives it) is named
// `name`.
bool names_column(std::string_view further, std::string_view name);

}  // namespace xyzlabel

#endif
