#ifndef XYZLABEL_TESTS_NATIVE_LINE_ENDS_H
#define XYZLABEL_TESTS_NATIVE_LINE_ENDS_H

// The unit tests keep their expected output with LF line ends and write
// through the platform's own line end, so Windows checks its CR LF output
// with the same tables.

#include "io/output_writer.h"
#include "support/crlf.h"

#include <string>
#include <string_view>

namespace xyzlabel {

// `text` with each line feed as the platform's line end.
inline std::string with_native_line_ends(std::string_view text)
{
    if (native_line_end == line_end::lf)
        return std::string(text);
    return testing::with_crlf(text);
}

}  // namespace xyzlabel

#endif
