/*
 * Tests for writing coordinates into mmCIF text. The first helpers read a file through line_reader
 * and cif_atom_site_reader, hand each _atom_site row to write_cif_row and all other text through a
 * callback into output_writer, then compare what string_sink collected. Later tests drive
 * write_cif_form over a paired xyz stream and CIF stream. write_form returns whatever reached the
 * sink before a run_failure, together with its message. The last tests check that
 * find_xyz_coordinates agrees with the bytewise reference, on fixed cases and on random input.
 */
#include "output/cif_writer.h"

#include "formats/cif/cif_record_reader.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "pairing/merge_loop.h"
#include "program/run_failure.h"
#include "support/padded_line.h"
#include "support/pipe_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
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
    // A block size of 5 makes most rows and tags span several reads, so the row parser is tested
    // across block ends as well as the writer.
    line_reader lines(source, 5);
    cif_atom_site_reader reader(lines, "x.cif");
    string_sink sink;
    output_writer out(sink, buffer_size, line_end::lf);
    // The reader passes every byte outside the rows to this callback, and the int64 argument is
    // ignored. Writing that text verbatim is what lets an unchanged file come back byte for byte.
    const auto other = [&out](std::string_view text, std::int64_t) { out.write(text); };
    cif_atom_row row;
    // next fills `row` and first sends the text before it to `other`. It returns false once the
    // loop's rows run out.
    while (reader.next(row, other))
        write_cif_row(out, row, xyz, model);
    // After the loop, read_rest hands on the remainder of the file, such as a closing "#" and
    // later categories.
    reader.read_rest(other);
    // output_writer buffers its input, so sink.text is complete only after the flush.
    out.flush();
    return sink.text;
}

// The three values differ in form (many digits, an exponent, an explicit sign) and in length from
// the originals. Expected outputs show each token copied exactly as given, with the separators
// around it kept.
const cif_coordinates new_xyz{"-1.23456789", "1e-3", "+0"};

// A model of nullopt leaves an existing model column as read. A value replaces that column, or
// adds a value after the row's last value when the loop has no such column.
struct write_case {
    const char* what;
    std::string data;
    std::optional<std::uint64_t> model;
    std::string expected;
};

// Lets gtest print a case by its `what` label.
std::ostream& operator<<(std::ostream& os, const write_case& c) { return os << c.what; }

// Each tag sits on its own line. model_header adds the model-number column as the fifth value of
// every row.
const std::string xyz_header = "loop_\n_atom_site.auth_atom_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
const std::string model_header = xyz_header + "_atom_site.pdbx_PDB_model_num\n";

// In the first case "27.340" becomes "-1.23456789" while the three spaces before it stay. A quoted
// token is replaced together with its quotes. A text field ";3\n;\n" becomes a bare "+0" on the
// line where the field began.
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

// Each write_case becomes one parameterised test.
class write_table : public ::testing::TestWithParam<write_case> {};

TEST_P(write_table, writes_the_row_as_read_with_the_new_values)
{
    const write_case& c = GetParam();
    // Run once with the default 128 KiB buffer.
    EXPECT_EQ(rewrite(c.data, new_xyz, c.model), c.expected);
    // A row longer than the output's buffer goes out in pieces.
    EXPECT_EQ(rewrite(c.data, new_xyz, c.model, 8), c.expected);
}

// Instantiates write_table once for every entry of write_cases.
INSTANTIATE_TEST_SUITE_P(rows, write_table, ::testing::ValuesIn(write_cases));

