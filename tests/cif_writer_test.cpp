/*
 * Checks the CIF writers against whole texts. Each test reads an atom_site loop or pair list
 * through cif_atom_site_reader and sends the text outside the rows straight to an output_writer
 * over a string_sink. It writes each row again with the given coordinates and model number,
 * flushes, and compares the sink's bytes with the expected text. The expected texts show that only
 * the replaced values change, while spacing, comments, other quoted values and tag order stay as
 * read.
 */
#include "cif_writer.h"

#include "cif_record_reader.h"
#include "line_reader.h"
#include "output_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

// A file read and written again: the bytes before, between and after the
// rows as read, each row through write_cif_row with `xyz` and `model`.
std::string rewrite(const std::string& data, const cif_coordinates& xyz, std::optional<std::uint64_t> model,
                    std::size_t buffer_size = std::size_t{1} << 17)
{
    string_source source(data);
    line_reader lines(source, 5);
    cif_atom_site_reader reader(lines, "x.cif");
    string_sink sink;
    output_writer out(sink, buffer_size, line_end::lf);
    // The text between and around rows goes out as it came; the second argument is not used here.
    const auto other = [&out](std::string_view text, std::int64_t) { out.write(text); };
    cif_atom_row row;
    // The text before each row is handed to `other` inside next, so it is written ahead of that
    // row.
    while (reader.next(row, other))
        write_cif_row(out, row, xyz, model);
    // After the last row, the rest of the file ("#\n" or nothing in these cases) is handed on the
    // same way.
    reader.read_rest(other);
    // Without the flush, the buffered tail would still be in the writer and not in sink.text.
    out.flush();
    return sink.text;
}

// The expected texts show each value written exactly as given, "1e-3" and "+0" included, with the
// white space around it kept.
const cif_coordinates new_xyz{"-1.23456789", "1e-3", "+0"};

struct write_case {
    const char* what;
    std::string data;
    std::optional<std::uint64_t> model;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const write_case& c) { return os << c.what; }

const std::string xyz_header = "loop_\n_atom_site.auth_atom_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
// The same loop with a model number column as its fifth tag.
const std::string model_header = xyz_header + "_atom_site.pdbx_PDB_model_num\n";

// In the first case, "N   27.340  24.430   2.614" becomes "N   -1.23456789  1e-3   +0", and the
// runs of three, two and three blanks are untouched. A value in quotes or in a text field is
// replaced whole, quotes or semicolon lines and all. Model 7 overwrites both 1 and 12345, and with
// no model given the number read stays.
const std::vector<write_case> write_cases = {
    {"the coordinates replaced, every digit kept, the spacing kept", "data_x\n" + xyz_header + "N   27.340  24.430   2.614\n#\n",
     std::nullopt, "data_x\n" + xyz_header + "N   -1.23456789  1e-3   +0\n#\n"},
    {"columns in another order",
     "loop_\n_atom_site.Cartn_z\n_atom_site.auth_atom_id\n_atom_site.Cartn_y\n_atom_site.Cartn_x\n3 N 2 1\n", std::nullopt,
     "loop_\n_atom_site.Cartn_z\n_atom_site.auth_atom_id\n_atom_site.Cartn_y\n_atom_site.Cartn_x\n+0 N 1e-3 -1.23456789\n"},
    {"a coordinate in quotes, quotes and all", xyz_header + "N '1.0' \"2.0\" 3.0\n", std::nullopt,
     xyz_header + "N -1.23456789 1e-3 +0\n"},
    {"a coordinate in a text field", xyz_header + "N 1 2\n;3\n;\n", std::nullopt, xyz_header + "N -1.23456789 1e-3\n+0\n"},
    {"a row over two lines, as Open Babel writes", xyz_header + "\tN\n\t1.0\t2.0\t3.0\n", std::nullopt,
     xyz_header + "\tN\n\t-1.23456789\t1e-3\t+0\n"},
    {"two rows on one line", xyz_header + "N 1 2 3 CA 4 5 6 # two\n", std::nullopt,
     xyz_header + "N -1.23456789 1e-3 +0 CA -1.23456789 1e-3 +0 # two\n"},
    {"a row without a line feed", xyz_header + "N 1 2 3", std::nullopt, xyz_header + "N -1.23456789 1e-3 +0"},
    {"the model number replaced", model_header + "N 1 2 3 1\nCA 4 5 6 12345\n", 7,
     model_header + "N -1.23456789 1e-3 +0 7\nCA -1.23456789 1e-3 +0 7\n"},
    {"the model number left without a model", model_header + "N 1 2 3 1\n", std::nullopt,
     model_header + "N -1.23456789 1e-3 +0 1\n"},
    {"the model number added after the last value, before a comment",
     xyz_header + "N 1 2 3 # c\nCA 4 5 6\n", 18446744073709551615u,
     xyz_header + "N -1.23456789 1e-3 +0 18446744073709551615 # c\nCA -1.23456789 1e-3 +0 18446744073709551615\n"},
    {"a loop without coordinates keeps its values",
     "loop_\n_atom_site.auth_atom_id\n_atom_site.Cartn_y\nN 2\n", std::nullopt,
     "loop_\n_atom_site.auth_atom_id\n_atom_site.Cartn_y\nN 1e-3\n"},
};

