#include "output/pdb_writer.h"

#include "formats/xyz/xyz_frame_reader.h"
#include "formats/xyz/xyz_line_reader.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "pairing/elements.h"
#include "pairing/merge_loop.h"
#include "program/messages.h"
#include "program/run_failure.h"
#include "simd_masks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

namespace xyzlabel {

namespace {

// One coordinate token into its eight columns by the rule of
// format_pdb_coordinate; format_token takes the common spelling first, on
// the fast path, from the bits of its digits and full stops.
xyz_coordinates_result format_any_token(std::string_view token, char* to)
{
    char column[pdb_coordinate_width];
    switch (format_pdb_coordinate(token, column)) {
    case coordinate_format::written:
        std::memcpy(to, column, pdb_coordinate_width);
        break;
    case coordinate_format::not_number:
        return {xyz_coordinates_kind::not_number, token};
    case coordinate_format::too_wide:
        return {xyz_coordinates_kind::too_wide, token};
    }
    return {xyz_coordinates_kind::written, {}};
}

[[gnu::always_inline]] inline xyz_coordinates_result format_token(std::string_view token, std::uint64_t digits,
                                                                  std::uint64_t points, char* to)
{
    char column[pdb_coordinate_width];
    if (detail::format_common_coordinate(token.data(), token.size(), digits, points, column)) {
        std::memcpy(to, column, pdb_coordinate_width);
        return {xyz_coordinates_kind::written, {}};
    }
    return format_any_token(token, to);
}

}  // namespace

xyz_coordinates_result detail::format_xyz_coordinates_bytewise(std::string_view coordinates,
                                                               char (&columns)[pdb_coordinates_width])
{
    const char* p = coordinates.data();
    const char* const end = p + coordinates.size();
    for (std::size_t k = 0; k < 3; ++k) {
        while (p != end && simd::is_white_space(*p))
            ++p;
        if (p == end)
            return {xyz_coordinates_kind::too_few, {}};
        const char* const start = p;
        while (p != end && !simd::is_white_space(*p))
            ++p;
        const xyz_coordinates_result result = format_any_token(
            std::string_view(start, static_cast<std::size_t>(p - start)), columns + k * pdb_coordinate_width);
        if (result.kind != xyz_coordinates_kind::written)
            return result;
    }
    return {xyz_coordinates_kind::written, {}};
}

xyz_coordinates_result format_xyz_coordinates(std::string_view coordinates,
                                              char (&columns)[pdb_coordinates_width])
{
    // The token bounds from the white-space mask of the first 64 bytes,
    // without a branch per byte: bit i of `tokens` for a byte of a token
    // within the coordinates. Where the third token does not end within
    // them, the bytewise rule decides.
    constexpr std::size_t window = 64;
    const char* const text = coordinates.data();
    const std::size_t size = coordinates.size();
    const std::uint64_t within = size >= window ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
    const detail::coordinate_masks masks = detail::masks_of(text, size);
    const std::uint64_t tokens = ~masks.white_space & within;
    std::uint64_t starts = tokens & ~(tokens << 1);
    // The byte after each token that ends within the window.
    std::uint64_t ends = ~tokens & (tokens << 1);
    // Where the third token does not end within the window, the bytewise
    // rule decides; shorter coordinates end within it, and so does every
    // token that starts there.
    if (size >= window) {
        std::uint64_t third = ends & (ends - 1);
        third &= third - 1;
        if (third == 0)
            return detail::format_xyz_coordinates_bytewise(coordinates, columns);
    }
    // Each token is refused before a missing one is told, as the tokens
    // are read in turn.
    for (std::size_t k = 0; k < 3; ++k) {
        if (starts == 0)
            return {xyz_coordinates_kind::too_few, {}};
        const auto start = static_cast<std::size_t>(std::countr_zero(starts));
        const auto end = static_cast<std::size_t>(std::countr_zero(ends));
        starts &= starts - 1;
        ends &= ends - 1;
        const xyz_coordinates_result result =
            format_token({text + start, end - start}, masks.digits >> start, masks.points >> start,
                         columns + k * pdb_coordinate_width);
        if (result.kind != xyz_coordinates_kind::written)
            return result;
    }
    return {xyz_coordinates_kind::written, {}};
}

void write_pdb_atom_record(output_writer& out, std::string_view line, std::size_t coordinates_at,
                           const char (&columns)[pdb_coordinates_width])
{
    const std::size_t rest_at = coordinates_at + pdb_coordinates_width;
    const std::string_view rest = line.substr(rest_at);
    // The common record, of 96 bytes or fewer, goes as one block of that
    // many, its columns then written over: fixed copies instead of three
    // chosen by their sizes.
    constexpr std::size_t record_block = 96;
    static_assert(record_block <= 32 + line_reader::readable_past_end);
    if (line.size() <= record_block) {
        if (char* const to = out.reserve(record_block)) {
            std::memcpy(to, line.data(), record_block);
            std::memcpy(to + coordinates_at, columns, pdb_coordinates_width);
            out.commit(to + line.size());
            return;
        }
    }
    if (char* const to = out.reserve(line.size())) {
        std::memcpy(to, line.data(), coordinates_at);
        std::memcpy(to + coordinates_at, columns, pdb_coordinates_width);
        std::memcpy(to + rest_at, rest.data(), rest.size());
        out.commit(to + line.size());
        return;
    }
    out.write(line.substr(0, coordinates_at));
    out.write(std::string_view(columns, pdb_coordinates_width));
    out.write(rest);
}

std::string pdb_model_line(std::uint64_t serial)
{
    std::string number = std::to_string(serial);
    if (number.size() < 4)
        number.insert(0, 4 - number.size(), ' ');
    return "MODEL     " + number + "\n";
}

void pdb_form_writer::write_whole_line(std::string_view line)
{
    out_.write(line);
    if (line.empty() || line.back() != '\n')
        out_.write("\n");
}

void pdb_form_writer::begin_frame(std::int64_t frame)
{
    frame_ = frame;
    in_frame_ = true;
    model_line_due_ = layout_ == frame_layout::models;
}

void pdb_form_writer::write_model_line()
{
    model_line_due_ = false;
    out_.write(pdb_model_line(static_cast<std::uint64_t>(frame_)));
}

void pdb_form_writer::end_frame()
{
    in_frame_ = false;
    if (layout_ == frame_layout::models) {
        open_model();
        out_.write("ENDMDL\n");
    }
}

void pdb_form_writer::pair(const xyz_atom_line& atom, const atom_record& record, std::int64_t xyz_line_number)
{
    if (record.fields.coordinates_at == atom_fields::no_coordinate_columns)
        throw run_failure(messages::record_without_columns(settings_.pdb_name, record.line_number));
    char columns[pdb_coordinates_width];
    const xyz_coordinates_result result = format_xyz_coordinates(atom.coordinates, columns);
    switch (result.kind) {
    case xyz_coordinates_kind::written:
        break;
    case xyz_coordinates_kind::too_few:
        throw run_failure(messages::no_three_coordinates(settings_.xyz_name, xyz_line_number));
    case xyz_coordinates_kind::not_number:
        throw run_failure(messages::coordinate_not_a_number(settings_.xyz_name, xyz_line_number, result.token));
    case xyz_coordinates_kind::too_wide:
        throw run_failure(messages::coordinate_too_wide(settings_.xyz_name, xyz_line_number, result.token));
    }
    open_model();
    write_pdb_atom_record(out_, record.line, record.fields.coordinates_at, columns);
    if (layout_ == frame_layout::models && record.line.back() != '\n')
        out_.write("\n");
}

void pdb_form_writer::other_line(std::string_view line, std::int64_t line_number)
{
    const std::string_view name = record_name(line);
    if (!in_frame_) {
        // The lines after the frames, without the models that no frame
        // took.
        if (name == "MODEL" || name == "ENDMDL") {
            in_model_ = name == "MODEL";
            return;
        }
        if (in_model_)
            return;
        if (layout_ == frame_layout::models)
            write_whole_line(line);
        else
            out_.write(line);
        return;
    }
    if (layout_ == frame_layout::one_frame) {
        out_.write(line);
        return;
    }
    // The header once, without the source's MODEL records; the lines of
    // the frame's model's extent in every model.
    const pdb_model_extent& first = models_.front();
    if (frame_ == 1 && line_number < first.first_line) {
        if (name != "MODEL")
            write_whole_line(line);
        return;
    }
    const pdb_model_extent& model = models_.size() == 1 ? first : models_[static_cast<std::size_t>(frame_) - 1];
    if (line_number >= model.first_line && line_number <= model.last_line) {
        open_model();
        write_whole_line(line);
    }
}

void refuse_pdb_form_source(label_source source, std::string_view labels_name)
{
    if (source == label_source::mmcif)
        throw run_failure(messages::mmcif_for_pdb_format(labels_name));
    if (source != label_source::pdb)
        throw run_failure(messages::format_cannot_write(labels_name, extension_of(source), "pdb"));
}

void write_pdb_form(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings)
{
    refuse_pdb_form_source(settings.source, settings.pdb_name);
    const frame_layout layout = find_frame_layout(xyz);
    xyz_frame_reader frames(xyz, settings.xyz_name);
    pdb_records records(pdb, {settings.pdb_name, settings.xyz_name, settings.segment_as_chain});
    if (layout == frame_layout::models)
        records.survey();
    pdb_form_writer writer(out, settings, layout, records.models());
    records.hand_other_lines_to(&writer);
    merge_frames(frames, records, writer, settings);
}

}  // namespace xyzlabel
