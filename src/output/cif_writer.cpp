/*
 * Writes an mmCIF labels file back out with the coordinates of each XYZ atom line in place of its
 * Cartn_x, Cartn_y and Cartn_z values, keeping every other byte as read. write_cif_form refuses
 * any source but mmCIF, finds the frame layout, has the records surveyed for the model layout, and
 * registers cif_form_writer for the file's other lines. merge_frames then drives begin_frame,
 * pair, end_frame and other_line; finish must come last. Each row goes through write_cif_row,
 * which applies a few non-overlapping span edits, or through write_cif_pairs_as_loop for a
 * one-atom pair-form category. The writer shares frame_, line_open_ and a held pair-form tail
 * across these calls.
 */
#include "output/cif_writer.h"

#include "io/output_writer.h"
#include "output/pdb_coordinate.h"
#include "pairing/merge_loop.h"
#include "program/messages.h"
#include "program/run_failure.h"
#include "simd_masks.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

namespace xyzlabel {

namespace {

// A number as text, in a buffer of its own; `lead` goes before it.
class number_text {
public:
    // The lead is copied, then the digits follow it, and size_ counts both. A uint64 has at most
    // 20 digits, so with the one-byte lead used here the text fits in 24 bytes. For example, lead
    // " " and 7 gives " 7", size 2.
    number_text(std::uint64_t number, std::string_view lead)
    {
        std::memcpy(digits_, lead.data(), lead.size());
        const auto result = std::to_chars(digits_ + lead.size(), digits_ + sizeof digits_, number);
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
        // Insertion sort on `at`. There are at most four edits, so this is cheap, and the copy
        // loop below needs them in text order.
        for (std::size_t j = i; j > 0 && edits[j].at < edits[j - 1].at; --j)
            std::swap(edits[j], edits[j - 1]);
    }
    // The final size is the text's size, minus each replaced span, plus its new text. For example,
    // a 40-byte row whose 6-byte x value becomes "1.25" ends up 38 bytes.
    std::size_t size = text.size();
    for (std::size_t i = 0; i < count; ++i)
        size = size - edits[i].size + edits[i].text.size();
    // reserve may give no buffer. In that case each piece goes through write, and commit is called
    // only when the pieces were copied into the reservation.
    char* to = out.reserve(size);
    const auto put = [&](std::string_view piece) {
        if (to == nullptr) {
            out.write(piece);
            return;
        }
        std::memcpy(to, piece.data(), piece.size());
        to += piece.size();
    };
    // `from` is the next unwritten byte. The gap before each edit is copied, then the edit's text,
    // then the replaced span is skipped.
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
    // There are at most four edits: three coordinates and the model number.
    std::array<edit, 4> edits;
    std::size_t count = 0;
    const auto replace = [&](cif_span span, std::string_view text) {
        if (span.present())
            edits[count++] = {span.at, span.size, text};
    };
    replace(row.cartn_x, xyz.x);
    replace(row.cartn_y, xyz.y);
    replace(row.cartn_z, xyz.z);
    // The number is built even without a model, so that its text outlives the edits that point
    // into it. The leading blank is kept for an appended number and dropped by substr(1) when a
    // value is replaced. For model 3, " 3" is appended, or "3" replaces the old value.
    const number_text number(model.value_or(0), " ");
    if (model) {
        if (row.model_num.present()) {
            replace(row.model_num, number.text().substr(1));
        } else if (row.tags.empty()) {
            // A zero-size edit at values_end inserts the number without removing anything, ahead
            // of any comment or line feed.
            edits[count++] = {row.values_end, 0, number.text()};
        }
    }
    write_edited(out, row.text, edits.data(), count);
}

void write_cif_model_number_tag(output_writer& out, const cif_atom_row& first_row)
{
    // If the row shares its line with the header's last tag, the added tag needs a line of its
    // own.
    if (!first_row.starts_line)
        out.write("\n");
    out.write(cif_model_number_tag);
    out.write("\n");
}

void write_cif_pairs_as_loop(output_writer& out, const cif_atom_row& row, const cif_coordinates& xyz,
                             std::uint64_t model, bool header)
{
    // The caller passes header for frame 1 only, so the tags appear once, ahead of every frame's
    // row.
    if (header) {
        out.write("loop_\n");
        for (const cif_span tag : row.tags) {
            out.write(token_text(row, tag));
            out.write("\n");
        }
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
    // Each value whose span is a coordinate's or the model column's is replaced. Every other value
    // is copied as read.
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
    // The number goes last, matching the tag that the header adds at the end.
    if (!row.model_num.present())
        put(number.text());
    if (line_started)
        out.write("\n");
}

xyz_coordinates_result detail::find_xyz_coordinates_bytewise(std::string_view coordinates, cif_coordinates& xyz)
{
    // Each token is found by skipping white space, then taking the run of other bytes. Running out
    // first gives too_few, and a non-number gives not_number with that token.
    std::string_view* const tokens[] = {&xyz.x, &xyz.y, &xyz.z};
    std::size_t at = 0;
    for (std::string_view* const token : tokens) {
        while (at < coordinates.size() && simd::is_white_space(coordinates[at]))
            ++at;
        if (at == coordinates.size())
            return {xyz_coordinates_kind::too_few, {}};
        const std::size_t start = at;
        while (at < coordinates.size() && !simd::is_white_space(coordinates[at]))
            ++at;
        *token = coordinates.substr(start, at - start);
        if (!is_decimal_number(*token))
            return {xyz_coordinates_kind::not_number, *token};
    }
    return {xyz_coordinates_kind::written, {}};
}

xyz_coordinates_result find_xyz_coordinates(std::string_view coordinates, cif_coordinates& xyz)
{
    // The token bounds from the masks of the first 64 bytes, as the PDB
    // format finds them; longer coordinates go byte by byte.
    constexpr std::size_t window = 64;
    const char* const text = coordinates.data();
    const std::size_t size = coordinates.size();
    // The masks hold 64 bits, and (1 << size) below needs size under 64.
    if (size >= window)
        return detail::find_xyz_coordinates_bytewise(coordinates, xyz);
    // For size 5 this is 0b11111; bytes past the view never count as a token.
    const std::uint64_t within = (std::uint64_t{1} << size) - 1;
    const detail::coordinate_masks masks = detail::masks_of(text, size);
    const std::uint64_t tokens = ~masks.white_space & within;
    // A start is a token byte whose previous byte is not one, and an end is the first non-token
    // byte after a token. For "1 -2" the tokens are 0b1101, the starts bits 0 and 2, and the ends
    // bits 1 and 4, giving "1" and "-2".
    std::uint64_t starts = tokens & ~(tokens << 1);
    std::uint64_t ends = ~tokens & (tokens << 1);
    std::string_view* const found[] = {&xyz.x, &xyz.y, &xyz.z};
    for (std::string_view* const token : found) {
        if (starts == 0)
            return {xyz_coordinates_kind::too_few, {}};
        const auto start = static_cast<std::size_t>(std::countr_zero(starts));
        const auto end = static_cast<std::size_t>(std::countr_zero(ends));
        // Clearing the lowest start and end moves on to the next token's pair.
        starts &= starts - 1;
        ends &= ends - 1;
        *token = {text + start, end - start};
        // The common number, digits with at most one full stop after an
        // optional minus, is known from the masks; any other token (an
        // exponent, a plus) is read.
        std::uint64_t bytes = ((std::uint64_t{1} << end) - 1) & ~((std::uint64_t{1} << start) - 1);
        // A leading minus is taken off the lowest bit, so only digits and points remain to be
        // checked.
        if (text[start] == '-')
            bytes &= bytes - 1;
        // For "-1.5", the bits left are two digits and one point, so the token is common and is
        // not read.
        const bool common = (bytes & ~(masks.digits | masks.points)) == 0 && (bytes & masks.digits) != 0 &&
                            std::popcount(bytes & masks.points) <= 1;
        if (!common && !is_decimal_number(*token))
            return {xyz_coordinates_kind::not_number, *token};
    }
    return {xyz_coordinates_kind::written, {}};
}

void cif_form_writer::write(std::string_view text)
{
    if (text.empty())
        return;
    out_.write(text);
    // Only the last byte matters to end_frame.
    line_open_ = text.back() != '\n';
}

void cif_form_writer::check_loop(const cif_atom_row& first_row)
{
    // This is checked at the first pair, so the failure comes before any row is written.
    if (!records_.has_coordinates())
        throw run_failure(messages::cif_without_coordinates(settings_.pdb_name));
    // The column every frame's rows carry their frame's number in, after
    // the header's last tag.
    if (layout_ == frame_layout::models && !records_.has_model_number() && !records_.pair_form())
        write_cif_model_number_tag(out_, first_row);
}

void cif_form_writer::pair(const xyz_atom_line& atom, const cif_atom_row& row, std::int64_t xyz_line_number)
{
    cif_coordinates xyz;
    const xyz_coordinates_result result = find_xyz_coordinates(atom.coordinates, xyz);
    if (result.kind == xyz_coordinates_kind::too_few)
        throw run_failure(messages::no_three_coordinates(settings_.xyz_name, xyz_line_number));
    if (result.kind != xyz_coordinates_kind::written)
        throw run_failure(messages::coordinate_not_a_number(settings_.xyz_name, xyz_line_number, result.token));
    // check_loop runs once, just before the first row, so an added tag lands right after the
    // header's last tag.
    if (first_pair_) {
        first_pair_ = false;
        check_loop(row);
    }
    if (layout_ == frame_layout::one_frame) {
        write_cif_row(out_, row, xyz);
        // An empty row counts as an open line.
        line_open_ = row.text.empty() || row.text.back() != '\n';
    } else if (records_.pair_form()) {
        write_cif_pairs_as_loop(out_, row, xyz, static_cast<std::uint64_t>(frame_), frame_ == 1);
        // write_cif_pairs_as_loop leaves no line open for end_frame to close.
        line_open_ = false;
        if (frame_ == 1) {
            // From the last value's line end on: comments and blank lines.
            const std::string_view tail = row.text.substr(row.values_end);
            // Without a line feed after the values, nothing of the tail is kept. The tail is taken
            // from frame 1's row only, and held until finish or the first line after the rows.
            const std::size_t line_end = tail.find('\n');
            pairs_tail_.assign(line_end == std::string_view::npos ? std::string_view() : tail.substr(line_end + 1));
            pairs_tail_due_ = true;
        }
    } else {
        write_cif_row(out_, row, xyz, static_cast<std::uint64_t>(frame_));
        line_open_ = row.text.empty() || row.text.back() != '\n';
    }
}

void cif_form_writer::end_frame()
{
    // In the one-frame layout, rows stay exactly as read.
    if (layout_ == frame_layout::models && line_open_) {
        out_.write("\n");
        line_open_ = false;
    }
}

void cif_form_writer::write_pairs_tail()
{
    // The flag is cleared first, so the tail is written at most once.
    if (pairs_tail_due_) {
        pairs_tail_due_ = false;
        write(pairs_tail_);
    }
}

void cif_form_writer::finish() { write_pairs_tail(); }

void cif_form_writer::other_line(std::string_view text, std::int64_t)
{
    // Lines inside models or of unknown place are written as read. After the rows, the held
    // pair-form tail goes first. Header lines are written only for frame 1, and lines outside
    // models are dropped.
    switch (records_.text_place()) {
    case cif_text_place::unknown:
    case cif_text_place::within_model:
        break;
    case cif_text_place::after_rows:
        write_pairs_tail();
        break;
    case cif_text_place::before_rows:
        // The header once, not again with the file read again for a frame.
        if (frame_ > 1)
            return;
        break;
    case cif_text_place::outside_models:
        return;
    }
    write(text);
}

void refuse_cif_form_source(label_source source, std::string_view labels_name)
{
    // A PDB file gets its own message; any other non-mmCIF source gets the generic one.
    if (source == label_source::pdb)
        throw run_failure(messages::pdb_for_cif_format(labels_name));
    if (source != label_source::mmcif)
        throw run_failure(messages::format_cannot_write(labels_name, extension_of(source), "cif"));
}

void write_cif_form(line_reader& xyz, line_reader& labels, output_writer& out, const merge_settings& settings)
{
    refuse_cif_form_source(settings.source, settings.pdb_name);
    const frame_layout layout = find_frame_layout(xyz);
    xyz_frame_reader frames(xyz, settings.xyz_name);
    cif_records records(labels, {settings.pdb_name, settings.xyz_name});
    // The survey is needed only for the model layout.
    if (layout == frame_layout::models)
        records.survey();
    cif_form_writer writer(out, settings, layout, records);
    // The records keep a pointer to the writer, which outlives merge_frames here.
    records.hand_other_lines_to(&writer);
    merge_frames(frames, records, writer, settings);
    // A pair-form tail still held after the last frame is written here.
    writer.finish();
}

}  // namespace xyzlabel
