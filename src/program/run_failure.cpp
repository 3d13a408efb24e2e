/*
 * Builds a failure's whole text: its message, then any line read, ending with a line feed.
 */
#include "program/run_failure.h"

namespace xyzlabel {

std::string run_failure::message() const
{
    std::string text = message_;
    if (line_) {
        text.append(*line_);
        text += '\n';
    }
    return text;
}

}  // namespace xyzlabel
