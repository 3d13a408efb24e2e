#ifndef XYZLABEL_FRAME_LAYOUT_H
#define XYZLABEL_FRAME_LAYOUT_H

// How the forms that write the file of labels again (the PDB and mmCIF
// formats) lay out the frames of a run.

#include "formats/xyz/xyz_frame_reader.h"
#include "io/line_reader.h"

namespace xyzlabel {

enum class frame_layout {
    one_frame,  // the file of labels with its coordinates replaced, nothing added
    models,     // one model per frame
};

// One frame where the XYZ file is known to hold one; models where it holds
// several or cannot be looked ahead in (a pipe), since the frames must then
// be written as they come.
inline frame_layout find_frame_layout(line_reader& xyz)
{
    return holds_several_frames(xyz).value_or(true) ? frame_layout::models : frame_layout::one_frame;
}

}  // namespace xyzlabel

#endif
