#include "output/extxyz_writer.h"

#include "formats/label_source.h"

#include "formats/pdb/pdb_records.h"
#include "formats/xyz/extxyz_comment.h"
#include "pairing/merge_loop.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>

namespace xyzlabel {

namespace {

// A field of the label as a column: its bytes, or extxyz_empty_field for
// none, and white space within it written as extxyz_blank_in_field.
void write_label_field(output_writer& out, std::string_view field)
{
    if (field.empty()) {
        out.write(std::string_view(&extxyz_empty_field, 1));
        return;
    }
    for (std::size_t at = 0; at < field.size();) {
        std::size_t end = at;
        while (end < field.size() && !simd::is_white_space(field[end]))
            ++end;
        out.write(field.substr(at, end - at));
        if (end < field.size()) {
            out.write(std::string_view(&extxyz_blank_in_field, 1));
            ++end;
        }
        at = end;
    }
}

// The bytes of a field shorter than 16 bytes, which is read as 16, that
// may be white space: a blank or below, which the fast path leaves to the
// other, bytes that are white space and those that are not alike.
inline std::uint32_t blank_or_below_within(std::string_view field)
{
    return simd::in_range<16>(field.data(), '\0', ' ') & ((std::uint32_t{1} << field.size()) - 1);
}

// The blocks of the fast path: the species with its blanks, the values, and
// each label field, copied as whole blocks and cut back.
constexpr std::size_t species_block = 16;
constexpr std::size_t values_block = 64;
constexpr std::size_t label_block = 16;
// A field shorter than a block is one whose size has no bit of the block's.
static_assert(std::has_single_bit(label_block));
// What the fast path touches past the start of a line: the species block,
// the values block, a blank, and for each field its block (each field
// moving the next on by at most a block).
constexpr std::size_t touched = species_block + values_block + 1 + 4 * label_block;

// An empty field's column, as a block of the fast path.
constexpr char empty_field_block[label_block] = {extxyz_empty_field};

}  // namespace

void append_extxyz_properties(std::string& to, std::string_view further)
{
    to += "species:S:1:pos:R:3";
    to += further;
    for (const std::string_view name : extxyz_label_columns) {
        to += ':';
        to += name;
        to += ":S:1";
    }
}

namespace {

// Any line, piece by piece through the writer.
[[gnu::noinline]] void write_extxyz_atom_line_pieces(output_writer& out, std::string_view species,
                                                     std::size_t columns, std::string_view body, bool line_feed,
                                                     const atom_fields& fields)
{
    out.write(species);
    if (species.size() < columns)
        out.write_blanks(columns - species.size());
    out.write(body);
    for (const std::string_view field : {fields.atom_name, fields.residue_name, fields.residue_seq, fields.chain_id}) {
        out.write_blanks(1);
        write_label_field(out, field);
    }
    if (line_feed)
        out.write("\n");
}

}  // namespace

void write_extxyz_atom_line(output_writer& out, std::string_view species, std::size_t species_columns,
                            std::string_view values, const atom_fields& fields)
{
    const bool line_feed = !values.empty() && values.back() == '\n';
    const std::string_view body = values.substr(0, values.size() - (line_feed ? 1 : 0));
    const std::size_t columns = std::max(species_columns, species.size());
    const bool short_fields = ((fields.atom_name.size() | fields.residue_name.size() | fields.residue_seq.size() |
                                fields.chain_id.size()) & ~(label_block - 1)) == 0;
    if (short_fields && columns <= species_block && body.size() <= values_block &&
        (blank_or_below_within(fields.atom_name) | blank_or_below_within(fields.residue_name) |
         blank_or_below_within(fields.residue_seq) | blank_or_below_within(fields.chain_id)) == 0) {
        if (char* const to = out.reserve(touched)) {
            std::memset(to, ' ', species_block);
            to[0] = species.front();
            to[species.size() - 1] = species.back();
            char* end = to + columns;
            std::memcpy(end, body.data(), values_block);
            end += body.size();
            *end++ = ' ';
            // Each field as a block, cut back by the byte after it: a blank
            // between fields, the line feed after the last.
            const auto put = [&end](std::string_view field, char after) {
                const bool empty = field.empty();
                std::memcpy(end, empty ? empty_field_block : field.data(), label_block);
                end += empty ? 1 : field.size();
                *end++ = after;
            };
            put(fields.atom_name, ' ');
            put(fields.residue_name, ' ');
            put(fields.residue_seq, ' ');
            put(fields.chain_id, '\n');
            --end;
            out.commit(end + (line_feed ? 1 : 0));
            return;
        }
    }
    write_extxyz_atom_line_pieces(out, species, columns, body, line_feed, fields);
}

void extxyz_writer::count_line(const xyz_frame_start& start)
{
    if (!start.atoms)
        throw run_failure(messages::extxyz_needs_count_line(settings_.xyz_name));
    const std::string_view line = without_byte_order_mark(start.line);
    out_.write(line);
    if (line.empty() || line.back() != '\n')
        out_.write("\n");
}

void extxyz_writer::title_line(std::string_view line, std::int64_t line_number)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    const std::optional<extended_comment> extended = read_extended_comment(line);
    comment_.clear();
    if (extended && extended->properties) {
        const std::string_view written = *extended->properties;
        input_columns_.clear();
        append_unquoted(input_columns_, written);
        const column_list columns = read_column_list(input_columns_);
        if (columns.what != column_list::kind::usable)
            throw run_failure(messages::extxyz_columns_not_usable(settings_.xyz_name, line_number, written));
        for (const std::string_view name : extxyz_label_columns) {
            if (names_column(columns.further, name))
                throw run_failure(messages::extxyz_label_column_given(settings_.xyz_name, line_number, name));
        }
        const auto at = static_cast<std::size_t>(written.data() - line.data());
        columns_.clear();
        append_extxyz_properties(columns_, columns.further);
        comment_.append(line.substr(0, at));
        append_comment_value(comment_, columns_);
        comment_.append(line.substr(at + written.size()));
        values_ = columns.values;
    } else {
        comment_.append("Properties=");
        append_extxyz_properties(comment_, {});
        if (extended) {
            comment_.append(" ");
            comment_.append(line);
        } else if (!simd::is_blank_line(line)) {
            comment_.append(" comment=");
            append_comment_value(comment_, line);
        }
        values_ = 3;
    }
    comment_.append("\n");
    out_.write(comment_);
}

void extxyz_writer::report_values(std::int64_t xyz_line_number, std::uint64_t count) const
{
    throw run_failure(messages::extxyz_values_not_columns(settings_.xyz_name, xyz_line_number, count, values_));
}

void write_extxyz(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings)
{
    xyz_frame_reader frames(xyz, settings.xyz_name);
    extxyz_writer writer(out, settings);
    with_records(pdb, settings, [&](auto& records) { merge_frames(frames, records, writer, settings); });
}

}  // namespace xyzlabel
