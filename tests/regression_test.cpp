// Faults found by fuzzing and by the sanitizer builds, each with the case
// that showed it.

#include "io/line_reader.h"

#include <gtest/gtest.h>

#include <string_view>

namespace xyzlabel {
namespace {

// An empty view may carry no pointer at all. Reading it once handed that
// null pointer to memcpy, which the undefined-behaviour sanitizer reports
// (make test-sanitize); the fuzz target met it with an input that had no
// PDB part.
TEST(regression_test, empty_source_without_a_pointer_reads_as_an_empty_file)
{
    string_source source{std::string_view{}};
    char byte = 'x';
    EXPECT_EQ(source.read_some(&byte, 1), 0u);
    EXPECT_EQ(byte, 'x');

    string_source again{std::string_view{}};
    line_reader reader(again, 1);
    EXPECT_FALSE(reader.next_line().has_value());
    EXPECT_TRUE(reader.eof());
}

}  // namespace
}  // namespace xyzlabel
