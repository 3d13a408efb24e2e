#ifndef XYZLABEL_XYZ_FRAME_READER_H
#define XYZLABEL_XYZ_FRAME_READER_H

#include "io/line_reader.h"
#include "simd_masks.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace xyzlabel {

// The line that begins a frame: a count line, or, for the first frame, any
// first line. The view is valid until the reader reads on.
struct xyz_frame_start {
    std::string_view line;
    // The count the line gives; nothing for a first line that is no count
    // line, whose frame then takes every line of the file as an atom line.
    std::optional<std::uint64_t> atoms;
    std::int64_t frame = 1;  // counted from 1
};

// The frames of an XYZ file, each a count line, a title and the atom lines,
// as trajectories are written; the only place that knows where a frame ends.
// - A frame whose count line gives c has c atom lines: one that ends before
//   (at the end of the file, or at a line holding only a number, which
//   begins the next frame) is refused (`frame F of 'XYZ' ends after N of
//   its C atoms`).
// - After a frame's atom lines, blank lines (white space alone) are passed
//   over; a count line begins the next frame and the end of the file ends
//   the frames; any other line is refused.
// - A first line that is no count line begins the only frame, whose atom
//   lines run to the end of the file.
class xyz_frame_reader {
public:
    xyz_frame_reader(line_reader& reader, std::string_view name) : reader_(reader), name_(name) {}

    // The first frame's first line; nothing for an empty file.
    std::optional<xyz_frame_start> first_frame();

    // The title of the frame just begun; nothing at the end of the file.
    std::optional<std::string_view> title()
    {
        auto line = reader_.next_line();
        if (line)
            ++line_number_;
        return line;
    }

    // The frame's next atom line, into `atom_line`; false once the frame has
    // all its atom lines (nothing more is read then) or the file has ended.
    bool next_atom_line(std::string_view& atom_line)
    {
        if (atoms_left_ == 0)
            return false;
        const auto line = reader_.next_line();
        if (!line) {
            check_complete();
            return false;
        }
        --atoms_left_;
        // A line of a number alone carries no coordinates: in a counted
        // frame it can only be the next frame's count line, come early. The
        // first byte settles almost every line: a count line starts with a
        // digit, a blank or a tab, all at most '9', an atom line mostly with
        // a letter, above it.
        if (static_cast<unsigned char>(line->front()) <= count_line_start_) [[unlikely]]
            check_not_count_line(*line);
        atom_line = *line;
        return true;
    }

    // After the frame's atom lines: the next frame's count line, or nothing
    // at the end of the file. Throws run_failure for a frame that has not
    // all its atom lines, and for a line that is neither blank nor a count
    // line.
    std::optional<xyz_frame_start> next_frame();

    // Set once a read ran into the end of the file, as line_reader::eof().
    bool at_end() const { return reader_.eof(); }
    // The number of the last line read, counted from 1: the atom lines are
    // counted by what is left of the frame.
    std::int64_t line_number() const { return line_number_ + static_cast<std::int64_t>(atoms_ - atoms_left_); }
    // The frame being read, counted from 1.
    std::int64_t frame() const { return frame_; }

private:
    // A count line starts with a digit, a blank or a tab, all below '9'; an
    // atom line mostly with a letter, above it.
    void check_not_count_line(std::string_view line);
    // Throws when a counted frame has not all its atom lines.
    void check_complete() const;
    xyz_frame_start begin(std::string_view line, std::optional<std::uint64_t> atoms);

    static constexpr std::uint64_t unending = std::numeric_limits<std::uint64_t>::max();
    line_reader& reader_;
    std::string_view name_;
    // The number of the last line read before the frame's atom lines.
    std::int64_t line_number_ = 0;
    std::int64_t frame_ = 0;
    bool counted_ = false;
    // The highest first byte a count line may have: '9', or none (0, and
    // a NUL is no count line) where the frame takes every line.
    unsigned char count_line_start_ = 0;
    std::uint64_t atoms_ = 0;
    std::uint64_t atoms_left_ = 0;
};

// Whether an XYZ file holds more than one frame, found by looking ahead in
// it without reading it as frames: after the first frame's count line, title
// and atom lines (passed over by their line ends alone) and blank lines, a
// count line means several. The file is then read again from its start.
// Nothing for a file that cannot be read again (a pipe): its frames cannot
// be counted before they are read.
std::optional<bool> holds_several_frames(line_reader& xyz);

}  // namespace xyzlabel

#endif