// A trajectory from a loop, written as simply as can be: the first frame
// writes what the reader hands on (the comment and blank lines after the
// last row among it, so they stand between the frames), the last also what
// follows the loop; a loop without model numbers gets the tag after the
// header's last, and each frame's rows their number.
std::string two_frames(const std::string& data)
{
    string_source source(data);
    // Uses the default block size.
    line_reader lines(source);
    cif_atom_site_reader reader(lines, "x.cif");
    string_sink sink;
    output_writer out(sink, std::size_t{1} << 17, line_end::lf);
    // Frame 1 gets 1 2 3 and frame 2 gets 4 5 6, indexed by frame - 1.
    const cif_coordinates frames[] = {{"1", "2", "3"}, {"4", "5", "6"}};
    for (std::uint64_t frame = 1; frame <= 2; ++frame) {
        // The frame is captured by value, so each frame's callback keeps its own number. Text
        // handed on during frame 2 is dropped, and the rows of the second pass are all that frame
        // adds.
        const auto other = [&out, frame](std::string_view text, std::int64_t) {
            if (frame == 1)
                out.write(text);
        };
        cif_atom_row row;
        bool first = true;
        while (reader.next(row, other)) {
            // The tag is written only once, before the first row of frame 1, and only when the
            // header lacks a model-number column. Loops that already have one get just the new
            // numbers.
            if (first && frame == 1 && !reader.has_model_number())
                write_cif_model_number_tag(out, row);
            first = false;
            write_cif_row(out, row, frames[frame - 1], frame);
        }
        // Only the last frame reads on past the loop. Earlier frames need rewind to succeed so the
        // next pass starts again at the loop's first row; here that means one rewind.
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
    // With the expected output shown, "#\n" after the last row reaches the callback during frame 1
    // only, so it stands between the frames. "_x.y 1\n" comes from read_rest after frame 2.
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
    // A single atom written as tag-value pairs, with Cartn_z held in a text field and
    // label_atom_id quoted.
    const std::string pairs = "_atom_site.id 1\n_atom_site.label_atom_id 'O 1'\n_atom_site.Cartn_x -1.5\n"
                              "_atom_site.Cartn_y 2 _atom_site.Cartn_z\n;3.25\n;\n";
    // The output is the same whether the pairs already hold a model number or not, because the
    // frame number replaces it or is added.
    for (const bool with_model : {false, true}) {
        const std::string data = "data_x\n" + pairs + (with_model ? "_atom_site.pdbx_PDB_model_num 1\n" : "");
        string_source source(data);
        line_reader lines(source);
        cif_atom_site_reader reader(lines, "x.cif");
        string_sink sink;
        output_writer out(sink, std::size_t{1} << 17, line_end::lf);
        cif_atom_row row;
        // The callback discards the text before the row, so "data_x\n" never reaches the sink.
        ASSERT_TRUE(reader.next(row, [](std::string_view, std::int64_t) {}));
        ASSERT_TRUE(reader.pair_form());
        // true writes the loop_ header, each pair's tag in order plus the model-number tag. false
        // writes only the row. "'O 1'" keeps its quotes, and the text field is replaced by "3".
        write_cif_pairs_as_loop(out, row, {"1", "2", "3"}, 1, true);
        write_cif_pairs_as_loop(out, row, {"4", "5", "6"}, 2, false);
        out.flush();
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
    // No header is written here, because the last argument is false. The unreplaced text field of
    // id stays on lines of its own, and the coordinates and model number follow on a new line.
    write_cif_pairs_as_loop(out, row, {"1", "2", "3"}, 1, false);
    out.flush();
    EXPECT_EQ(sink.text, ";a\n;\n1 2 3 1\n");
}

// The rows of a gemmi file written again with their own coordinates give
// the file back byte for byte, and with others only those change.
TEST(write_cif_row, gives_the_file_back_with_its_own_coordinates)
{
    // Rows of only numbers laid out one per line. Every token is replaced by itself, and the model
    // number is parsed back with stoull.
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
        // A cif_span addresses a token by offset and length within row.text.
        const auto token = [&row](cif_span span) { return row.text.substr(span.at, span.size); };
        write_cif_row(out, row, {token(row.cartn_x), token(row.cartn_y), token(row.cartn_z)},
                      std::stoull(std::string(row.model_number)));
    }
    reader.read_rest(other);
    out.flush();
    // A match proves that write_cif_row adds and drops nothing when given the values already
    // present.
    EXPECT_EQ(sink.text, data);
}


// ---------------------------------------------------------------------------
// The mmCIF format over the paired stream.

using testing::pipe_source;

// output is what reached the sink, even after a failure, and message is empty when nothing was
// thrown.
struct form_result {
    std::string output;
    std::string message;
};

form_result write_form(byte_source& xyz_source, const std::string& cif, label_source source = label_source::mmcif,
                       bool check_elements = true)
{
    string_source cif_source(cif);
    // A block size of 16 makes xyz lines and CIF rows span reads.
    line_reader xyz(xyz_source, 16), labels(cif_source, 16);
    string_sink sink;
    // A 64-byte buffer flushes mid-run, so output written before a failure is already in the sink.
    output_writer out(sink, 64, line_end::lf);
    form_result result;
    // Only run_failure is caught. Any other exception ends the test as an error.
    try {
        write_cif_form(xyz, labels, out, {"opt.xyz", "mol.cif", check_elements, false, source});
    } catch (const run_failure& failure) {
        result.message = failure.message();
    }
    // Flushing after a failure too makes the output show everything written before the error.
    out.flush();
    result.output = sink.text;
    return result;
}

// Wraps the xyz text in a string_source, which can be rewound, unlike the pipe_source used below.
form_result write_form(const std::string& xyz, const std::string& cif, label_source source = label_source::mmcif,
                       bool check_elements = true)
{
    string_source xyz_source(xyz);
    return write_form(xyz_source, cif, source, check_elements);
}

const std::string loop_header = "data_x\n#\nloop_\n_atom_site.group_PDB\n_atom_site.type_symbol\n"
                                "_atom_site.auth_atom_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n";
const std::string after_loop = "#\n_struct_conn.id x\n";

std::string frame_of(const std::string& title, const std::string& n, const std::string& c)
{
    // A frame of two atoms: the count, a title line, then N and C with the given coordinate text.
    return "2\n" + title + "\nN " + n + "\nC " + c + "\n";
}

TEST(cif_form_writer, one_frame_gives_the_file_with_its_coordinates_replaced)
{
    const std::string cif = loop_header + "ATOM N N  -1.680 -0.384  0.000 # first\n# among the rows\n"
                                          "ATOM C CA -0.392  0.280  0.000\n" + after_loop;
    // The C line separates its values with a tab. The tokens are still taken as written, with no
    // reformatting of -0.00001 or 1.23456789e1.
    const form_result result = write_form(frame_of("opt", "1 2 3", "-0.00001 1.23456789e1\t+4"), cif);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, loop_header + "ATOM N N  1 2  3 # first\n# among the rows\n"
                                           "ATOM C CA -0.00001  1.23456789e1  +4\n" + after_loop);
}

