// Microbenchmarks of the per-line work: scanning a PDB atom record, writing
// one labelled output line (with LF or CR LF line ends), splitting a block of
// text into lines, and reading the rows of an mmCIF _atom_site loop.

#include "formats/cif/cif_record_reader.h"
#include "formats/cif/cif_tokenizer.h"
#include "formats/pdb/pdb_record_reader.h"
#include "formats/xyz/xyz_line_reader.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "output/listing_writer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace xyzlabel;

// A sink that takes the bytes and keeps none of them.
class discarding_sink final : public byte_sink {
public:
    void write_all(const char* data, std::size_t size) override
    {
        benchmark::DoNotOptimize(data);
        bytes += size;
    }
    std::size_t bytes = 0;
};

// PDB records shaped as in the generated molecule: atom names of one to
// three characters, residue numbers of one to three digits, all chains. A
// varied sample, so branch prediction cannot learn one fixed line.
constexpr std::size_t sample_lines = 4096;

const std::vector<std::string>& pdb_lines()
{
    static const std::vector<std::string> lines = [] {
        const char* const atoms[] = {" N  ", " CA ", " C  ", " O  ", " CB ", " OG1", " CD1", " NZ "};
        const char* const residues[] = {"ALA", "GLY", "SER", "LEU", "LYS", "ASP", "THR"};
        std::mt19937 random(42);
        std::vector<std::string> result;
        for (std::size_t i = 0; i < sample_lines; ++i) {
            char line[96];
            std::snprintf(line, sizeof line,
                          "ATOM  %5u %s %s %c%4u    %8.3f%8.3f%8.3f  1.00  0.00           %c  \n",
                          static_cast<unsigned>(random() % 99999 + 1), atoms[random() % 8],
                          residues[random() % 7], static_cast<char>('A' + random() % 26),
                          static_cast<unsigned>(std::pow(10.0, random() % 3) + random() % 9),
                          -10.0 + random() % 20000 / 1000.0, 3.5, -0.25, 'C');
            result.emplace_back(line);
        }
        return result;
    }();
    return lines;
}

// Followed by as many readable bytes as a line reader keeps past a line, as
// write_atom_line may read them.
const std::string xyz_text = "N            -2.983000    1.458000    0.112000\n" + std::string(64, ' ');
const std::string_view xyz_line(xyz_text.data(), xyz_text.size() - 64);

