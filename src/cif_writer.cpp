/*
 * Rewrites mmCIF _atom_site rows with new coordinates and, for a trajectory, a model number.
 * write_cif_row turns a row into at most four non-overlapping edits of its text, and write_edited
 * sorts them and splices them in, keeping every other byte as read. write_cif_model_number_tag
 * adds the model tag to a loop header that lacks it, before the first row of the first frame.
 * write_cif_pairs_as_loop rebuilds a pair-form category token by token as a one-row loop instead,
 * since that form cannot hold several models.
 */
#include "cif_writer.h"

#include "output_writer.h"

#include <array>
#include <charconv>
#include <cstring>

namespace xyzlabel {

namespace {

// A number as text, in a buffer of its own; `lead` goes before it.
class number_text {
public:
    // The lead is copied first and the digits follow it; 24 bytes hold the 20 digits of the
    // largest uint64_t plus a lead of up to four bytes.
    number_text(std::uint64_t number, std::string_view lead)
    {
        std::memcpy(digits_, lead.data(), lead.size());
        const auto result = std::to_chars(digits_ + lead.size(), digits_ + sizeof digits_, number);
        // size_ counts lead and digits together: 42 with lead " " gives " 42", size 3.
        size_ = static_cast<std::size_t>(result.ptr - digits_);
    }
    std::string_view text() const { return {digits_, size_}; }

private:
    char digits_[24];
    std::size_t size_;
};

// Bytes [at, at + size) of a row's text written as `text`.
struct edit {
    std::size_t at;
    std::size_t size;
    std::string_view text;
};

// The row's text with its edits, which do not overlap, applied.
void write_edited(output_writer& out, std::string_view text, edit* edits, std::size_t count)
{
    // Columns stand in any order: the few edits are put in the text's.
    for (std::size_t i = 1; i < count; ++i) {
        // Insertion sort by start offset, cheap for four edits; the ascending order keeps each
        // kept piece between edits at a non-negative length.
        for (std::size_t j = i; j > 0 && edits[j].at < edits[j - 1].at; --j)
            std::swap(edits[j], edits[j - 1]);
    }
    // Each edit swaps its bytes for its text: a 40-byte row whose 6-byte "12.345" becomes
    // "12.3456789" is written as 44 bytes.
    std::size_t size = text.size();
    for (std::size_t i = 0; i < count; ++i)
        size = size - edits[i].size + edits[i].text.size();
    // With a block, pieces are copied into it and commit gets their end; with null, each piece
    // goes through write instead.
    char* to = out.reserve(size);
    const auto put = [&](std::string_view piece) {
        if (to == nullptr) {
            out.write(piece);
            return;
        }
        std::memcpy(to, piece.data(), piece.size());
        to += piece.size();
    };
    // from walks the original text, resuming past each edit's replaced bytes; an edit of size 0
    // only inserts.
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        put(text.substr(from, edits[i].at - from));
        put(edits[i].text);
        from = edits[i].at + edits[i].size;
    }
    put(text.substr(from));
    if (to != nullptr)
        out.commit(to);
}

std::string_view token_text(const cif_atom_row& row, cif_span span) { return row.text.substr(span.at, span.size); }

}  // namespace

void write_cif_row(output_writer& out, const cif_atom_row& row, const cif_coordinates& xyz,
                   std::optional<std::uint64_t> model)
{
    std::array<edit, 4> edits;
    std::size_t count = 0;
    const auto replace = [&](cif_span span, std::string_view text) {
        if (span.present())
            edits[count++] = {span.at, span.size, text};
    };
    replace(row.cartn_x, xyz.x);
    replace(row.cartn_y, xyz.y);
    replace(row.cartn_z, xyz.z);
    // The number carries a leading blank (and is 0, unused, without a model): an inserted value
    // needs it to part it from the last value, while a replaced value drops it with substr(1).
    const number_text number(model.value_or(0), " ");
    if (model) {
        if (row.model_num.present()) {
            replace(row.model_num, number.text().substr(1));
        } else if (row.tags.empty()) {
            edits[count++] = {row.values_end, 0, number.text()};
        }
    }
    write_edited(out, row.text, edits.data(), count);
}

void write_cif_model_number_tag(output_writer& out, const cif_atom_row& first_row)
{
    if (!first_row.starts_line)
        out.write("\n");
    out.write(cif_model_number_tag);
    out.write("\n");
}

void write_cif_pairs_as_loop(output_writer& out, const cif_atom_row& row, const cif_coordinates& xyz,
                             std::uint64_t model, bool header)
{
    if (header) {
        out.write("loop_\n");
        for (const cif_span tag : row.tags) {
            out.write(token_text(row, tag));
            out.write("\n");
        }
        // The added tag comes last, matching the model value put after the row's values below.
        if (!row.model_num.present()) {
            out.write(cif_model_number_tag);
            out.write("\n");
        }
    }
    const number_text number(model, "");
    bool line_started = false;
    const auto put = [&](std::string_view value) {
        // A text field opens at a line's start and closes with a line's ;.
        if (value.starts_with(';') && value.find('\n') != std::string_view::npos) {
            if (line_started)
                out.write("\n");
            out.write(value);
            out.write("\n");
            line_started = false;
            return;
        }
        if (line_started)
            out.write(" ");
        out.write(value);
        line_started = true;
    };
    // Values are matched to the coordinate and model columns by span, so each replacement keeps
    // its column's place in the row.
    for (const cif_span value : row.values) {
        if (value == row.cartn_x)
            put(xyz.x);
        else if (value == row.cartn_y)
            put(xyz.y);
        else if (value == row.cartn_z)
            put(xyz.z);
        else if (value == row.model_num)
            put(number.text());
        else
            put(token_text(row, value));
    }
    if (!row.model_num.present())
        put(number.text());
    if (line_started)
        out.write("\n");
}

}  // namespace xyzlabel
