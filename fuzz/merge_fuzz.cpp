// Fuzz target: the line reader and the merge over arbitrary bytes.
//
// The input holds both files: the XYZ file, then the separator "@@PDB@@",
// then the PDB file (no separator: the whole input is the XYZ file and the
// PDB file is empty). Each pair of files runs through the program's own
// reader, merge and writer in memory, with several block sizes down to one
// byte and several output buffer sizes, and is checked against a plain model
// that holds each whole file in memory, splits it into lines with the
// text-mode rules and merges them with a plain model of the PDB line rules:
// - every line and every end-of-file indicator of the reader, and its lines
//   when it cuts them at a maximum length;
// - what each XYZ line carries into the output, and that a line whose
//   coordinates are not padded to column 11 loses no byte of them and moves
//   them ten columns right, as every other line;
// - the output, the exit status and the message of the run, frames of a
//   trajectory and the elements of each pair included.

#include "formats/xyz/xyz_line_reader.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "output/extxyz_writer.h"
#include "output/listing_writer.h"
#include "pairing/merge_loop.h"
#include "pdb_line_model.h"
#include "program/run_failure.h"
#include "support/crlf.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view separator = "@@PDB@@";

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "reader or merge disagrees with the model: %s\n", what);
    std::abort();
}

// The model reader: the whole file in memory, split into lines at once.
struct model_line {
    std::string text;
    bool has_line_feed = false;
};