TEST(cif_form_writer, frames_become_models_with_the_header_and_what_follows_once)
{
    // A loop without model numbers gets the column; the comment among a
    // model's rows comes with every model, and a last row without a line
    // feed is ended before the next frame's first.
    const std::string cif = loop_header + "# before\nATOM N N 0 0 0\n# among\nATOM C CA 0 0 0 " + "_next.tag 1\n";
    // The blank line after frame 1 sits where a frame's count line would start; the expected
    // output has exactly two models.
    const std::string xyz = frame_of("step 1", "1 1 1", "2 2 2") + "\n" + frame_of("step 2", "3 3 3", "4 4 4");
    const form_result result = write_form(xyz, cif);
    EXPECT_EQ(result.message, "");
    // The last row had "_next.tag 1" on its own line. That text follows only the final model,
    // keeping its leading space, while the row is closed with a line feed.
    EXPECT_EQ(result.output, loop_header + "# before\n_atom_site.pdbx_PDB_model_num\n"
                                           "ATOM N N 1 1 1 1\n# among\nATOM C CA 2 2 2 1\n"
                                           "ATOM N N 3 3 3 2\n# among\nATOM C CA 4 4 4 2\n"
                                           " _next.tag 1\n");
}

TEST(cif_form_writer, frame_k_takes_model_k_of_a_loop_of_several_models)
{
    const std::string header = loop_header + "_atom_site.pdbx_PDB_model_num\n";
    const std::string cif = header + "ATOM N N 0 0 0 1\nATOM C CA 0 0 0 1\n# between 1 and 2\n"
                                     "ATOM N N 0 0 0 2\nATOM C CB 0 0 0 2\n"
                                     "ATOM N N 0 0 0 3\nATOM C CG 0 0 0 3\n" + after_loop;
    const std::string one = frame_of("step", "1 1 1", "2 2 2");

    // Two frames: models 1 and 2, the third left out.
    form_result result = write_form(one + one, cif);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, header + "ATOM N N 1 1 1 1\nATOM C CA 2 2 2 1\n"
                                      "ATOM N N 1 1 1 2\nATOM C CB 2 2 2 2\n" + after_loop);

    // One frame: the file with model 1's coordinates, the rows of the
    // models no frame gives coordinates left out.
    result = write_form(one, cif);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, header + "ATOM N N 1 1 1 1\nATOM C CA 2 2 2 1\n# between 1 and 2\n" + after_loop);

    // A frame past the last model is refused, the models before written.
    result = write_form(one + one + one + one, cif);
    EXPECT_EQ(result.message, "Error: frame 4 of 'opt.xyz' has no model in 'mol.cif', which has 3 models\n");
    EXPECT_EQ(result.output, header + "ATOM N N 1 1 1 1\nATOM C CA 2 2 2 1\nATOM N N 1 1 1 2\n"
                                      "ATOM C CB 2 2 2 2\nATOM N N 1 1 1 3\nATOM C CG 2 2 2 3\n");

    // A frame short of its model's rows is refused before any of its rows.
    result = write_form(one + "1\nstep\nN 1 1 1\n", cif);
    EXPECT_EQ(result.message, "Error: 'opt.xyz' (frame 2) has 1 atoms, fewer than the 2 _atom_site rows of "
                              "'mol.cif' (model 2)\nThe cif format gives every row of a model new coordinates.\n");
    EXPECT_EQ(result.output, header + "ATOM N N 1 1 1 1\nATOM C CA 2 2 2 1\n");
}