void scan_pdb_line(benchmark::State& state)
{
    const auto& lines = pdb_lines();
    atom_fields fields;
    std::size_t i = 0;
    for (auto _ : state) {
        const int stored = parse_pdb_atom_line(lines[i], fields);
        benchmark::DoNotOptimize(stored);
        benchmark::DoNotOptimize(fields);
        i = (i + 1) % sample_lines;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(scan_pdb_line);

void write_output_line(benchmark::State& state)
{
    const auto& lines = pdb_lines();
    std::vector<atom_fields> fields(sample_lines);
    for (std::size_t i = 0; i < sample_lines; ++i)
        parse_pdb_atom_line(lines[i], fields[i]);
    discarding_sink sink;
    output_writer out(sink, std::size_t{1} << 17, state.range(0) != 0 ? line_end::crlf : line_end::lf);
    std::size_t i = 0;
    for (auto _ : state) {
        write_atom_line(out, fields[i], xyz_coordinates(xyz_line), xyz_element_columns);
        i = (i + 1) % sample_lines;
    }
    out.flush();
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_line"] =
        static_cast<double>(sink.bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(write_output_line)->ArgName("crlf")->Arg(0)->Arg(1);

// A block of generated text, `line_count` lines: PDB records only (all of
// one length, as in a file), or PDB records and XYZ lines in turn (lengths
// that change at every line, the reader's worst case).
std::string text_block(std::size_t line_count, bool mixed)
{
    std::string text;
    for (std::size_t i = 0; i < line_count; ++i)
        text += mixed && i % 2 == 1 ? xyz_line : pdb_lines()[i / 2 % sample_lines];
    return text;
}

void read_lines(benchmark::State& state)
{
    const std::string text = text_block(100000, state.range(0) != 0);
    std::size_t lines = 0;
    for (auto _ : state) {
        string_source source(text);
        line_reader reader(source);
        while (const auto line = reader.next_line()) {
            benchmark::DoNotOptimize(line->data());
            ++lines;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(lines));
}
BENCHMARK(read_lines)->ArgName("mixed_lengths")->Arg(0)->Arg(1);

// mmCIF rows shaped as the structure archive writes them (21 columns, each
// padded to a width), with the same variety as the PDB records above.
const std::vector<std::string>& cif_rows()
{
    static const std::vector<std::string> rows = [] {
        const char* const atoms[] = {"N", "CA", "C", "O", "CB", "OG1", "CD1", "NZ"};
        const char* const residues[] = {"ALA", "GLY", "SER", "LEU", "LYS", "ASP", "THR"};
        std::mt19937 random(42);
        std::vector<std::string> result;
        for (std::size_t i = 0; i < sample_lines; ++i) {
            const char* const atom = atoms[random() % 8];
            const char* const residue = residues[random() % 7];
            const char chain = static_cast<char>('A' + random() % 26);
            const auto number = static_cast<unsigned>(std::pow(10.0, random() % 3) + random() % 9);
            char x[16];
            std::snprintf(x, sizeof x, "%.3f", -10.0 + random() % 20000 / 1000.0);
            char row[160];
            std::snprintf(row, sizeof row,
                          "ATOM   %-7u %c %-4s . %-3s %c 1 %-4u ? %-8s %-8s %-8s 1.00 0.00 ? %-4u %-3s %c %-4s 1\n",
                          static_cast<unsigned>(i + 1), atom[0], atom, residue, chain, number, x, "3.500",
                          "-0.250", number, residue, chain, atom);
            result.emplace_back(row);
        }
        return result;
    }();
    return rows;
}

const std::string cif_header = "data_x\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
                               "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
                               "_atom_site.label_asym_id\n_atom_site.label_entity_id\n_atom_site.label_seq_id\n"
                               "_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
                               "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n"
                               "_atom_site.pdbx_formal_charge\n_atom_site.auth_seq_id\n_atom_site.auth_comp_id\n"
                               "_atom_site.auth_asym_id\n_atom_site.auth_atom_id\n_atom_site.pdbx_PDB_model_num\n";

// One row of the sample split into its 21 values: by the splitter of the
// common row (0; the sample's values start at the same places row after
// row, as in the archive's files), from the masks (1) or one token at a
// time (2). The row lies in a string of its own, followed by the 64 bytes a
// line reader keeps readable.
void split_cif_row(benchmark::State& state)
{
    std::vector<std::string> padded;
    for (const std::string& row : cif_rows())
        padded.push_back(row + std::string(64, ' '));
    std::size_t begins[21 + cif_split_slack], ends[21 + cif_split_slack];
    const cif_row_bounds bounds{begins, ends};
    // The columns the reader wants of the archive's 21.
    const std::size_t wanted[] = {2, 9, 10, 11, 12, 16, 17, 18, 19, 20};
    cif_row_splitter splitter;
    splitter.start(21, wanted);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string_view row(padded[i].data(), cif_rows()[i].size());
        bool split = false;
        switch (state.range(0)) {
        case 0: split = splitter.split_wanted(row, bounds); break;
        case 1: split = detail::split_cif_row_line(row, 21, bounds); break;
        default: split = detail::split_cif_row_line_bytewise(row, 21, bounds); break;
        }
        benchmark::DoNotOptimize(split);
        benchmark::DoNotOptimize(begins);
        benchmark::DoNotOptimize(ends);
        i = (i + 1) % sample_lines;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(split_cif_row)->ArgName("way")->Arg(0)->Arg(1)->Arg(2);

// A whole loop of 100,000 rows read by the mmCIF reader, its label fields
// taken, as the listing reads them: rows per second and bytes per second,
// header included.
void read_cif_rows(benchmark::State& state)
{
    std::string text = cif_header;
    for (std::size_t i = 0; i < 100000; ++i)
        text += cif_rows()[i % sample_lines];
    text += "#\n";
    std::size_t rows = 0;
    for (auto _ : state) {
        string_source source(text);
        line_reader lines(source);
        cif_atom_site_reader reader(lines, "bench.cif", cif_row_parts::labels);
        cif_atom_row row;
        while (reader.next(row, [](std::string_view, std::int64_t) {})) {
            benchmark::DoNotOptimize(row.fields);
            ++rows;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(rows));
}
BENCHMARK(read_cif_rows);

}  // namespace

BENCHMARK_MAIN();
