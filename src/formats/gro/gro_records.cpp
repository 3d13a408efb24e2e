#include "formats/gro/gro_records.h"

#include "formats/line_fields.h"
#include "program/messages.h"
#include "program/run_failure.h"

namespace xyzlabel {

namespace {

using line_fields::column_field;

// The columns of a .gro atom line ("%5d%-5s%5s%5d" and the coordinates).
constexpr std::size_t residue_number_at = 0;
constexpr std::size_t residue_name_at = 5;
constexpr std::size_t atom_name_at = 10;
constexpr std::size_t atom_number_at = 15;
constexpr std::size_t coordinates_at = 20;
constexpr std::size_t field_columns = 5;
constexpr double angstrom_per_nanometre = 10;

// The x, y and z of an atom line whose coordinates take `width` columns
// each, in the file's unit.
bool read_coordinates(std::string_view line, std::size_t width, double (&values)[3])
{
    line = line_fields::without_line_feed(line);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = coordinates_at + i * width;
        if (width == 0 || at + width > line.size() ||
            !line_fields::read_number(line_fields::trimmed(line.substr(at, width)), values[i]))
            return false;
    }
    return true;
}

// The lines of `start` one at a time, each without its line feed; the last
// may be cut short where the bytes looked at end.
class start_lines {
public:
    explicit start_lines(std::string_view start) : rest_(start) {}
    std::optional<std::string_view> next()
    {
        if (rest_.empty())
            return std::nullopt;
        const std::size_t end = rest_.find('\n');
        const std::string_view line = rest_.substr(0, end);
        rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
        return line;
    }

private:
    std::string_view rest_;
};

}  // namespace

bool detail::read_gro_atom_line(std::string_view line, atom_fields& fields)
{
    line = line_fields::without_line_feed(line);
    if (line.size() < coordinates_at)
        return false;
    const std::string_view residue_number = column_field(line, residue_number_at, field_columns);
    const std::string_view atom_name = column_field(line, atom_name_at, field_columns);
    if (!line_fields::is_integer(residue_number) || atom_name.empty() ||
        !line_fields::is_integer(column_field(line, atom_number_at, field_columns)))
        return false;
    fields.atom_name = atom_name;
    fields.residue_name = column_field(line, residue_name_at, field_columns);
    fields.residue_seq = residue_number;
    fields.chain_id = line.substr(0, 0);
    fields.element = line.substr(0, 0);
    return true;
}

std::size_t detail::gro_coordinate_width(std::string_view line)
{
    const std::size_t first = line.find('.', coordinates_at);
    if (first == std::string_view::npos)
        return 0;
    const std::size_t second = line.find('.', first + 1);
    return second == std::string_view::npos ? 0 : second - first;
}

bool looks_like_gro(std::string_view start)
{
    start_lines lines(start);
    lines.next();
    const auto count_line = lines.next();
    std::uint64_t count = 0;
    if (!count_line || !line_fields::read_count(line_fields::trimmed(*count_line), count) || count == 0)
        return false;
    const auto atom_line = lines.next();
    atom_fields fields;
    double values[3];
    return atom_line && detail::read_gro_atom_line(*atom_line, fields) &&
           read_coordinates(*atom_line, detail::gro_coordinate_width(*atom_line), values);
}

std::string_view label_field(const gro_atom& atom, label_part part)
{
    if (part == label_part::serial)
        return column_field(line_fields::without_line_feed(atom.line), atom_number_at, field_columns);
    return shared_label_field(atom.fields, atom.line, part);
}

bool position_of(const gro_atom& atom, atom_position& position)
{
    double values[3];
    if (!read_coordinates(atom.line, atom.coordinate_width, values))
        return false;
    position = {values[0] * angstrom_per_nanometre, values[1] * angstrom_per_nanometre,
                values[2] * angstrom_per_nanometre};
    return true;
}

bool gro_records::begin_frame()
{
    started_ = true;
    left_ = 0;
    width_ = 0;
    // The title says nothing the labels need: GROMACS writes the system's
    // name there, and trjconv the time and step.
    const auto title = lines_.next_line();
    if (!title)
        return false;
    ++line_number_;
    const bool blank_title = simd::is_blank_line(*title);
    const auto count_line = lines_.next_line();
    if (!count_line)
        return false;
    ++line_number_;
    // Blank lines at the file's end are no frame.
    if (blank_title && simd::is_blank_line(*count_line))
        return false;
    if (!line_fields::read_count(line_fields::trimmed(*count_line), left_))
        throw run_failure(messages::gro_without_atom_count(settings_.gro_name, line_number_));
    models_.model_seen();
    return true;
}

bool gro_records::next(gro_atom& atom)
{
    if (!started_)
        begin_frame();
    if (left_ == 0)
        return false;
    const auto line = lines_.next_line();
    if (!line) {
        // The file ends within the frame: its atoms have run out.
        left_ = 0;
        return false;
    }
    ++line_number_;
    --left_;
    if (!detail::read_gro_atom_line(*line, atom.fields))
        throw run_failure(messages::not_an_atom_line(settings_.gro_name, line_number_, ".gro"), *line);
    if (width_ == 0)
        width_ = detail::gro_coordinate_width(*line);
    atom.line = *line;
    atom.line_number = line_number_;
    atom.coordinate_width = width_;
    return true;
}

void gro_records::skip_rest_of_frame()
{
    // The atom lines left and the box line after them.
    const std::uint64_t lines = left_ + 1;
    line_number_ += static_cast<std::int64_t>(lines_.skip_lines(lines));
    left_ = 0;
}

void gro_records::read_again()
{
    if (!lines_.rewind())
        throw run_failure(messages::cannot_read(settings_.gro_name));
    line_number_ = 0;
    models_.restart();
    begin_frame();
}

void gro_records::start_model(std::int64_t frame)
{
    if (!started_)
        begin_frame();
    models_.start(
        frame, settings_.xyz_name, settings_.gro_name,
        // Never surveyed: the frames are read on in their order.
        [](std::int64_t) {},
        [this] {
            skip_rest_of_frame();
            return begin_frame();
        },
        [this] { read_again(); });
}

std::uint64_t gro_records::rest_of_model(bool record_read)
{
    std::uint64_t atoms = record_read ? 1 : 0;
    gro_atom atom;
    while (next(atom))
        ++atoms;
    return atoms;
}

void gro_records::rest_of_file()
{
    while (lines_.next_line())
        ++line_number_;
}

}  // namespace xyzlabel
