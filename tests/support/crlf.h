#ifndef XYZLABEL_TESTS_CRLF_H
#define XYZLABEL_TESTS_CRLF_H

#include <string>
#include <string_view>

namespace xyzlabel::testing {

// `text` with each line feed written as a carriage return and line feed:
// a file from Windows, or what the program writes there.
inline std::string with_crlf(std::string_view text)
{
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    return lines;
}

}  // namespace xyzlabel::testing

#endif
