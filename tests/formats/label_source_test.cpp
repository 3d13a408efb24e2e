/*
 * Tests that find_label_source tells a file's format from the start of its content, and that the
 * line_reader it peeks through still yields every byte afterwards. It does so for data that
 * arrives in pieces of 1, 3 or 1000 bytes and for gzip data. It then tests that with_records hands
 * the reader of the chosen source to a generic callback, whose records give the expected atom
 * names.
 */
#include "formats/label_source.h"

#include "io/gzip_source.h"
#include "io/line_reader.h"
#include "support/gzip_test_data.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {
namespace {

// A source that gives its data a few bytes a read, as a pipe may.
class trickle_source final : public byte_source {
public:
    // Caps every read at step_ bytes, so the line reader must build each line, and the detector
    // each token such as data_, from many short reads.
    trickle_source(std::string_view data, std::size_t step) : data_(data), step_(step) {}
    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        return data_.read_some(buffer, std::min(capacity, step_));
    }

private:
    string_source data_;
    std::size_t step_;
};

const std::string cif = "# written by hand\ndata_x\nloop_\n_atom_site.auth_atom_id\nN\nCA\n";
const std::string pdb = "ATOM      1  N   GLY A   1      -1.680  -0.384   0.000\n";
const std::string gro = "GROwing Monsters And Cloning Shrimps\n    2\n"
                        "    1GLY      N    1  -0.168  -0.038   0.000\n"
                        "    1GLY     CA    2  -0.039   0.028   0.000\n"
                        "   1.00000   1.00000   1.00000\n";
const std::string psf = "PSF EXT\n\n         1 !NTITLE\n* data_x\n\n         2 !NATOM\n"
                        "         1 PROA     1        GLY      N        NH3     -0.300000       14.0070\n"
                        "         2 PROA     1        GLY      CA       CT2     -0.020000       12.0110\n";
const std::string mol2 = "# data_x\n@<TRIPOS>MOLECULE\ngly\n2\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
                         "1 N -1.68 -0.38 0.0 N.3 1 GLY1\n2 CA -0.39 0.28 0.0 C.3 1 GLY1\n";

struct source_case {
    const char* what;
    std::string data;
    label_source expected;
};

TEST(find_label_source, tells_the_file_by_its_content_and_loses_no_byte)
{
    // The blank-line cases bound the first block: a 200-blank line leaves the mmCIF data line
    // inside the 256 bytes, while a 300-blank line pushes it out and the file falls back to pdb,
    // as an empty file does.
    const source_case cases[] = {
        {"mmCIF", cif, label_source::mmcif},
        {"a PDB file", pdb, label_source::pdb},
        {"a .gro file", gro, label_source::gro},
        {"a .psf file, data_ in its title", psf, label_source::psf},
        {"a .mol2 file, data_ in a comment", mol2, label_source::mol2},
        // A title that is an mmCIF data line still begins a .gro file.
        {"a .gro file titled data_", "data_x\n" + gro.substr(gro.find('\n') + 1), label_source::gro},
        {"a PDB file whose first record names a .psf file", "REMARK   1 PSF EXT\n" + pdb, label_source::pdb},
        {"an empty file", "", label_source::pdb},
        {"mmCIF after a long blank line", std::string(200, ' ') + "\n" + cif, label_source::mmcif},
        // The first block decides (here of 256 bytes): a data block further
        // on is not looked for.
        {"a first data line past the first block", std::string(300, ' ') + "\n" + cif, label_source::pdb},
    };
    for (const source_case& c : cases) {
        // A step of 1 splits every line byte by byte, 3 splits tokens unevenly, and 1000 hands
        // over each case's data in one read.
        for (const std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(step) + " bytes a read");
            trickle_source source(c.data, step);
            // The block size of 256 is the one the long-blank-line cases are measured against.
            line_reader lines(source, 256);
            EXPECT_EQ(find_label_source(lines), c.expected);
            // Detection must only peek: reading every line afterwards has to give back the data
            // byte for byte, including any bytes it looked at.
            std::string read;
            while (const auto line = lines.next_line())
                read += *line;
            EXPECT_EQ(read, c.data);
        }
    }
}

TEST(find_label_source, reads_compressed_data_as_it_will_be_read)
{
    const std::string compressed = testing::gzip_member(cif);
    string_source raw(compressed);
    // Detection sees the decompressed text, so the gzip member of an mmCIF file is still told as
    // mmCIF, and the lines read after it are the uncompressed data.
    gzip_source source(raw, "x.cif.gz");
    line_reader lines(source);
    EXPECT_EQ(find_label_source(lines), label_source::mmcif);
    std::string read;
    while (const auto line = lines.next_line())
        read += *line;
    EXPECT_EQ(read, cif);
}

// Each source gets its own records reader: the names of the atoms it gives
// are those of its rows or records.
TEST(with_records, reads_the_file_with_the_reader_of_its_source)
{
    const struct {
        std::string data;
        label_source source;
        std::vector<std::string> names;
    } cases[] = {
        {cif, label_source::mmcif, {"N", "CA"}},
        {pdb, label_source::pdb, {"N"}},
        {gro, label_source::gro, {"N", "CA"}},
        {psf, label_source::psf, {"N", "CA"}},
        {mol2, label_source::mol2, {"N", "CA"}},
    };
    for (const auto& c : cases) {
        string_source source(c.data);
        line_reader lines(source);
        // The settings carry the case's source, which picks the reader that with_records passes to
        // the callback.
        merge_settings settings{"x.xyz", "x", true, false, c.source};
        std::vector<std::string> names;
        with_records(lines, settings, [&names](auto& records) {
            records.start_model(1);
            // The callback is generic, so the record type is taken from the reader it was given;
            // each format's reader has its own.
            typename std::remove_reference_t<decltype(records)>::record_type record;
            while (records.next(record))
                names.emplace_back(record.fields.atom_name);
        });
        EXPECT_EQ(names, c.names);
    }
}

}  // namespace
}  // namespace xyzlabel
