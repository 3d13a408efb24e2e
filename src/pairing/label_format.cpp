/*
 * Turns the FIELDS text of --label into a label_format and builds the default one.
 * read_label_format scans the text once: each run of ASCII letters is looked up as a field name,
 * and every other byte is gathered as the text written before the next field. Text after the last
 * field is kept apart, and the caller's format changes only when the whole text reads.
 */
#include "pairing/label_format.h"

#include "program/messages.h"

#include <algorithm>

namespace xyzlabel {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Field names are words, as format names are: "Name" is "name".
const label_field_name* find_field(std::string_view word)
{
    for (const label_field_name& field : label_field_names) {
        // Only the word's bytes are lowered, so the table's names must be lower case. Lengths must
        // match too, so "Names" is no field.
        if (std::ranges::equal(word, field.name, [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b;
            }))
            return &field;
    }
    return nullptr;
}

}  // namespace

label_format::label_format()
    : pieces_{{"", label_part::name}, {".", label_part::res}, {".", label_part::seq}, {".", label_part::chain}}
{
}

// A format read from "Name.RES.seq.chain" compares equal here, since its pieces and empty trailing
// text match the default's.
bool label_format::is_default() const { return *this == label_format(); }

std::string read_label_format(std::string_view fields, label_format& format)
{
    label_format read;
    // The default constructor fills in four pieces; they are cleared so the read starts from none.
    read.pieces_.clear();
    std::string text;
    for (std::size_t at = 0; at < fields.size();) {
        if (!is_letter(fields[at])) {
            text += fields[at++];
            continue;
        }
        const std::size_t start = at;
        while (at < fields.size() && is_letter(fields[at]))
            ++at;
        const std::string_view word = fields.substr(start, at - start);
        const label_field_name* const field = find_field(word);
        if (field == nullptr)
            return messages::unknown_label_field(word);
        read.pieces_.push_back({std::move(text), field->part});
        // A moved-from string's content is unspecified, so clearing it is what starts the next
        // piece's text empty.
        text.clear();
    }
    // For example, "--" or "" holds no field and is refused.
    if (read.pieces_.empty())
        return messages::label_names_no_field(fields);
    read.text_after_ = std::move(text);
    format = std::move(read);
    return {};
}

}  // namespace xyzlabel
