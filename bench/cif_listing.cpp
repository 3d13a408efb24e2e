// The listing from an mmCIF file, as the program will make it once the mmCIF
// reader is one of its record sources: the XYZ file's header copied, then
// each atom line paired with the next row of the _atom_site loop, the
// elements compared and the labelled line written. One frame; the bytes of
// the mmCIF file outside its rows are read past. For timing the reader
// against the floor (floor_copy) on the same bytes, and for its peak memory.
//
//   cif_listing <xyz> <cif> <output>

#include "cif_record_reader.h"
#include "elements.h"
#include "file_handle.h"
#include "line_reader.h"
#include "listing_writer.h"
#include "merge_loop.h"
#include "output_writer.h"
#include "run_failure.h"
#include "xyz_line_reader.h"

#include <cstdio>
#include <string>

namespace {

using namespace xyzlabel;

unique_fd open_input(const std::string& name)
{
    unique_fd fd;
    if (open_for_reading(name, fd))
        throw run_failure("cannot open " + name + "\n");
    return fd;
}

void run(const std::string& xyz_name, const std::string& cif_name, const std::string& output_name)
{
    const unique_fd xyz_fd = open_input(xyz_name);
    const unique_fd cif_fd = open_input(cif_name);
    unique_fd out_fd;
    bool created = false;
    if (open_for_writing(output_name, out_fd, created) || empty_if_regular(out_fd.get()))
        throw run_failure("cannot open " + output_name + "\n");
    fd_source xyz_source(xyz_fd.get(), xyz_name);
    fd_source cif_source(cif_fd.get(), cif_name);
    line_reader xyz(xyz_source);
    line_reader cif_lines(cif_source);
    cif_atom_site_reader rows(cif_lines, cif_name);
    fd_sink sink(out_fd.release(), output_name);
    output_writer out(sink);

    // The header: the count line and the title, copied.
    for (int header = 0; header < 2; ++header) {
        if (const auto line = xyz.next_line())
            out.write(*line);
    }
    const auto passed_over = [](std::string_view, std::int64_t) {};
    cif_atom_row row;
    std::int64_t line_number = 2;
    while (const auto line = xyz.next_line()) {
        ++line_number;
        const xyz_atom_line atom = split_xyz_atom_line(*line);
        if (atom.coordinates.empty())
            continue;
        if (!rows.next(row, passed_over))
            throw run_failure("the rows ran out before line " + std::to_string(line_number) + "\n");
        if (!elements_agree(atom.element_token, row.fields))
            throw run_failure("element mismatch at line " + std::to_string(line_number) + "\n");
        write_atom_line(out, row.fields, atom.coordinates, atom.element_field);
    }
    out.close();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <xyz> <cif> <output>\n", argv[0]);
        return 2;
    }
    try {
        run(argv[1], argv[2], argv[3]);
    } catch (const run_failure& failure) {
        std::fputs(failure.message().c_str(), stderr);
        return 1;
    }
    return 0;
}
