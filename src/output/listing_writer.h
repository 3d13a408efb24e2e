#ifndef XYZLABEL_LISTING_WRITER_H
#define XYZLABEL_LISTING_WRITER_H

#include "formats/pdb/pdb_record_reader.h"
#include "formats/pdb/pdb_records.h"
#include "formats/xyz/xyz_frame_reader.h"
#include "formats/xyz/xyz_line_reader.h"
#include "io/output_writer.h"
#include "pairing/label_format.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace xyzlabel {

// "atom.residue.sequence.chain": the residue sequence number comes before
// the chain identifier, the reverse of their order in the record.
class atom_label {
public:
    static constexpr std::size_t capacity = 4 * max_field_length + 3;
    atom_label() { std::memset(text_, ' ', blank_run); }
    std::string_view view() const { return {text_, size_}; }

private:
    friend void compose_atom_label(const atom_fields& fields, atom_label& label);
    friend void write_atom_line(output_writer& out, const atom_label& label,
                                std::string_view coordinates, std::size_t element_field);
    // The bytes after a shorter label are kept blank up to this many, so a
    // label and the blanks that fill its field are copied as one block.
    static constexpr std::size_t blank_run = 32;
    char text_[capacity];
    std::size_t size_ = 0;
};

// Each field holds at most max_field_length bytes, as parse_pdb_atom_line
// leaves them.
void compose_atom_label(const atom_fields& fields, atom_label& label);

// The label field takes the XYZ element field's place in the output, nine
// columns wider, and a blank after it: every byte from the coordinates on
// lands ten columns right of where it stood in the XYZ line. For the
// common element field of ten columns the label field is 19 columns.
inline constexpr std::size_t label_field_extra = 9;
inline constexpr std::size_t label_field_width = 10 + label_field_extra;

// Writes the label filled with blanks to `element_field` + 9 columns (a
// longer label is written whole), a blank, and `coordinates`, as
// split_xyz_atom_line gives them with the width of their element field
// (at most ten columns).
void write_atom_line(output_writer& out, const atom_label& label, std::string_view coordinates,
                     std::size_t element_field);

// How many bytes past its start each field given to the next
// write_atom_line must be readable: as many as a line_reader keeps readable
// past every line (line_reader::readable_past_end), so fields read from its
// lines by read_pdb_line always are.
inline constexpr std::size_t field_block = 16;

// The same for the coordinates: as many bytes past their start, at least.
inline constexpr std::size_t coordinates_block = 64;

namespace detail {
// write_atom_line below through an atom_label: its way for long fields.
void write_atom_line_composed(output_writer& out, const atom_fields& fields, std::string_view coordinates,
                              std::size_t element_field);
}  // namespace detail

// The same with the label of `fields`, composed straight into the output:
// each field of at most field_block bytes is copied as one block of that
// many bytes, and coordinates of at most coordinates_block bytes as one
// block of that many, so each must be readable that far from its start.
// Inlined into each writer's stream, one for each records reader: called,
// the short label's copies cost as much again.
[[gnu::always_inline]] inline void write_atom_line(output_writer& out, const atom_fields& fields,
                                                   std::string_view coordinates, std::size_t element_field)
{
    // The label's field is laid with blanks, and each label field is then
    // copied over it as one block of field_block bytes; the bytes copied
    // past the label's end are blanked again. At most four blocks, three
    // full stops and a block of blanks past them are touched before the
    // coordinates. A longer field, or longer coordinates, take the label's
    // own path.
    constexpr std::size_t touched = 4 * field_block + 3 + field_block;
    constexpr std::size_t field_blanks = 32;
    static_assert(touched >= field_blanks && field_blanks >= label_field_width + 1);
    // Every field shorter than field_block (a field of exactly that many
    // bytes takes the other path, which writes the same).
    static_assert(std::has_single_bit(field_block));
    const bool short_fields = ((fields.atom_name.size() | fields.residue_name.size() | fields.residue_seq.size() |
                                fields.chain_id.size()) & ~(field_block - 1)) == 0;
    // The coordinates of an XYZ line, of 64 bytes or fewer, likewise go as
    // one block of 64: a fixed copy instead of one chosen by their size.
    const bool short_line = short_fields && coordinates.size() <= coordinates_block;
    char* const to = short_line ? out.reserve(touched + coordinates_block) : nullptr;
    if (to == nullptr) [[unlikely]] {
        detail::write_atom_line_composed(out, fields, coordinates, element_field);
        return;
    }
    std::memset(to, ' ', field_blanks);
    char* end = to;
    const auto put = [&end](std::string_view field) {
        std::memcpy(end, field.data(), field_block);
        end += field.size();
    };
    put(fields.atom_name);
    *end++ = '.';
    put(fields.residue_name);
    *end++ = '.';
    put(fields.residue_seq);
    *end++ = '.';
    put(fields.chain_id);
    std::memset(end, ' ', field_block);
    const std::size_t width = element_field + label_field_extra;
    char* const coordinates_at = to + std::max(static_cast<std::size_t>(end - to), width) + 1;
    std::memcpy(coordinates_at, coordinates.data(), coordinates_block);
    out.commit(coordinates_at + coordinates.size());
}

