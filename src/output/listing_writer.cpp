/*
 * Writes the listing, in which each XYZ atom line paired with a record from the file of labels
 * becomes a label, blanks filling its field, and the XYZ coordinates. write_listing builds an
 * xyz_frame_reader and a writer: a listing_writer for the default label, a custom_label_writer
 * otherwise. with_records then runs merge_frames over the records reader, which drives the
 * writer's frame and pair calls. Each atom line tries to reserve room in the output and copy
 * straight into it, and falls back to piecewise writes when reserve returns null.
 */
#include "output/listing_writer.h"

#include "formats/label_source.h"
#include "pairing/merge_loop.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <iterator>
#include <cstring>

namespace xyzlabel {

void compose_atom_label(const atom_fields& fields, atom_label& label)
{
    // Only the first blank_run bytes are blanked, so that write_atom_line can copy width + 1 bytes
    // in one block; whatever the label leaves of them stays blank.
    std::memset(label.text_, ' ', atom_label::blank_run);
    char* out = label.text_;
    const std::string_view parts[] = {fields.atom_name, fields.residue_name, fields.residue_seq,
                                      fields.chain_id};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0)
            *out++ = '.';
        copy_bytes(out, parts[i].data(), parts[i].size());
        out += parts[i].size();
    }
    // Worked example: "CA", "ALA", "12" and "A" give "CA.ALA.12.A", a size of 2+1+3+1+2+1+1 = 11.
    label.size_ = static_cast<std::size_t>(out - label.text_);
}

void detail::write_atom_line_composed(output_writer& out, const atom_fields& fields,
                                      std::string_view coordinates, std::size_t element_field)
{
    atom_label label;
    compose_atom_label(fields, label);
    write_atom_line(out, label, coordinates, element_field);
}

void write_atom_line(output_writer& out, const atom_label& label, std::string_view coordinates,
                     std::size_t element_field)
{
    const std::string_view text = label.view();
    const std::size_t width = element_field + label_field_extra;
    // Worked example: an element field of 10 gives a width of 19, so an 11-byte label is padded to
    // 19 columns and the coordinates start after one more blank; a label longer than the width
    // sets the field itself.
    const std::size_t field = std::max(text.size(), width);
    if (char* to = out.reserve(field + 1 + coordinates.size())) {
        static_assert(label_field_width + 1 <= atom_label::blank_run);
        if (text.size() <= width) {
            // The copy takes the label together with the blanks behind it, which
            // compose_atom_label left; the static_assert keeps width + 1 within the blanked run
            // for element fields of up to ten columns.
            std::memcpy(to, label.text_, width + 1);
        } else {
            copy_bytes(to, text.data(), text.size());
            to[text.size()] = ' ';
        }
        to += field + 1;
        copy_bytes(to, coordinates.data(), coordinates.size());
        out.commit(to + coordinates.size());
        return;
    }
    // Reserve failed, so the same bytes go through the writer's own calls.
    out.write(text);
    out.write_blanks(field - text.size() + 1);
    out.write(coordinates);
}

void write_atom_line(output_writer& out, std::span<const std::string_view> label, std::size_t label_size,
                     std::string_view coordinates, std::size_t element_field)
{
    const std::size_t field = std::max(label_size, element_field + label_field_extra);
    if (char* to = out.reserve(field + 1 + coordinates.size())) {
        char* const start = to;
        for (const std::string_view piece : label) {
            copy_bytes(to, piece.data(), piece.size());
            to += piece.size();
        }
        // Blanks the rest of the field plus the separating blank, which is always at least one
        // byte, because field is never less than label_size.
        std::memset(to, ' ', field + 1 - label_size);
        to = start + field + 1;
        copy_bytes(to, coordinates.data(), coordinates.size());
        out.commit(to + coordinates.size());
        return;
    }
    for (const std::string_view piece : label)
        out.write(piece);
    out.write_blanks(field - label_size + 1);
    out.write(coordinates);
}

custom_label_writer::custom_label_writer(output_writer& out, const label_format& format) : out_(out)
{
    // Slot 2i holds the text before part i, and slot 2i+1 is left empty for pair to fill;
    // text_size_ totals the fixed text.
    for (const label_format::piece& piece : format.pieces()) {
        parts_.push_back(piece.part);
        pieces_.push_back(piece.text_before);
        pieces_.emplace_back();
        text_size_ += piece.text_before.size();
    }
    pieces_.push_back(format.text_after());
    text_size_ += format.text_after().size();
}

std::string_view custom_label_writer::index_text()
{
    // Twenty bytes hold every std::uint64_t in decimal, so to_chars cannot run short.
    const char* const end = std::to_chars(std::begin(index_digits_), std::end(index_digits_), index_).ptr;
    return {index_digits_, static_cast<std::size_t>(end - index_digits_)};
}

namespace {

// The stream of one records reader, a function of its own: the two streams
// in one function share its registers, and cost each record 8 more
// instructions.
template <typename Records>
[[gnu::noinline]] void list_frames(xyz_frame_reader& frames, Records& records, listing_writer& writer,
                                   const merge_settings& settings)
{
    merge_frames(frames, records, writer, settings);
}

}  // namespace

void write_listing(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings)
{
    xyz_frame_reader frames(xyz, settings.xyz_name);
    listing_writer writer(out);
    with_records(pdb, settings, [&](auto& records) { list_frames(frames, records, writer, settings); });
}

void write_listing(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings,
                   const label_format& label)
{
    // The default label keeps the listing_writer path, with its block-copied labels.
    if (label.is_default()) {
        write_listing(xyz, pdb, out, settings);
        return;
    }
    xyz_frame_reader frames(xyz, settings.xyz_name);
    custom_label_writer writer(out, label);
    // A custom label may name any field, so every_label_field is passed to with_records.
    with_records(
        pdb, settings, [&](auto& records) { merge_frames(frames, records, writer, settings); },
        cif_row_parts::every_label_field);
}

}  // namespace xyzlabel