class write_table : public ::testing::TestWithParam<write_case> {};

TEST_P(write_table, writes_the_row_as_read_with_the_new_values)
{
    const write_case& c = GetParam();
    EXPECT_EQ(rewrite(c.data, new_xyz, c.model), c.expected);
    // A row longer than the output's buffer goes out in pieces.
    EXPECT_EQ(rewrite(c.data, new_xyz, c.model, 8), c.expected);
}

INSTANTIATE_TEST_SUITE_P(rows, write_table, ::testing::ValuesIn(write_cases));

// A trajectory from a loop, written as simply as can be: the first frame
// writes what the reader hands on (the comment and blank lines after the
// last row among it, so they stand between the frames), the last also what
// follows the loop; a loop without model numbers gets the tag after the
// header's last, and each frame's rows their number.
std::string two_frames(const std::string& data)
{
    string_source source(data);
    line_reader lines(source);
    cif_atom_site_reader reader(lines, "x.cif");
    string_sink sink;
    output_writer out(sink, std::size_t{1} << 17, line_end::lf);
    const cif_coordinates frames[] = {{"1", "2", "3"}, {"4", "5", "6"}};
    for (std::uint64_t frame = 1; frame <= 2; ++frame) {
        const auto other = [&out, frame](std::string_view text, std::int64_t) {
            // Only the first pass writes the text between rows, so the "#" after the last row
            // stands once, between the frames.
            if (frame == 1)
                out.write(text);
        };
        cif_atom_row row;
        bool first = true;
        while (reader.next(row, other)) {
            // The model number tag is added once, before the first row of the first pass, and only
            // to a loop that has none.
            if (first && frame == 1 && !reader.has_model_number())
                write_cif_model_number_tag(out, row);
            first = false;
            write_cif_row(out, row, frames[frame - 1], frame);
        }
        // The text after the loop ("_x.y 1" in the first check) is written once, after the last
        // frame; before that, rewind must succeed for the second pass to read the same rows again.
        if (frame == 2)
            reader.read_rest([&out](std::string_view text, std::int64_t) { out.write(text); });
        else
            EXPECT_TRUE(reader.rewind());
    }
    out.flush();
    return sink.text;
}

TEST(write_cif_model_number_tag, follows_the_header_on_a_line_of_its_own)
{
    // Rows N and CA get frame 1's values 1 2 3 and number 1, then the "#" from between the passes,
    // then the same rows with 4 5 6 and number 2.
    EXPECT_EQ(two_frames(xyz_header + "N 0 0 0\nCA 0 0 0\n#\n_x.y 1\n"),
              xyz_header + "_atom_site.pdbx_PDB_model_num\nN 1 2 3 1\nCA 1 2 3 1\n#\nN 4 5 6 2\nCA 4 5 6 2\n_x.y 1\n");
    // The first row on the line of the header's last tag.
    EXPECT_EQ(two_frames("loop_ _atom_site.Cartn_x _atom_site.Cartn_y _atom_site.Cartn_z 0 0 0\n"),
              "loop_ _atom_site.Cartn_x _atom_site.Cartn_y _atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n"
              " 1 2 3 1\n 4 5 6 2\n");
    // A loop with model numbers gets the frame's in them.
    EXPECT_EQ(two_frames(model_header + "N 0 0 0 1\n"), model_header + "N 1 2 3 1\nN 4 5 6 2\n");
}

