/*
 * Writes each output line as a dotted atom label padded to a field, a space, then the XYZ
 * coordinates. compose_atom_label builds the label from the PDB fields, and write_atom_line sizes
 * the field from the element column's position. write_listing joins an XYZ frame reader and a
 * listing writer to the records reader that with_records gives, and passes them to merge_frames.
 */
#include "listing_writer.h"

#include "label_source.h"
#include "merge_loop.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace xyzlabel {

void compose_atom_label(const pdb_atom_fields& fields, atom_label& label)
{
    // The blanks are laid first, so the bytes past the label's text read as spaces that
    // write_atom_line copies as padding.
    std::memset(label.text_, ' ', atom_label::blank_run);
    char* out = label.text_;
    const std::string_view parts[] = {fields.atom_name, fields.residue_name, fields.residue_seq,
                                      fields.chain_id};
    // For example, CA, ALA, 12 and A give CA.ALA.12.A, size 11. An empty part still leaves its
    // dot.
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0)
            *out++ = '.';
        copy_bytes(out, parts[i].data(), parts[i].size());
        out += parts[i].size();
    }
    label.size_ = static_cast<std::size_t>(out - label.text_);
}

void detail::write_atom_line_composed(output_writer& out, const pdb_atom_fields& fields,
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
    const std::size_t field = std::max(text.size(), width);
    // When reserve gives no room, the writes below put out the same bytes piece by piece.
    if (char* to = out.reserve(field + 1 + coordinates.size())) {
        static_assert(label_field_width + 1 <= atom_label::blank_run);
        if (text.size() <= width) {
            // A label of 10 bytes in a width of 12 copies 13 bytes, text and blanks, so the
            // coordinates start at 13.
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
    out.write(text);
    out.write_blanks(field - text.size() + 1);
    out.write(coordinates);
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

}  // namespace xyzlabel
