/*
 * Joins a failure's message with the line it shows, and fills a message format's first "%s", or
 * else its first "%d".
 */
#include "run_failure.h"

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

std::string format_message(std::string_view format, std::string_view argument)
{
    std::string message(format);
    std::size_t at = message.find("%s");
    // A format with neither comes back unchanged.
    if (at == std::string::npos)
        at = message.find("%d");
    if (at != std::string::npos)
        message.replace(at, 2, argument);
    return message;
}

}  // namespace xyzlabel
