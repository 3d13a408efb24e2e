#ifndef XYZLABEL_TESTS_PADDED_LINE_H
#define XYZLABEL_TESTS_PADDED_LINE_H

#include "io/line_reader.h"

#include <string>
#include <string_view>

namespace xyzlabel::testing {

// A line held as a line reader holds it: readable_past_end bytes after it,
// here bytes that no output may show and no reader may take for part of the
// line ('#'), so that a block read or copied past the line's end and not
// cut back is seen.
struct padded_line {
    explicit padded_line(const std::string& line)
        : storage(line + std::string(line_reader::readable_past_end, '#')), view(storage.data(), line.size())
    {
    }
    std::string storage;
    std::string_view view;
};

}  // namespace xyzlabel::testing

#endif
