#ifndef XYZLABEL_RUN_FAILURE_H
#define XYZLABEL_RUN_FAILURE_H

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace xyzlabel {

// A fault that ends the run with status 1. It carries the complete text to
// show on standard error, built where the fault is found; only the run
// driver catches it, so no error code travels between the operations.
// The text may hold NUL bytes (a bad line is shown as read), so it is read
// through message(), not what().
class run_failure : public std::exception {
public:
    explicit run_failure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    std::string_view message() const noexcept { return message_; }

private:
    std::string message_;
};

// Fills the one "%s" or "%d" of a message format with `argument`.
std::string format_message(std::string_view format, std::string_view argument);

}  // namespace xyzlabel

#endif