// The same with a label of any length, given as the pieces it is made of,
// `label_size` bytes in all.
void write_atom_line(output_writer& out, std::span<const std::string_view> label, std::size_t label_size,
                     std::string_view coordinates, std::size_t element_field);

// The listing, a writer over the paired stream (merge_loop.h): each frame's
// count line and title as read, then one labelled line per pair.
class listing_writer {
public:
    static constexpr bool copies_records = false;
    static constexpr bool writes_every_atom_line = false;

    explicit listing_writer(output_writer& out) : out_(out) {}
    void count_line(const xyz_frame_start& start) { out_.write(start.line); }
    void title_line(std::string_view line, std::int64_t) { out_.write(line); }
    void begin_frame(std::int64_t) {}
    template <typename Record>
    void pair(const xyz_atom_line& atom, const Record& record, std::int64_t)
    {
        write_atom_line(out_, record.fields, atom.coordinates, atom.element_field);
    }
    void end_frame() {}

private:
    output_writer& out_;
};

// The listing with a label of other fields (--label), a writer over the
// paired stream as listing_writer is. The label is written piece by piece
// straight into the output: the format's text, the same for every line,
// and the fields the record's label_field gives (the atom's number in its
// frame is the writer's own), filled to its field as the default label is;
// nothing is allocated per line. The pieces of text are views into
// `format`, which must outlive the writer.
class custom_label_writer {
public:
    static constexpr bool copies_records = false;
    static constexpr bool writes_every_atom_line = false;

    custom_label_writer(output_writer& out, const label_format& format);
    void count_line(const xyz_frame_start& start) { out_.write(start.line); }
    void title_line(std::string_view line, std::int64_t) { out_.write(line); }
    void begin_frame(std::int64_t) { index_ = 0; }
    template <typename Record>
    void pair(const xyz_atom_line& atom, const Record& record, std::int64_t)
    {
        // The lines written count, from 1 in each frame; a dropped pair does
        // not reach the writer.
        ++index_;
        std::size_t size = text_size_;
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            const label_part part = parts_[i];
            const std::string_view field = part == label_part::index ? index_text() : label_field(record, part);
            pieces_[2 * i + 1] = field;
            size += field.size();
        }
        write_atom_line(out_, pieces_, size, atom.coordinates, atom.element_field);
    }
    void end_frame() {}

private:
    std::string_view index_text();

    output_writer& out_;
    std::vector<label_part> parts_;
    // The text before each field, the field, ..., the text after the last:
    // the fields' places are filled for each pair.
    std::vector<std::string_view> pieces_;
    std::size_t text_size_ = 0;
    std::uint64_t index_ = 0;
    char index_digits_[20];
};

struct merge_settings;

// Writes the listing of the XYZ file `xyz` labelled from the file of labels
// `pdb`, a PDB or an mmCIF file as `settings.source` says (merge_frames
// with a listing_writer).
void write_listing(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings);
// The same with the label `label` (merge_frames with a custom_label_writer,
// or with a listing_writer for the default label).
void write_listing(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings,
                   const label_format& label);

}  // namespace xyzlabel

#endif
