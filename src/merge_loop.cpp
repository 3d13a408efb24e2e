#include "merge_loop.h"

#include "line_formats.h"
#include "line_reader.h"
#include "output_writer.h"
#include "run_failure.h"

#include <cstdint>
#include <string>

namespace xyzlabel {

void copy_header_lines(line_reader& xyz, output_writer& out)
{
    for (int header_line = 0; header_line < 2; ++header_line) {
        if (const auto line = xyz.next_line())
            out.write(*line);
    }
}

namespace {

// The line is shown from the reader's buffer where it lies, not copied: a
// line that could be read can always be reported.
[[noreturn]] void report_malformed(std::int64_t pdb_line_number, std::string_view line)
{
    throw run_failure("Error in pdb file, line " + std::to_string(pdb_line_number) + ":\n", line);
}

}  // namespace

void merge_atom_lines(line_reader& xyz, line_reader& pdb, output_writer& out)
{
    pdb_atom_fields fields;
    atom_label label;
    // The PDB line is read and scanned before its XYZ partner, and the loop
    // stops on the files' end-of-file indicators, which are set only by a read
    // that ran into the end. So when the XYZ file's last line ends with a line
    // feed, one PDB line past the last pair is still read and checked: a
    // trailing END record is reported as malformed.
    for (std::int64_t pdb_line_number = 1; !xyz.eof() && !pdb.eof(); ++pdb_line_number) {
        const auto pdb_line = pdb.next_line();
        if (!pdb_line)
            return;
        if (parse_pdb_atom_line(*pdb_line, fields) != pdb_record_fields)
            report_malformed(pdb_line_number, *pdb_line);
        const auto xyz_line = xyz.next_line();
        if (!xyz_line)
            return;
        // A line without coordinates drops its pair.
        const std::string_view coordinates = xyz_coordinates(*xyz_line);
        if (coordinates.empty())
            continue;
        compose_atom_label(fields, label);
        write_atom_line(out, label, coordinates);
    }
}

}  // namespace xyzlabel
