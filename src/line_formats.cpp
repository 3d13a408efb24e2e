#include "line_formats.h"

#include "output_writer.h"

#include <array>
#include <cstring>

namespace xyzlabel {

namespace {

// The C library's white space in the "C" locale.
constexpr std::array<bool, 256> white_space_table = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[c] = true;
    return table;
}();

// Bytes that end a token: white space, and the NUL that ends the line.
constexpr std::array<bool, 256> token_end_table = [] {
    std::array<bool, 256> table = white_space_table;
    table[0] = true;
    return table;
}();

bool is_white_space(char c) { return white_space_table[static_cast<unsigned char>(c)]; }
bool ends_token(char c) { return token_end_table[static_cast<unsigned char>(c)]; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool at_line_end(const char* p, const char* end) { return p == end || *p == '\0'; }

const char* skip_white_space(const char* p, const char* end)
{
    while (p != end && is_white_space(*p))
        ++p;
    return p;
}

const char* skip_token(const char* p, const char* end)
{
    while (p != end && !ends_token(*p))
        ++p;
    return p;
}

// An optional sign directly followed by one or more digits; the integer
// ends at the first byte that is not a digit. nullptr when there is none.
const char* skip_integer(const char* p, const char* end)
{
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    if (p == end || !is_digit(*p))
        return nullptr;
    while (p != end && is_digit(*p))
        ++p;
    return p;
}

}  // namespace

int parse_pdb_atom_line(std::string_view line, pdb_atom_fields& fields)
{
    const char* const end = line.data() + line.size();
    const char* p = skip_white_space(line.data(), end);
    if (at_line_end(p, end))
        return -1;
    p = skip_white_space(skip_token(p, end), end);
    p = skip_integer(p, end);
    if (p == nullptr)
        return 0;

    std::string_view* const slots[] = {&fields.atom_name, &fields.residue_name,
                                       &fields.chain_id, &fields.residue_seq};
    int stored = 0;
    for (std::string_view* slot : slots) {
        p = skip_white_space(p, end);
        if (at_line_end(p, end))
            break;
        const char* const start = p;
        p = skip_token(p, end);
        const auto length = static_cast<std::size_t>(p - start);
        if (length > max_field_length)
            break;
        *slot = std::string_view(start, length);
        ++stored;
    }
    return stored;
}

void compose_atom_label(const pdb_atom_fields& fields, atom_label& label)
{
    char* out = label.text_;
    const std::string_view parts[] = {fields.atom_name, fields.residue_name, fields.residue_seq,
                                      fields.chain_id};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0)
            *out++ = '.';
        std::memcpy(out, parts[i].data(), parts[i].size());
        out += parts[i].size();
    }
    label.size_ = static_cast<std::size_t>(out - label.text_);
}

void write_atom_line(output_writer& out, const atom_label& label, std::string_view xyz_line)
{
    const std::string_view text = label.view();
    out.write(text);
    const std::size_t fill = text.size() < label_field_width ? label_field_width - text.size() : 0;
    out.write_blanks(fill + 1);
    out.write(xyz_line.substr(xyz_element_columns));
}

}  // namespace xyzlabel
