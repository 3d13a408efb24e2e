#ifndef XYZLABEL_TESTS_PIPE_SOURCE_H
#define XYZLABEL_TESTS_PIPE_SOURCE_H

#include "io/line_reader.h"

#include <cstddef>
#include <string_view>

namespace xyzlabel::testing {

// A source that cannot be read again, as a pipe cannot.
class pipe_source final : public byte_source {
public:
    explicit pipe_source(std::string_view data) : data_(data) {}
    std::size_t read_some(char* buffer, std::size_t capacity) override { return data_.read_some(buffer, capacity); }

private:
    string_source data_;
};

}  // namespace xyzlabel::testing

#endif
