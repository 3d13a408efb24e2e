/*
 * Drives cif_records over small mmCIF texts and logs, frame by frame, the atom names each frame's
 * model yields, or the run_failure message that stops reading. Frame k calls start_model(k) and
 * then next() until its model ends. Models are runs of rows sharing a pdbx_PDB_model_num; a loop
 * without that column, or in pair form, is one model read again for every frame. Cases run both
 * read once and after survey(), which changes the first frame's model number and the places
 * reported for other lines.
 */
#include "formats/cif/cif_records.h"

#include "io/line_reader.h"
#include "program/run_failure.h"
#include "support/pipe_source.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

using testing::pipe_source;

// The texts handed on, each with its place.
class text_log final : public other_lines {
public:
    // Keeps a reference to the records, which must outlive the log, so each handed line is tagged
    // with the place they report when the line arrives.
    explicit text_log(const cif_records& records) : records_(records) {}
    void other_line(std::string_view text, std::int64_t) override
    {
        // Indexed by the text_place value cast to int, so this order must follow that enum's. '?'
        // is what unsurveyed records report.
        const char* const places[] = {"?", "before", "within", "outside", "after"};
        log += std::string(places[static_cast<int>(records_.text_place())]) + "[" + std::string(text) + "]";
    }
    std::string log;

private:
    const cif_records& records_;
};

// A loop of atom name and model number, so each row below it reads 'NAME MODEL'.
const std::string header = "data_x\nloop_\n_atom_site.auth_atom_id\n_atom_site.pdbx_PDB_model_num\n";

// What each frame of `frames` reads: "model M: names", frame by frame, or
// the message that ends them. Frame k is read as the paired stream reads
// it: start_model(k), then next() up to `take` rows (all when 0).
std::string frames_read(byte_source& source, int frames, bool survey = false, std::size_t take = 0)
{
    line_reader lines(source, 7);
    // The CIF file is named first and the XYZ file second, as the past-the-last-model message
    // shows them.
    cif_records records(lines, {"x.cif", "x.xyz"});
    std::string log;
    try {
        if (survey)
            records.survey();
        for (int frame = 1; frame <= frames; ++frame) {
            records.start_model(frame);
            // The model number is read right after start_model, before any row of the frame is
            // taken.
            log += (frame > 1 ? "; model " : "model ") + std::to_string(records.model_number()) + ":";
            cif_atom_row row;
            // A nonzero take stops a frame early and leaves rows of its model unread, so the next
            // start_model must skip them.
            for (std::size_t taken = 0; (take == 0 || taken < take) && records.next(row); ++taken)
                log += " " + std::string(row.fields.atom_name);
        }
    } catch (const run_failure& failure) {
        // A failure ends the log with its message, and later frames are not read.
        log += " | " + failure.message();
    }
    return log;
}

std::string frames_read(const std::string& data, int frames, bool survey = false, std::size_t take = 0)
{
    string_source source(data);
    return frames_read(source, frames, survey, take);
}

struct models_case {
    const char* what;
    std::string data;
    int frames;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const models_case& c) { return os << c.what; }

// Model numbers only mark where one model ends. '7 7 1 7' makes three models, and frame 3 takes
// the second run of 7.
const std::vector<models_case> models_cases = {
    {"one model without the column, read again for every frame",
     "data_x\nloop_\n_atom_site.auth_atom_id\nN\nCA\n#\n", 3, "model 0: N CA; model 0: N CA; model 0: N CA"},
    {"one model with the column", header + "N 1\nCA 1\n", 2, "model 0: N CA; model 0: N CA"},
    {"frame k takes model k", header + "N 1\nCA 1\nO 2\nC 2\nH 3\n", 3, "model 1: N CA; model 2: O C; model 3: H"},
    {"a model is a run of rows with one number, whatever the number",
     header + "N 7\nCA 7\nO 1\nH 7\n", 3, "model 1: N CA; model 2: O; model 3: H"},
    {"a model number in quotes is its value", header + "N 1\nCA '1'\nO 22\n", 2, "model 1: N CA; model 2: O"},
    {"a model number longer than a word", header + "N 123456789012\nCA 123456789012\nO 123456789013\n", 2,
     "model 1: N CA; model 2: O"},
    {"a frame past the last model", header + "N 1\nO 2\n", 3,
     "model 1: N; model 2: O | Error: frame 3 of 'x.xyz' has no model in 'x.cif', which has 2 models\n"},
    {"the pair form is one model", "data_x\n_atom_site.auth_atom_id O\n_atom_site.pdbx_PDB_model_num 1\n", 2,
     "model 0: O; model 0: O"},
    {"a loop without rows", header + "#\n", 2, "model 0:; model 0:"},
};

