// Fuzz target: the mmCIF reader.
//
// For every line of the input, as a row of loops of several numbers of
// columns (as many as the line starts with values, and others):
// - the split from the masks and the splitter of the common row, where they
//   settle the line, give the bounds of the bytewise split; the splitter is
//   also run over the lines in turn, as a loop's rows come, so that it meets
//   rows whose values start where the last row's did.
// For the whole input, read as an mmCIF file:
// - the texts handed to the callbacks and the rows' texts, in order, are the
//   input as the line reader reads it (CR LF as LF, nothing from a Ctrl-Z
//   on), up to a fault;
// - the rows (their fields, texts, line numbers, coordinates), the texts
//   handed on and the message of a fault do not depend on how the input
//   falls into blocks (sizes down to one byte);
// - every field lies within its row's text, and a row written again with its
//   own coordinates and model number is its text.

#include "formats/cif/cif_record_reader.h"
#include "formats/cif/cif_tokenizer.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "output/cif_writer.h"
#include "program/run_failure.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace xyzlabel;

[[noreturn]] void fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "mmCIF reader fault (%s) on %zu bytes\n", what, text.size());
    std::abort();
}

using row_bounds = std::vector<std::size_t>;

// The bounds as begin, end, begin, end, ... or nothing when not settled.
template <typename Split>
bool split_with(Split split, std::string_view line, std::size_t columns, row_bounds& bounds)
{
    std::vector<std::size_t> begins(columns + cif_split_slack), ends(columns + cif_split_slack);
    if (!split(line, columns, cif_row_bounds{begins.data(), ends.data()}))
        return false;
    bounds.clear();
    for (std::size_t k = 0; k < columns; ++k) {
        bounds.push_back(begins[k]);
        bounds.push_back(ends[k]);
    }
    return true;
}

std::size_t leading_values(std::string_view line)
{
    std::size_t count = 0;
    for (cif_token t = next_cif_token(line, 0); t.kind == cif_token_kind::value || t.kind == cif_token_kind::missing;
         t = next_cif_token(line, t.token.at + t.token.size))
        ++count;
    return count;
}

void check_lines(std::string_view input)
{
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t feed = input.find('\n', at);
        const std::size_t end = feed == std::string_view::npos ? input.size() : feed + 1;
        lines.push_back(input.substr(at, end - at));
        at = end;
    }
    const std::size_t columns_of_first = lines.empty() ? 1 : std::max<std::size_t>(leading_values(lines[0]), 1);
    // Every other column wanted.
    std::vector<std::size_t> wanted;
    for (std::size_t k = 0; k < columns_of_first && wanted.size() < cif_row_splitter::max_wanted; k += 2)
        wanted.push_back(k);
    cif_row_splitter splitter;
    splitter.start(columns_of_first, wanted);
    std::vector<std::size_t> begins(columns_of_first + cif_split_slack), ends(columns_of_first + cif_split_slack);
    for (const std::string_view line : lines) {
        // A line reader keeps 64 bytes readable past every line.
        std::string padded(line);
        padded.append(64, '\'');
        const std::string_view view(padded.data(), line.size());
        const std::size_t values = leading_values(view);
        for (const std::size_t columns : {values, values + 1, values - 1, std::size_t{21}}) {
            if (columns == 0 || columns > 1000)
                continue;
            row_bounds bytewise, fast;
            const bool settled = split_with(detail::split_cif_row_line_bytewise, view, columns, bytewise);
            if (split_with(detail::split_cif_row_line, view, columns, fast) && (!settled || fast != bytewise))
                fail("split from the masks", line);
            // Found whole: every bound is the bytewise split's.
            cif_row_splitter alone;
            alone.start(columns, {});
            const auto split_alone = [&alone](std::string_view l, std::size_t, cif_row_bounds b) {
                return alone.split(l, b);
            };
            if (split_with(split_alone, view, columns, fast) && (!settled || fast != bytewise))
                fail("splitter", line);
        }
        // In turn, keeping the starts of the last row.
        if (splitter.split(view, {begins.data(), ends.data()})) {
            row_bounds bytewise;
            if (!split_with(detail::split_cif_row_line_bytewise, view, columns_of_first, bytewise))
                fail("splitter in turn, settled", line);
            for (const std::size_t k : wanted) {
                if (begins[k] != bytewise[2 * k] || ends[k] != bytewise[2 * k + 1])
                    fail("splitter in turn, bounds", line);
            }
        }
    }
}

struct reading {
    std::vector<std::string> rows;
    std::vector<std::string> others;
    std::string whole;
    std::string message;
    bool operator==(const reading&) const = default;
};

reading read_file(std::string_view input, std::size_t block_size)
{
    string_source source(input);
    line_reader lines(source, block_size);
    cif_atom_site_reader reader(lines, "fuzz.cif");
    reading result;
    const auto other = [&result](std::string_view text, std::int64_t line_number) {
        if (text.empty())
            fail("an empty text handed on", text);
        result.others.push_back(std::to_string(line_number) + ":" + std::string(text));
        result.whole += text;
    };
    try {
        cif_atom_row row;
        while (reader.next(row, other)) {
            const char* const begin = row.text.data();
            const char* const end = begin + row.text.size();
            const atom_fields& f = row.fields;
            for (const std::string_view field : {f.atom_name, f.residue_name, f.chain_id, f.element, row.model_number}) {
                if (field.data() < begin || field.data() + field.size() > end)
                    fail("field within its row", row.text);
            }
            std::string text;
            text += std::string(f.atom_name) + "|" + std::string(f.residue_name) + "|" + std::string(f.residue_seq) +
                    "|" + std::string(f.chain_id) + "|" + std::string(f.element) + "|" + std::string(row.model_number) +
                    "|" + std::to_string(row.line_number) + "|" + std::to_string(row.starts_line) + "|" +
                    std::string(row.text);
            result.rows.push_back(text);
            result.whole += row.text;
            // Written again with its own values, the row is its text.
            const auto token = [&row](cif_span span) { return row.text.substr(span.at, span.size); };
            string_sink sink;
            output_writer out(sink, 4096, line_end::lf);
            write_cif_row(out, row, {token(row.cartn_x), token(row.cartn_y), token(row.cartn_z)});
            out.flush();
            if (sink.text != row.text)
                fail("row written again", row.text);
        }
        reader.read_rest(other);
    } catch (const run_failure& failure) {
        result.message = failure.message();
    }
    return result;
}

// The input as the line reader reads it.
std::string as_read(std::string_view input)
{
    input = input.substr(0, input.find('\x1a'));
    std::string text;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (!(input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n'))
            text += input[i];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_lines(input);
    const reading whole = read_file(input, default_block_size);
    if (whole.message.empty() && whole.whole != as_read(input))
        fail("the file handed on and read as rows", input);
    if (!as_read(input).starts_with(whole.whole))
        fail("what was handed on before a fault", input);
    for (const std::size_t block_size : {1, 2, 7, 64}) {
        if (read_file(input, block_size) != whole)
            fail("reading in blocks", input);
    }
    return 0;
}