TEST(cif_form_writer, one_atom_of_pairs_becomes_a_loop_in_models)
{
    const std::string cif = "data_x\n_atom_site.type_symbol O\n_atom_site.Cartn_x 0\n_atom_site.Cartn_y 0\n"
                            "_atom_site.Cartn_z 0\n#\n";
    // Two one-atom frames.
    const std::string xyz = "1\na\nO 1 2 3\n1\nb\nO 4 5 6\n";
    // With more than one frame, the pairs turn into a loop, and the header gains the model-number
    // tag.
    form_result result = write_form(xyz, cif);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, "data_x\nloop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                             "_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\nO 1 2 3 1\nO 4 5 6 2\n#\n");
    // One frame keeps the pairs.
    result = write_form("1\na\nO 1 2 3\n", cif);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, "data_x\n_atom_site.type_symbol O\n_atom_site.Cartn_x 1\n_atom_site.Cartn_y 2\n"
                             "_atom_site.Cartn_z 3\n#\n");
}

TEST(cif_form_writer, an_xyz_file_that_cannot_be_read_again_is_written_as_models)
{
    const std::string frame = frame_of("opt", "1 2 3", "4 5 6");
    // One frame from a source that cannot be rewound is still written with the model-number column
    // and model 1. The single-frame string case above left the file's layout unchanged.
    pipe_source xyz(frame);
    const form_result result = write_form(xyz, loop_header + "ATOM N N 0 0 0\nATOM C CA 0 0 0\n");
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, loop_header + "_atom_site.pdbx_PDB_model_num\nATOM N N 1 2 3 1\nATOM C CA 4 5 6 1\n");
}

