// Fuzz target: the readers of .gro, .psf and .mol2 files.
//
// The input is read as each of the three formats, three frames as the
// paired stream reads them, the last frames in part:
// - the atoms (their fields and line numbers), the frames and the message of
//   a fault do not depend on how the input falls into blocks (sizes down to
//   one byte);
// - every field lies within its line (a .mol2 chain, which comes from the
//   file's substructures, is the one exception);
// - telling the format by its content reads nothing from the lines.

#include "formats/gro/gro_records.h"
#include "formats/label_source.h"
#include "formats/mol2/mol2_records.h"
#include "formats/psf/psf_records.h"
#include "io/line_reader.h"
#include "program/run_failure.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace xyzlabel;

[[noreturn]] void fail(const char* what, std::string_view text)
{
    std::fprintf(stderr, "label formats fault (%s) on %zu bytes\n", what, text.size());
    std::abort();
}

bool within(std::string_view field, std::string_view line)
{
    return field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size();
}

// What three frames read: each atom's fields and line number, the frames'
// ends, and the message that ends them.
template <typename Records>
std::string frames_read(std::string_view data, std::size_t block, bool chain_within_line)
{
    string_source source(data);
    line_reader lines(source, block);
    Records records(lines, {"x", "x.xyz"});
    std::string log;
    try {
        for (int frame = 1; frame <= 3; ++frame) {
            records.start_model(frame);
            typename Records::record_type record;
            // The third frame reads one atom, so that the rest of a model
            // is passed over too.
            for (int taken = 0; (frame < 3 || taken < 1) && records.next(record); ++taken) {
                const atom_fields& f = record.fields;
                if (!within(f.atom_name, record.line) || !within(f.residue_name, record.line) ||
                    !within(f.residue_seq, record.line) || !within(f.element, record.line) ||
                    (chain_within_line && !within(f.chain_id, record.line)))
                    fail("a field outside its line", data);
                log += std::string(f.atom_name) + "|" + std::string(f.residue_name) + "|" +
                       std::string(f.residue_seq) + "|" + std::string(f.chain_id) + "|" + std::string(f.element) +
                       "@" + std::to_string(record.line_number) + " ";
            }
            log += "; ";
        }
    } catch (const run_failure& failure) {
        log += "| " + failure.message();
    }
    return log;
}

template <typename Records>
void check(std::string_view data, bool chain_within_line)
{
    const std::string whole = frames_read<Records>(data, 4096, chain_within_line);
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{64}}) {
        if (frames_read<Records>(data, block, chain_within_line) != whole)
            fail("a block size changes what is read", data);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string_view data(reinterpret_cast<const char*>(bytes), size);
    check<gro_records>(data, true);
    check<psf_records>(data, true);
    check<mol2_records>(data, false);

    string_source source(data);
    line_reader lines(source, 7);
    find_label_source(lines);
    std::string read;
    while (const auto line = lines.next_line())
        read += *line;
    string_source again(data);
    line_reader plain(again, 4096);
    std::string expected;
    while (const auto line = plain.next_line())
        expected += *line;
    if (read != expected)
        fail("telling the format took bytes from the lines", data);
    return 0;
}
