#include "pdb_writer.h"

#include "elements.h"
#include "line_reader.h"
#include "merge_loop.h"
#include "messages.h"
#include "output_writer.h"
#include "run_failure.h"
#include "simd_masks.h"
#include "xyz_line_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace xyzlabel {

xyz_coordinates_result format_xyz_coordinates(std::string_view coordinates,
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
        const std::string_view token(start, static_cast<std::size_t>(p - start));
        char column[pdb_coordinate_width];
        switch (format_pdb_coordinate(token, column)) {
        case coordinate_format::written:
            std::memcpy(columns + k * pdb_coordinate_width, column, pdb_coordinate_width);
            break;
        case coordinate_format::not_number:
            return {xyz_coordinates_kind::not_number, token};
        case coordinate_format::too_wide:
            return {xyz_coordinates_kind::too_wide, token};
        }
    }
    return {xyz_coordinates_kind::written, {}};
}

void write_pdb_atom_record(output_writer& out, std::string_view line, std::size_t coordinates_at,
                           const char (&columns)[pdb_coordinates_width])
{
    const std::size_t rest_at = coordinates_at + pdb_coordinates_width;
    const std::string_view rest = line.substr(rest_at);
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

namespace {

// The PDB format's one call of read_pdb_line and of split_xyz_atom_line's
// rule, each kept out of line: the listing's loop, the other caller, has
// them inlined, which the compiler does only for a function with one caller.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
pdb_line_kind read_record(std::string_view line, pdb_atom_fields& fields)
{
    return read_pdb_line(line, fields);
}

xyz_atom_line split_atom_line(std::string_view line)
{
    return detail::split_xyz_atom_line_bytewise(line);
}

// Records that belong to the atoms they follow: the atom region of a model
// runs through the last of them.
bool is_atom_companion(std::string_view name)
{
    return name == "TER" || name == "ANISOU" || name == "SIGATM" || name == "SIGUIJ";
}

// The XYZ file frame by frame: the atom lines of the current frame, then the
// count line that begins the next.
class xyz_frames {
public:
    xyz_frames(line_reader& reader, const merge_settings& settings) : reader_(reader), settings_(settings) {}

    // Reads the first frame's count line and title. Without a count line the
    // file is one frame whose atom lines never end.
    void start()
    {
        const auto count = reader_.next_line();
        if (!count) {
            atoms_left_ = 0;
            return;
        }
        line_number_ = 1;
        atoms_left_ = count_line_value(without_byte_order_mark(*count))
                          .value_or(std::numeric_limits<std::uint64_t>::max());
        if (reader_.next_line())
            line_number_ = 2;
        else
            atoms_left_ = 0;
    }

    // The current frame's next atom line; nothing once its atom lines have
    // all been read or the file has ended.
    std::optional<std::string_view> next_atom()
    {
        if (atoms_left_ == 0)
            return std::nullopt;
        const auto line = reader_.next_line();
        if (!line) {
            atoms_left_ = 0;
            return std::nullopt;
        }
        ++line_number_;
        --atoms_left_;
        return line;
    }

    // Passes over the blank lines after a frame's atoms; true when a count
    // line begins the next frame, whose title is then read too. Throws for
    // any other line.
    bool next_frame()
    {
        while (const auto line = reader_.next_line()) {
            ++line_number_;
            if (const auto atoms = count_line_value(*line)) {
                ++frame_;
                atoms_left_ = *atoms;
                if (reader_.next_line())
                    ++line_number_;
                else
                    atoms_left_ = 0;
                return true;
            }
            if (!simd::is_blank_line(*line))
                throw run_failure(messages::neither_atom_nor_count_line(settings_.xyz_name, line_number_));
        }
        return false;
    }

    // Reports the first atom line left in the frame that carries
    // coordinates: the atom records have run out before it.
    void check_no_atoms_left()
    {
        while (const auto line = next_atom()) {
            if (!split_atom_line(*line).coordinates.empty())
                throw run_failure(messages::pdb_ends_before(settings_.pdb_name, line_number_, settings_.xyz_name));
        }
    }

    std::int64_t line_number() const { return line_number_; }
    // The frame being read, counted from 1.
    std::int64_t frame() const { return frame_; }

private:
    line_reader& reader_;
    const merge_settings& settings_;
    std::int64_t line_number_ = 0;
    std::int64_t frame_ = 1;
    std::uint64_t atoms_left_ = 0;
};

// Writes a line with a line feed, adding one to a last line that has none:
// in the model layout another line follows every line.
void write_whole_line(output_writer& out, std::string_view line)
{
    out.write(line);
    if (line.empty() || line.back() != '\n')
        out.write("\n");
}

[[noreturn]] void report_malformed(std::int64_t pdb_line_number, std::string_view line)
{
    throw run_failure(messages::malformed_pdb_line(pdb_line_number), line);
}

// The PDB file line by line, each line with its number and, for the first,
// without a byte order mark when it is read as a record.
class pdb_lines {
public:
    explicit pdb_lines(line_reader& reader) : reader_(reader) {}

    std::optional<std::string_view> next()
    {
        auto line = reader_.next_line();
        if (line)
            ++line_number_;
        return line;
    }

    pdb_line_kind read(std::string_view line, pdb_atom_fields& fields) const
    {
        return read_record(line_number_ == 1 ? without_byte_order_mark(line) : line, fields);
    }

    void start_again(const merge_settings& settings)
    {
        if (!reader_.rewind())
            throw run_failure(messages::cannot_read(settings.pdb_name));
        line_number_ = 0;
    }

    std::int64_t line_number() const { return line_number_; }

private:
    line_reader& reader_;
    std::int64_t line_number_ = 0;
};

// Writes the atom record `line` with the coordinates of the frame's next
// atom line, or as read when the frame has none left; false then.
bool write_paired_record(std::string_view line, const pdb_atom_fields& fields, std::int64_t pdb_line_number,
                         xyz_frames& frames, output_writer& out, const merge_settings& settings)
{
    const auto xyz_line = frames.next_atom();
    if (!xyz_line) {
        out.write(line);
        return false;
    }
    if (fields.coordinates_at == pdb_atom_fields::no_coordinate_columns)
        throw run_failure(messages::record_without_columns(settings.pdb_name, pdb_line_number));
    const xyz_atom_line atom = split_atom_line(*xyz_line);
    char columns[pdb_coordinates_width];
    const xyz_coordinates_result result = format_xyz_coordinates(atom.coordinates, columns);
    switch (result.kind) {
    case xyz_coordinates_kind::written:
        break;
    case xyz_coordinates_kind::too_few:
        throw run_failure(messages::no_three_coordinates(settings.xyz_name, frames.line_number()));
    case xyz_coordinates_kind::not_number:
        throw run_failure(messages::coordinate_not_a_number(settings.xyz_name, frames.line_number(), result.token));
    case xyz_coordinates_kind::too_wide:
        throw run_failure(messages::coordinate_too_wide(settings.xyz_name, frames.line_number(), result.token));
    }
    if (settings.check_elements && !elements_agree(atom.element_token, fields))
        throw run_failure(messages::element_mismatch(settings.xyz_name, frames.line_number(), frames.frame(),
                                                     atom.element_token, settings.pdb_name, pdb_line_number,
                                                     compared_element(fields)));
    write_pdb_atom_record(out, line, fields.coordinates_at, columns);
    return true;
}

// One frame: the PDB file's lines in order, the atom records until END or
// ENDMDL paired with the frame's atom lines, the rest as read.
void write_one_frame(xyz_frames& frames, pdb_lines& pdb, output_writer& out, const merge_settings& settings)
{
    pdb_atom_fields fields;
    bool pairing = true;
    while (const auto line = pdb.next()) {
        if (pairing) {
            switch (pdb.read(*line, fields)) {
            case pdb_line_kind::atom:
                pairing = write_paired_record(*line, fields, pdb.line_number(), frames, out, settings);
                continue;
            case pdb_line_kind::passed_over:
                break;
            case pdb_line_kind::end_of_atoms:
                frames.check_no_atoms_left();
                pairing = false;
                break;
            case pdb_line_kind::malformed:
                report_malformed(pdb.line_number(), *line);
            }
        }
        out.write(*line);
    }
    if (pairing)
        frames.check_no_atoms_left();
    // Looked for once more, so that a line after the frame is told as in
    // the model layout.
    if (frames.next_frame())
        throw run_failure(messages::changed_while_read(settings.xyz_name));
}

// Where the atom region of the PDB file lies, by line numbers: the header
// is the lines before `begin`, the region `begin` through `end`.
struct atom_region {
    std::int64_t begin = 1;
    std::int64_t end = 0;
};

// Reads the PDB file once to find its atom region, and rewinds it.
atom_region find_atom_region(pdb_lines& pdb, const merge_settings& settings)
{
    pdb.start_again(settings);
    pdb_atom_fields fields;
    std::optional<std::int64_t> first_atom;
    std::int64_t last = 0;
    while (const auto line = pdb.next()) {
        const pdb_line_kind kind = pdb.read(*line, fields);
        if (kind == pdb_line_kind::malformed)
            report_malformed(pdb.line_number(), *line);
        if (kind == pdb_line_kind::end_of_atoms) {
            if (!first_atom)
                first_atom = pdb.line_number();
            break;
        }
        if (kind == pdb_line_kind::atom) {
            if (!first_atom)
                first_atom = pdb.line_number();
            last = pdb.line_number();
        } else if (first_atom && is_atom_companion(record_name(*line))) {
            last = pdb.line_number();
        }
    }
    atom_region region;
    region.begin = first_atom.value_or(pdb.line_number() + 1);
    region.end = first_atom ? last : region.begin - 1;
    pdb.start_again(settings);
    return region;
}

void write_models(xyz_frames& frames, pdb_lines& pdb, output_writer& out, const merge_settings& settings)
{
    const atom_region region = find_atom_region(pdb, settings);
    // The header once, without the source's MODEL records.
    for (std::int64_t n = 1; n < region.begin; ++n) {
        const auto line = pdb.next();
        if (!line)
            break;
        if (record_name(*line) != "MODEL")
            write_whole_line(out, *line);
    }
    pdb_atom_fields fields;
    for (std::uint64_t model = 1;; ++model) {
        out.write(pdb_model_line(model));
        bool pairing = true;
        while (pdb.line_number() < region.end) {
            const auto line = pdb.next();
            if (!line)
                break;
            if (pairing && pdb.read(*line, fields) == pdb_line_kind::atom) {
                pairing = write_paired_record(*line, fields, pdb.line_number(), frames, out, settings);
                if (line->back() != '\n')
                    out.write("\n");
            } else {
                write_whole_line(out, *line);
            }
        }
        if (pairing)
            frames.check_no_atoms_left();
        out.write("ENDMDL\n");
        if (!frames.next_frame())
            break;
        pdb.start_again(settings);
        while (pdb.line_number() + 1 < region.begin && pdb.next()) {
        }
    }
    // The lines after the region once, without the source's models.
    bool in_model = false;
    while (const auto line = pdb.next()) {
        const std::string_view name = record_name(*line);
        if (name == "MODEL" || name == "ENDMDL") {
            in_model = name == "MODEL";
            continue;
        }
        if (!in_model)
            write_whole_line(out, *line);
    }
}

}  // namespace

frame_layout find_frame_layout(line_reader& xyz)
{
    if (!xyz.rewind())
        return frame_layout::models;
    frame_layout layout = frame_layout::one_frame;
    const auto count = xyz.next_line();
    std::optional<std::uint64_t> atoms;
    if (count)
        atoms = count_line_value(without_byte_order_mark(*count));
    if (atoms && xyz.next_line()) {
        std::uint64_t read = 0;
        while (read < *atoms && xyz.next_line())
            ++read;
        if (read == *atoms) {
            while (const auto line = xyz.next_line()) {
                if (count_line_value(*line))
                    layout = frame_layout::models;
                if (!simd::is_blank_line(*line))
                    break;
            }
        }
    }
    if (!xyz.rewind())
        return frame_layout::models;
    return layout;
}

void write_pdb_form(line_reader& xyz, line_reader& pdb, output_writer& out, const merge_settings& settings,
                    frame_layout layout)
{
    xyz_frames frames(xyz, settings);
    frames.start();
    pdb_lines lines(pdb);
    if (layout == frame_layout::one_frame)
        write_one_frame(frames, lines, out, settings);
    else
        write_models(frames, lines, out, settings);
}

}  // namespace xyzlabel