TEST(cif_form_writer, refuses_keeping_what_was_written_before)
{
    const std::string cif = loop_header + "ATOM N N 0 0 0\nATOM C CA 0 0 0\n" + after_loop;
    const std::string first = loop_header + "ATOM N N 1 2 3\n";
    struct refusal {
        std::string xyz, cif, output, message;
    };
    // The output field is what was written before the error. An empty xyz file writes nothing. A
    // CIF with no coordinate columns, or no loop, writes what came before the point of failure.
    const refusal cases[] = {
        {"2\nt\nN 1 2 3\nC 4 5\n", cif, first, "Error: line 4 of 'opt.xyz' has no three coordinates\n"},
        {"2\nt\nN 1 2 3\n\n", cif, first, "Error: line 4 of 'opt.xyz' has no three coordinates\n"},
        {"2\nt\nN 1 2 3\nC 4 five 6\n", cif, first,
         "Error: line 4 of 'opt.xyz' has a coordinate that is not a number: 'five'\n"},
        // A token that would be no CIF value, or another's, is no number.
        {"2\nt\nN 1 2 3\nC 4 5 _x\n", cif, first,
         "Error: line 4 of 'opt.xyz' has a coordinate that is not a number: '_x'\n"},
        {"2\nt\nN 1 2 3\nO 4 5 6\n", cif, first,
         "Error: element mismatch: line 4 of 'opt.xyz' has O, line 11 of 'mol.cif' has C\n"
         "The files do not list the same atoms in the same order; --no-element-check pairs them anyway.\n"},
        {"2\nt\nN 1 2 3\nC 4 5 6\n", loop_header + "ATOM N N 0 0 0\n", first,
         "Error: 'mol.cif' ends before line 4 of 'opt.xyz'\n"},
        {"1\nt\nN 1 2 3\n", cif, first,
         "Error: 'opt.xyz' has 1 atoms, fewer than the 2 _atom_site rows of 'mol.cif'\n"
         "The cif format gives every row of a model new coordinates.\n"},
        {"", cif, "", "Error: 'opt.xyz' has no atoms, so there are no coordinates to write\n"},
        {"1\nt\nN 1 2 3\n", "data_x\nloop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\nN 0\n",
         "data_x\nloop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\n",
         "Error: the _atom_site loop of 'mol.cif' has no Cartn_x, Cartn_y and Cartn_z columns for the cif format "
         "to fill\n"},
        {"1\nt\nN 1 2 3\n", "data_x\n_entry.id x\n", "data_x\n_entry.id x\n",
         "Error: 'mol.cif' has no _atom_site loop\n"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.message);
        const form_result result = write_form(c.xyz, c.cif);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST(cif_form_writer, pairs_elements_unchecked_on_request)
{
    // With the check off, an O atom is paired with the N row, and the file is written.
    const form_result result = write_form("1\nt\nO 1 2 3\n", loop_header + "ATOM N N 0 0 0\n",
                                          label_source::mmcif, false);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.output, loop_header + "ATOM N N 1 2 3\n");
}

// The form that the file of labels needs is named before anything is
// written.
TEST(cif_form_writer, refuses_a_pdb_file)
{
    // The PDB label source is refused before any byte reaches the sink.
    const form_result result =
        write_form("1\nt\nN 1 2 3\n", "ATOM      1  N   GLY A   1      -1.680  -0.384   0.000\n", label_source::pdb);
    EXPECT_EQ(result.message,
              "Error: 'mol.cif' is a PDB file, which the cif format cannot write; -f pdb writes it with the new "
              "coordinates\n");
    EXPECT_EQ(result.output, "");
}

struct xyz_token_case {
    std::string coordinates;
    xyz_coordinates_kind kind;
    // For not_number, expected holds the one refused token. For too_few, it is empty.
    std::vector<std::string> expected;  // the three tokens, or the one refused
};

TEST(find_xyz_coordinates, takes_the_first_three_tokens_as_written)
{
    // Only the first three tokens count, so "0.25 x" is ignored. Quoted tokens, a Fortran "D"
    // exponent and a lone "." are refused as numbers.
    const xyz_token_case cases[] = {
        {"   11.104   13.207    2.100\n", xyz_coordinates_kind::written, {"11.104", "13.207", "2.100"}},
        {"\t-1.2345\t1.5e-03 1.5E+01 0.25 x\r\n", xyz_coordinates_kind::written, {"-1.2345", "1.5e-03", "1.5E+01"}},
        {".5 +0 -0.000000000000000000001", xyz_coordinates_kind::written, {".5", "+0", "-0.000000000000000000001"}},
        {"1 2\n", xyz_coordinates_kind::too_few, {}},
        {"", xyz_coordinates_kind::too_few, {}},
        {"1 abc 3\n", xyz_coordinates_kind::not_number, {"abc"}},
        {"1 2 '3'\n", xyz_coordinates_kind::not_number, {"'3'"}},
        {"1 2 3.0D+00\n", xyz_coordinates_kind::not_number, {"3.0D+00"}},
        {"1 2 .\n", xyz_coordinates_kind::not_number, {"."}},
    };
    for (const xyz_token_case& c : cases) {
        SCOPED_TRACE(c.coordinates);
        // The fast search reads padded.view, while the bytewise reference reads the plain string.
        const testing::padded_line padded(c.coordinates);
        // Both implementations must give the same kind and tokens for every case.
        for (const bool bytewise : {false, true}) {
            cif_coordinates xyz;
            const xyz_coordinates_result result = bytewise ? detail::find_xyz_coordinates_bytewise(c.coordinates, xyz)
                                                           : find_xyz_coordinates(padded.view, xyz);
            ASSERT_EQ(result.kind, c.kind) << bytewise;
            if (c.kind == xyz_coordinates_kind::written) {
                EXPECT_EQ((std::vector<std::string>{std::string(xyz.x), std::string(xyz.y), std::string(xyz.z)}),
                          c.expected);
            } else if (c.kind == xyz_coordinates_kind::not_number) {
                EXPECT_EQ(std::string(result.token), c.expected.front());
            }
        }
    }
}

// The masks give what the bytewise rule gives, on random coordinates of the
// bytes that matter (signs, points, exponents, white space of every kind),
// short and past the masks' 64 bytes.
TEST(find_xyz_coordinates, the_masks_give_what_the_bytewise_rule_gives)
{
    // The fixed seed makes a failure repeat on every run.
    std::mt19937 random(20261215);
    // The digits appear four times, so most of a random line is numeric. The other bytes test
    // signs, points, exponents, every white-space byte, and tokens that are not numbers.
    constexpr std::string_view alphabet = "0123456789012345678901234567890123456789.-+eE \t\r\v\fx';";
    for (int round = 0; round < 100000; ++round) {
        std::string coordinates;
        // Every tenth round allows up to 90 bytes, past the masks' 64, and the other rounds allow
        // up to 40.
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, round % 10 == 0 ? 90 : 40)(random);
        for (std::size_t i = 0; i < size; ++i)
            coordinates += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
        const testing::padded_line padded(coordinates);
        cif_coordinates fast, reference;
        const xyz_coordinates_result a = find_xyz_coordinates(padded.view, fast);
        const xyz_coordinates_result b = detail::find_xyz_coordinates_bytewise(coordinates, reference);
        ASSERT_EQ(a.kind, b.kind) << coordinates;
        // The refused token must match even when no coordinates were written.
        ASSERT_EQ(a.token, b.token) << coordinates;
        // The coordinates are compared only when both results report three written tokens.
        if (a.kind == xyz_coordinates_kind::written) {
            ASSERT_EQ(fast.x, reference.x) << coordinates;
            ASSERT_EQ(fast.y, reference.y) << coordinates;
            ASSERT_EQ(fast.z, reference.z) << coordinates;
        }
    }
}

}  // namespace
}  // namespace xyzlabel