TEST(write_cif_pairs_as_loop, writes_one_atom_of_pairs_as_a_loop_row_per_frame)
{
    const std::string pairs = "_atom_site.id 1\n_atom_site.label_atom_id 'O 1'\n_atom_site.Cartn_x -1.5\n"
                              "_atom_site.Cartn_y 2 _atom_site.Cartn_z\n;3.25\n;\n";
    // The output is the same whether or not the pairs carry a model number, since the number given
    // replaces it or is added.
    for (const bool with_model : {false, true}) {
        const std::string data = "data_x\n" + pairs + (with_model ? "_atom_site.pdbx_PDB_model_num 1\n" : "");
        string_source source(data);
        line_reader lines(source);
        cif_atom_site_reader reader(lines, "x.cif");
        string_sink sink;
        output_writer out(sink, std::size_t{1} << 17, line_end::lf);
        cif_atom_row row;
        ASSERT_TRUE(reader.next(row, [](std::string_view, std::int64_t) {}));
        ASSERT_TRUE(reader.pair_form());
        // With true on the first call only, the loop_ header and its tags, model number tag
        // included, are written once.
        write_cif_pairs_as_loop(out, row, {"1", "2", "3"}, 1, true);
        write_cif_pairs_as_loop(out, row, {"4", "5", "6"}, 2, false);
        out.flush();
        // Each value stays as read, 'O 1' with its quotes, while the text field ";3.25" is
        // replaced by "3".
        EXPECT_EQ(sink.text, "loop_\n_atom_site.id\n_atom_site.label_atom_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                             "_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n"
                             "1 'O 1' 1 2 3 1\n1 'O 1' 4 5 6 2\n");
    }
    // A text field that is not replaced keeps lines of its own.
    const std::string data = "_atom_site.id\n;a\n;\n_atom_site.Cartn_x 0 _atom_site.Cartn_y 0 _atom_site.Cartn_z 0\n";
    string_source source(data);
    line_reader lines(source);
    cif_atom_site_reader reader(lines, "x.cif");
    string_sink sink;
    output_writer out(sink, std::size_t{1} << 17, line_end::lf);
    cif_atom_row row;
    ASSERT_TRUE(reader.next(row, [](std::string_view, std::int64_t) {}));
    write_cif_pairs_as_loop(out, row, {"1", "2", "3"}, 1, false);
    out.flush();
    // With false as the last argument, no loop_ or tags come before the row.
    EXPECT_EQ(sink.text, ";a\n;\n1 2 3 1\n");
}

// The rows of a gemmi file written again with their own coordinates give
// the file back byte for byte, and with others only those change.
TEST(write_cif_row, gives_the_file_back_with_its_own_coordinates)
{
    const std::string data = "loop_\n_atom_site.id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
                             "_atom_site.pdbx_PDB_model_num\n1 -2.983 1.458 0.112 1\n2 -1.53 1.401 0.054 1\n";
    string_source source(data);
    line_reader lines(source);
    cif_atom_site_reader reader(lines, "x.cif");
    string_sink sink;
    output_writer out(sink, std::size_t{1} << 17, line_end::lf);
    const auto other = [&out](std::string_view text, std::int64_t) { out.write(text); };
    cif_atom_row row;
    while (reader.next(row, other)) {
        // A token is the row's own text cut at a cif_span's offset and size.
        const auto token = [&row](cif_span span) { return row.text.substr(span.at, span.size); };
        // The model number read is turned back into a number and written out as the same digits.
        write_cif_row(out, row, {token(row.cartn_x), token(row.cartn_y), token(row.cartn_z)},
                      std::stoull(std::string(row.model_number)));
    }
    reader.read_rest(other);
    out.flush();
    EXPECT_EQ(sink.text, data);
}

}  // namespace
}  // namespace xyzlabel
