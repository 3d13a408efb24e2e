// Microbenchmarks of the per-line work: scanning a PDB atom record, writing
// one labelled output line (with LF or CR LF line ends), and splitting a block of text into lines.

#include "line_reader.h"
#include "listing_writer.h"
#include "output_writer.h"
#include "pdb_record_reader.h"
#include "xyz_line_reader.h"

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
    pdb_atom_fields fields;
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
    std::vector<pdb_atom_fields> fields(sample_lines);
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

}  // namespace

BENCHMARK_MAIN();