std::vector<model_line> split_lines(std::string_view data)
{
    // The first Ctrl-Z ends the data.
    data = data.substr(0, data.find('\x1a'));
    std::vector<model_line> lines;
    while (!data.empty()) {
        const std::size_t feed = data.find('\n');
        model_line line;
        if (feed == std::string_view::npos) {
            line.text = std::string(data);
            data = {};
        } else {
            line.text = std::string(data.substr(0, feed + 1));
            line.has_line_feed = true;
            data.remove_prefix(feed + 1);
            // CR LF reads as LF; a lone CR stays.
            if (line.text.size() >= 2 && line.text[line.text.size() - 2] == '\r')
                line.text.erase(line.text.size() - 2, 1);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

class model_reader {
public:
    explicit model_reader(std::string_view data) : lines_(split_lines(data)) {}

    // As fgets: the end-of-file indicator is set only by a read that ran into
    // the end of the data.
    std::optional<std::string> next_line()
    {
        if (next_ == lines_.size()) {
            eof_ = true;
            return std::nullopt;
        }
        const model_line& line = lines_[next_++];
        if (!line.has_line_feed)
            eof_ = true;
        return line.text;
    }
    bool eof() const { return eof_; }

private:
    std::vector<model_line> lines_;
    std::size_t next_ = 0;
    bool eof_ = false;
};

// The tokens of an XYZ line, as [start, end) spans: runs of bytes other than
// white space; a NUL byte is an ordinary byte.
std::vector<std::pair<std::size_t, std::size_t>> xyz_token_spans(std::string_view line)
{
    constexpr std::string_view white = " \t\n\v\f\r";
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = line.find_first_not_of(white); at != std::string_view::npos;) {
        const std::size_t end = std::min(line.find_first_of(white, at), line.size());
        spans.emplace_back(at, end);
        at = line.find_first_not_of(white, end);
    }
    return spans;
}

std::vector<std::string_view> xyz_tokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    for (const auto& [start, end] : xyz_token_spans(line))
        tokens.push_back(line.substr(start, end - start));
    return tokens;
}

// The model's element field of an XYZ atom line: up to the second token when
// it starts within the first ten columns, else ten columns.
std::size_t model_element_field(std::string_view line)
{
    const auto spans = xyz_token_spans(line);
    return spans.size() >= 2 && spans[1].first < 10 ? spans[1].first : 10;
}

// The model's coordinates: the line after its element field; empty when the
// line carries none.
std::string_view model_coordinates(std::string_view line)
{
    const std::size_t field = model_element_field(line);
    return line.size() > field ? line.substr(field) : std::string_view();
}

// Every line of `data` taken as an XYZ atom line: the program's coordinates
// are the model's, and where a second token starts within the first ten
// columns, the tokens of the written line after its label are exactly the
// line's tokens after its first: no byte of a coordinate is lost.
void check_atom_lines(std::string_view data)
{
    xyzlabel::atom_label label;
    xyzlabel::compose_atom_label({"CA", "GLY", "B", "12"}, label);
    for (const model_line& line : split_lines(data)) {
        const xyzlabel::xyz_atom_line atom = xyzlabel::split_xyz_atom_line(line.text);
        const std::string_view coordinates = atom.coordinates;
        if (coordinates != model_coordinates(line.text) || atom.element_field != model_element_field(line.text))
            fail("coordinates of an XYZ atom line");
        const auto tokens = xyz_tokens(line.text);
        if (atom.element_token != (tokens.empty() ? std::string_view() : tokens.front()))
            fail("first token of an XYZ atom line");
        const auto spans = xyz_token_spans(line.text);
        if (spans.size() < 2 || spans[1].first >= 10)
            continue;
        xyzlabel::string_sink sink;
        {
            xyzlabel::output_writer out(sink, 7, xyzlabel::line_end::lf);
            xyzlabel::write_atom_line(out, label, coordinates, atom.element_field);
            out.flush();
        }
        auto written = xyz_tokens(sink.text);
        auto expected = xyz_tokens(line.text);
        if (written.empty() || written.front() != label.view())
            fail("label of a written atom line");
        written.erase(written.begin());
        expected.erase(expected.begin());
        if (written != expected)
            fail("tokens of a written atom line");
    }
}

struct run_outcome {
    std::string output;
    int status = 0;
    std::string message;
};

// A count line: a whole decimal number alone on its line, blanks or tabs
// around it; too large a number counts as the largest.
std::optional<std::uint64_t> model_count(std::string line)
{
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    if (line.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    try {
        return std::stoull(line);
    } catch (const std::out_of_range&) {
        return std::numeric_limits<std::uint64_t>::max();
    }
}

// A line's record name: its first six characters after leading white
// space, up to white space or a NUL byte.
std::string model_record_name(std::string_view line)
{
    line = line.substr(0, line.find('\0'));
    std::size_t at = 0;
    while (at < line.size() && xyzlabel::fuzz_model::is_white(line[at]))
        ++at;
    std::string name;
    for (std::size_t i = at; i < line.size() && i < at + 6 && !xyzlabel::fuzz_model::is_white(line[i]); ++i)
        name += line[i];
    return name;
}

// The PDB file's atom records model by model: frame k takes model k of a
// file of several models (MODEL records), and the one model of any other
// file, read again from its start.
class model_records {
public:
    explicit model_records(std::string_view data) : data_(data), reader_(data) {}

    std::string fields[4];
    std::string element;
    long long record_line_number = 0;

    // The next atom record of the model; false once they have run out. A
    // malformed line is returned as the failure's message.
    bool next(std::optional<std::string>& malformed)
    {
        while (state_ == open && !reader_.eof()) {
            const auto line = reader_.next_line();
            if (!line)
                break;
            ++line_number_;
            const std::string text = without_mark(*line);
            std::size_t coordinates_at = 0;
            std::string segment;
            switch (xyzlabel::fuzz_model::read_line(text, fields, element, coordinates_at, segment)) {
            case xyzlabel::pdb_line_kind::atom:
                record_line_number = line_number_;
                return true;
            case xyzlabel::pdb_line_kind::passed_over:
                if (model_record_name(text) == "MODEL")
                    ++models_seen_;
                continue;
            case xyzlabel::pdb_line_kind::end_of_atoms:
                state_ = model_record_name(text) == "ENDMDL" ? ended_by_endmdl : ended_by_file;
                continue;
            case xyzlabel::pdb_line_kind::malformed:
                malformed = "Error in pdb file, line " + std::to_string(line_number_) + ":\n" + *line + "\n";
                return false;
            }
        }
        if (state_ == open)
            state_ = ended_by_file;
        return false;
    }

    // The model of frame `frame`, from 2; false (with `message` set) when
    // the frame has none or the file cannot be read again.
    bool start_model(long long frame, std::string& message)
    {
        if (one_model_)
            return read_again();
        while (state_ == open) {
            const auto line = reader_.next_line();
            if (!line) {
                state_ = ended_by_file;
                break;
            }
            ++line_number_;
            const std::string name = model_record_name(without_mark(*line));
            if (name == "ENDMDL")
                state_ = ended_by_endmdl;
            else if (name == "END")
                state_ = ended_by_file;
        }
        if (state_ == ended_by_endmdl) {
            while (const auto line = reader_.next_line()) {
                ++line_number_;
                const std::string name = model_record_name(*line);
                if (name == "MODEL") {
                    ++models_seen_;
                    state_ = open;
                    return true;
                }
                if (name == "END")
                    break;
            }
            state_ = ended_by_file;
        }
        if (models_seen_ > 1) {
            message = "Error: frame " + std::to_string(frame) + " of 'mol.xyz' has no model in 'mol.pdb', which has " +
                      std::to_string(models_seen_) + " models\n";
            return false;
        }
        one_model_ = true;
        return read_again();
    }

private:
    enum state { open, ended_by_endmdl, ended_by_file };

    std::string without_mark(const std::string& line) const
    {
        return line_number_ == 1 && line.starts_with("\xef\xbb\xbf") ? line.substr(3) : line;
    }
    bool read_again()
    {
        reader_ = model_reader(data_);
        line_number_ = 0;
        models_seen_ = 0;
        state_ = open;
        return true;
    }

    std::string_view data_;
    model_reader reader_;
    long long line_number_ = 0;
    state state_ = open;
    long long models_seen_ = 0;
    bool one_model_ = false;
};

bool is_blank(const std::string& line)
{
    return std::all_of(line.begin(), line.end(), xyzlabel::fuzz_model::is_white);
}

run_outcome run_model(std::string_view xyz_data, std::string_view pdb_data)
{
    model_reader xyz(xyz_data);
    run_outcome outcome;
    const auto fail_with = [&outcome](std::string message) {
        outcome.status = 1;
        outcome.message = std::move(message);
        return outcome;
    };
    model_records records(pdb_data);
    auto first = xyz.next_line();
    if (!first)
        return outcome;
    std::string start_line = *first;
    std::optional<std::uint64_t> frame_atoms = model_count(first->substr(first->starts_with("\xef\xbb\xbf") ? 3 : 0));
    long long xyz_line_number = 1;
    long long frame = 1;
    const auto truncated = [&](std::uint64_t lines) {
        return fail_with("Error: frame " + std::to_string(frame) + " of 'mol.xyz' ends after " + std::to_string(lines) +
                         " of its " + std::to_string(*frame_atoms) + " atoms\n");
    };
    for (;;) {
        if (frame > 1) {
            // A file of one model cannot be read again from a pipe; the
            // model's data always can.
            std::string message;
            if (!records.start_model(frame, message))
                return fail_with(message);
        }
        outcome.output += start_line;
        if (const auto title = xyz.next_line()) {
            outcome.output += *title;
            ++xyz_line_number;
        }
        bool records_left = true;
        std::uint64_t atom_lines = 0;
        while (!xyz.eof()) {
            // The record of a pair is read before its XYZ line.
            if (records_left) {
                std::optional<std::string> malformed;
                records_left = records.next(malformed);
                if (malformed)
                    return fail_with(*malformed);
            }
            if (frame_atoms && atom_lines == *frame_atoms)
                break;
            const auto xyz_line = xyz.next_line();
            if (!xyz_line)
                break;
            ++xyz_line_number;
            // A count line among a counted frame's atom lines begins the
            // next frame early.
            if (frame_atoms && model_count(*xyz_line))
                return truncated(atom_lines);
            ++atom_lines;
            const std::string_view coordinates = model_coordinates(*xyz_line);
            if (coordinates.empty())
                continue;
            if (!records_left)
                return fail_with("Error: 'mol.pdb' ends before line " + std::to_string(xyz_line_number) +
                                 " of 'mol.xyz'\n");
            const auto tokens = xyz_tokens(*xyz_line);
            const std::string token = tokens.empty() ? std::string() : std::string(tokens.front());
            const std::string* const fields = records.fields;
            if (!xyzlabel::fuzz_model::elements_agree(token, fields[0], records.element))
                return fail_with("Error: element mismatch: line " + std::to_string(xyz_line_number) +
                                 " of 'mol.xyz'" + (frame > 1 ? " (frame " + std::to_string(frame) + ")" : "") +
                                 " has " + token + ", line " + std::to_string(records.record_line_number) +
                                 " of 'mol.pdb' has " +
                                 xyzlabel::fuzz_model::compared_with(fields[0], records.element) +
                                 "\nThe files do not list the same atoms in the same order; "
                                 "--no-element-check pairs them anyway.\n");
            // The label field: nine columns wider than the element field, so
            // the coordinates move ten columns right.
            std::string label = fields[0] + "." + fields[1] + "." + fields[3] + "." + fields[2];
            const std::size_t width = model_element_field(*xyz_line) + 9;
            if (label.size() < width)
                label.append(width - label.size(), ' ');
            outcome.output += label + " ";
            outcome.output += coordinates;
        }
        if (frame_atoms && atom_lines < *frame_atoms)
            return truncated(atom_lines);
        // After a counted frame: blank lines, then the next count line or
        // the end; anything else is refused.
        std::optional<std::string> next;
        if (frame_atoms) {
            while (const auto line = xyz.next_line()) {
                ++xyz_line_number;
                if (model_count(*line)) {
                    next = *line;
                    break;
                }
                if (!is_blank(*line))
                    return fail_with("Error: line " + std::to_string(xyz_line_number) +
                                     " of 'mol.xyz' is neither an atom line nor a count line\n");
            }
        }
        if (!next)
            return outcome;
        start_line = *next;
        frame_atoms = model_count(*next);
        ++frame;
    }
}

// An output form of the program: write_listing, write_extxyz.
using output_form = void (*)(xyzlabel::line_reader&, xyzlabel::line_reader&, xyzlabel::output_writer&,
                             const xyzlabel::merge_settings&);

// The program's own reader and merge over the same bytes.
run_outcome run_program(std::string_view xyz_data, std::string_view pdb_data, std::size_t block_size,
                        std::size_t output_buffer_size, xyzlabel::line_end ending,
                        output_form write = xyzlabel::write_listing)
{
    xyzlabel::string_source xyz_source(xyz_data);
    xyzlabel::string_source pdb_source(pdb_data);
    xyzlabel::line_reader xyz(xyz_source, block_size);
    xyzlabel::line_reader pdb(pdb_source, block_size);
    xyzlabel::string_sink sink;
    run_outcome outcome;
    {
        xyzlabel::output_writer out(sink, output_buffer_size, ending);
        try {
            write(xyz, pdb, out, {"mol.xyz", "mol.pdb"});
            out.close();
        } catch (const xyzlabel::run_failure& failure) {
            outcome.status = 1;
            outcome.message = std::string(failure.message());
            out.flush();
        }
    }
    outcome.output = std::move(sink.text);
    return outcome;
}

// The lines of `data` as a reader that cuts lines longer than
// `max_line_length` bytes (as read) hands them out: such a line comes in
// pieces of that many bytes, then the rest.
std::vector<std::string> split_cut_lines(std::string_view data, std::size_t max_line_length)
{
    data = data.substr(0, data.find('\x1a'));
    std::vector<std::string> lines;
    while (!data.empty()) {
        const std::size_t feed = data.find('\n');
        const std::size_t length = feed == std::string_view::npos ? data.size() : feed + 1;
        if (feed == std::string_view::npos ? length >= max_line_length : length > max_line_length) {
            lines.emplace_back(data.substr(0, max_line_length));
            data.remove_prefix(max_line_length);
            continue;
        }
        std::string line(data.substr(0, length));
        if (feed != std::string_view::npos && line.size() >= 2 && line[line.size() - 2] == '\r')
            line.erase(line.size() - 2, 1);
        lines.push_back(std::move(line));
        data.remove_prefix(length);
    }
    return lines;
}

void check_cut_reader(std::string_view data, std::size_t block_size, std::size_t max_line_length)
{
    xyzlabel::string_source source(data);
    xyzlabel::line_reader reader(source, block_size, max_line_length);
    for (const std::string& expected : split_cut_lines(data, max_line_length)) {
        const auto line = reader.next_line();
        if (!line || *line != expected)
            fail("a line cut at the maximum length");
    }
    if (reader.next_line() || !reader.eof())
        fail("the end after lines cut at the maximum length");
}

// Every line and every end-of-file indicator, read with tiny blocks too.
void check_reader(std::string_view data, std::size_t block_size)
{
    xyzlabel::string_source source(data);
    xyzlabel::line_reader reader(source, block_size);
    model_reader model(data);
    for (;;) {
        const auto line = reader.next_line();
        const auto expected = model.next_line();
        if (line.has_value() != expected.has_value())
            fail("a line where the model has none, or none where it has one");
        if (reader.eof() != model.eof())
            fail("end-of-file indicator");
        if (!line)
            break;
        if (*line != *expected)
            fail("line");
    }
    // Reading past the end changes nothing.
    if (reader.next_line() || !reader.eof())
        fail("a read past the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view xyz_data = input;
    std::string_view pdb_data;
    if (const std::size_t at = input.find(separator); at != std::string_view::npos) {
        xyz_data = input.substr(0, at);
        pdb_data = input.substr(at + separator.size());
    }

    constexpr std::size_t block_sizes[] = {1, 3, 64, 4096};
    for (const std::size_t block_size : block_sizes) {
        check_reader(xyz_data, block_size);
        check_reader(pdb_data, block_size);
    }
    for (const std::size_t max_line_length : {5, 70}) {
        check_cut_reader(xyz_data, 3, max_line_length);
        check_cut_reader(xyz_data, 4096, max_line_length);
    }
    check_atom_lines(xyz_data);

    const run_outcome expected = run_model(xyz_data, pdb_data);
    struct program_setting {
        std::size_t block_size;
        std::size_t output_buffer_size;
    };
    constexpr program_setting settings[] = {
        {1, 2}, {3, 5}, {7, 64}, {4096, 4096}};
    for (const program_setting& setting : settings) {
        const run_outcome actual = run_program(xyz_data, pdb_data, setting.block_size,
                                               setting.output_buffer_size, xyzlabel::line_end::lf);
        if (actual.output != expected.output)
            fail("output");
        if (actual.status != expected.status)
            fail("status");
        if (actual.message != expected.message)
            fail("message");
    }

    // The extended XYZ form, which has no model here: the same bytes, status
    // and message whatever the blocks, its atom lines written as blocks
    // into a large buffer or piece by piece into a small one.
    const run_outcome extended =
        run_program(xyz_data, pdb_data, 4096, 4096, xyzlabel::line_end::lf, xyzlabel::write_extxyz);
    for (const program_setting& setting : {program_setting{1, 2}, program_setting{7, 64}}) {
        const run_outcome actual = run_program(xyz_data, pdb_data, setting.block_size,
                                               setting.output_buffer_size, xyzlabel::line_end::lf,
                                               xyzlabel::write_extxyz);
        if (actual.output != extended.output || actual.status != extended.status ||
            actual.message != extended.message)
            fail("the extended XYZ form with other blocks");
    }

    // Where the line end is CR LF, every line feed of the output is written
    // as CR LF, and nothing else changes: with buffers too small for the
    // translation's vectors and with larger ones.
    for (const std::size_t output_buffer_size : {3, 200}) {
        const run_outcome crlf = run_program(xyz_data, pdb_data, 5, output_buffer_size, xyzlabel::line_end::crlf);
        if (crlf.output != xyzlabel::testing::with_crlf(expected.output) || crlf.status != expected.status ||
            crlf.message != expected.message)
            fail("output with CR LF line ends");
    }
    return 0;
}
