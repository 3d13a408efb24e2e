#include "formats/xyz/xyz_frame_reader.h"

#include "formats/xyz/xyz_line_reader.h"
#include "program/messages.h"
#include "program/run_failure.h"

namespace xyzlabel {

xyz_frame_start xyz_frame_reader::begin(std::string_view line, std::optional<std::uint64_t> atoms)
{
    // The atom lines read so far are counted in.
    line_number_ = line_number();
    ++frame_;
    counted_ = atoms.has_value();
    count_line_start_ = counted_ ? '9' : 0;
    atoms_ = atoms.value_or(unending);
    atoms_left_ = atoms_;
    return {line, atoms, frame_};
}

std::optional<xyz_frame_start> xyz_frame_reader::first_frame()
{
    const auto line = reader_.next_line();
    if (!line)
        return std::nullopt;
    line_number_ = 1;
    // A byte order mark belongs to the file: the line is copied with it,
    // and it does not stop the count from being read.
    return begin(*line, count_line_value(without_byte_order_mark(*line)));
}

void xyz_frame_reader::check_not_count_line(std::string_view line)
{
    // The line is not one of the frame's atom lines.
    if (count_line_value(line))
        throw run_failure(messages::truncated_frame(name_, frame_, atoms_ - atoms_left_ - 1, atoms_));
}

void xyz_frame_reader::check_complete() const
{
    if (counted_ && atoms_left_ > 0)
        throw run_failure(messages::truncated_frame(name_, frame_, atoms_ - atoms_left_, atoms_));
}

std::optional<xyz_frame_start> xyz_frame_reader::next_frame()
{
    check_complete();
    line_number_ = line_number();
    atoms_ = atoms_left_ = 0;
    while (const auto line = reader_.next_line()) {
        ++line_number_;
        if (const auto atoms = count_line_value(*line))
            return begin(*line, atoms);
        if (!simd::is_blank_line(*line))
            throw run_failure(messages::neither_atom_nor_count_line(name_, line_number_));
    }
    return std::nullopt;
}

std::optional<bool> holds_several_frames(line_reader& xyz)
{
    if (!xyz.rewind())
        return std::nullopt;
    bool several = false;
    const auto count = xyz.next_line();
    std::optional<std::uint64_t> atoms;
    if (count)
        atoms = count_line_value(without_byte_order_mark(*count));
    if (atoms && xyz.next_line() && xyz.skip_lines(*atoms) == *atoms) {
        while (const auto line = xyz.next_line()) {
            if (count_line_value(*line))
                several = true;
            if (!simd::is_blank_line(*line))
                break;
        }
    }
    if (!xyz.rewind())
        return std::nullopt;
    return several;
}

}  // namespace xyzlabel