class models_table : public ::testing::TestWithParam<models_case> {};

// Read once, a loop is known to have several models from its second on:
// the first frame's model number is 0 until then, as a PDB file's is.
std::string as_read_once(std::string surveyed)
{
    if (surveyed.starts_with("model 1:"))
        surveyed[6] = '0';
    return surveyed;
}

TEST_P(models_table, frame_k_takes_its_model)
{
    const models_case& c = GetParam();
    EXPECT_EQ(frames_read(c.data, c.frames), as_read_once(c.expected));
    // The same once the models were counted first.
    EXPECT_EQ(frames_read(c.data, c.frames, true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(loops, models_table, ::testing::ValuesIn(models_cases));

TEST(cif_records, a_frame_that_pairs_fewer_rows_still_finds_the_next_model)
{
    const std::string data = header + "N 1\nCA 1\nC 1\nO 2\nC 2\n";
    // Frame 1 takes only N, leaving CA and C of model 1. Frame 2 must pass over them and start at
    // O, showing model 2 even when read once.
    EXPECT_EQ(frames_read(data, 2, false, 1), "model 0: N; model 2: O");
    EXPECT_EQ(frames_read(data, 2, true, 1), "model 1: N; model 2: O");
}

TEST(cif_records, a_file_of_one_model_that_cannot_be_read_again_ends_at_the_second_frame)
{
    pipe_source one("data_x\nloop_\n_atom_site.auth_atom_id\nN\n");
    // A pipe cannot be read again, so a one-model file, read again from its start for every frame,
    // fails at frame 2.
    EXPECT_EQ(frames_read(one, 2), "model 0: N | Error: cannot read 'x.cif'\n");
    // A pipe of several models is read once, in its order.
    const std::string data = header + "N 1\nO 2\n";
    pipe_source several(data);
    // Frame 2 here finds model 2 by reading on, so no second reading is needed.
    EXPECT_EQ(frames_read(several, 2), "model 0: N; model 2: O");
}

TEST(cif_records, survey_counts_each_models_rows)
{
    const std::string data = header + "N 1\nCA 1\nO 2\nH 3\nH 3\nH 3\n";
    string_source source(data);
    line_reader lines(source);
    cif_records records(lines, {"x.cif", "x.xyz"});
    // Nothing is counted before survey(), so model_atoms has no value yet.
    EXPECT_TRUE(records.models().empty());
    EXPECT_EQ(records.model_atoms(), std::nullopt);
    records.survey();
    ASSERT_EQ(records.models().size(), 3u);
    // first_row counts rows from 0 across the loop. Model 2 starts at row 2 after N and CA, and
    // model 3 starts at row 3 after O.
    const std::uint64_t first_rows[] = {0, 2, 3};
    const std::uint64_t atoms[] = {2, 1, 3};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(records.models()[k].first_row, first_rows[k]);
        EXPECT_EQ(records.models()[k].atoms, atoms[k]);
        records.start_model(static_cast<std::int64_t>(k) + 1);
        EXPECT_EQ(records.model_atoms(), atoms[k]);
        EXPECT_EQ(records.model_number(), static_cast<std::int64_t>(k) + 1);
        // Every row of the model is left when none was paired.
        EXPECT_EQ(records.rest_of_model(false), atoms[k]);
    }
}

TEST(cif_records, rest_of_model_counts_the_rows_not_paired)
{
    const std::string data = header + "N 1\nCA 1\nC 1\nO 2\n";
    for (const bool survey : {false, true}) {
        SCOPED_TRACE(survey ? "surveyed" : "read once");
        string_source source(data);
        line_reader lines(source);
        cif_records records(lines, {"x.cif", "x.xyz"});
        if (survey)
            records.survey();
        records.start_model(1);
        cif_atom_row row;
        ASSERT_TRUE(records.next(row));
        ASSERT_TRUE(records.next(row));
        // One read and not paired, and one more.
        EXPECT_EQ(records.rest_of_model(true), 2u);
        // The first call used up the rows it counted, so nothing of model 1 is left.
        EXPECT_EQ(records.rest_of_model(false), 0u);
    }
}

// Where each text stands: told once the file was surveyed, for the writer
// of a trajectory to keep the header once, what stands among a model's
// rows in every model, what stands between models nowhere, and what
// follows the loop once.
TEST(cif_records, tells_where_each_text_stands_once_surveyed)
{
    // A comment stands in each place: before the first row, inside model 1, between models 1 and
    // 2, after the last row, and before another category.
    const std::string data = header + "# first\nN 1\n# inside\nCA 1\n# between\nO 2\n# last\n_next.tag 1\n";
    for (const bool survey : {false, true}) {
        SCOPED_TRACE(survey ? "surveyed" : "read once");
        string_source source(data);
        line_reader lines(source, 5);
        cif_records records(lines, {"x.cif", "x.xyz"});
        text_log texts(records);
        if (survey)
            records.survey();
        records.hand_other_lines_to(&texts);
        records.start_model(1);
        cif_atom_row row;
        while (records.next(row)) {
        }
        // Hands on whatever lies past the rows the frame took, through to the end of the file.
        records.rest_of_file();
        if (survey) {
            EXPECT_EQ(texts.log, "before[data_x\n]before[loop_\n]before[_atom_site.auth_atom_id\n]"
                                 "before[_atom_site.pdbx_PDB_model_num\n]before[# first\n]within[# inside\n]"
                                 "outside[# between\n]after[# last\n]after[_next.tag 1\n]");
        } else {
            EXPECT_EQ(texts.log, "?[data_x\n]?[loop_\n]?[_atom_site.auth_atom_id\n]?[_atom_site.pdbx_PDB_model_num\n]"
                                 "?[# first\n]?[# inside\n]?[# between\n]?[# last\n]?[_next.tag 1\n]");
        }
    }
}

TEST(cif_records, the_rows_no_frame_takes_and_the_texts_among_them_stand_outside_the_models)
{
    const std::string data = header + "N 1\nO 2\n# in model 2\nC 2\n# after\n";
    string_source source(data);
    line_reader lines(source);
    cif_records records(lines, {"x.cif", "x.xyz"});
    text_log texts(records);
    records.survey();
    records.hand_other_lines_to(&texts);
    records.start_model(1);
    cif_atom_row row;
    while (records.next(row)) {
    }
    // Drops the header lines handed while frame 1 was read. Model 2 is taken by no frame, so its
    // comment counts as outside.
    texts.log.clear();
    records.rest_of_file();
    EXPECT_EQ(texts.log, "outside[# in model 2\n]after[# after\n]");
}

TEST(cif_records, the_header_comes_again_when_the_file_is_read_again)
{
    const std::string data = "data_x\nloop_\n_atom_site.auth_atom_id\nN\n";
    string_source source(data);
    line_reader lines(source);
    cif_records records(lines, {"x.cif", "x.xyz"});
    text_log texts(records);
    records.survey();
    records.hand_other_lines_to(&texts);
    for (int frame = 1; frame <= 2; ++frame) {
        records.start_model(frame);
        cif_atom_row row;
        while (records.next(row)) {
        }
    }
    // The single model is read again from the start for frame 2, so the header lines are handed a
    // second time.
    EXPECT_EQ(texts.log, "before[data_x\n]before[loop_\n]before[_atom_site.auth_atom_id\n]"
                         "before[data_x\n]before[loop_\n]before[_atom_site.auth_atom_id\n]");
}

TEST(cif_records, tells_the_loop_header)
{
    const std::string data = "data_x\nloop_\n_atom_site.auth_atom_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                             "_atom_site.Cartn_z\nN 1 2 3\n";
    string_source source(data);
    line_reader lines(source);
    cif_records records(lines, {"x.cif", "x.xyz"});
    cif_atom_row row;
    ASSERT_TRUE(records.next(row));
    EXPECT_TRUE(records.has_coordinates());
    EXPECT_FALSE(records.has_model_number());
    EXPECT_FALSE(records.pair_form());
    EXPECT_EQ(records.line_number(), 7);
}

}  // namespace
}  // namespace xyzlabel
