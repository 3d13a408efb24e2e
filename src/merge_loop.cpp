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

// The atom records of a PDB file, one per call, passing over the records
// that are not atoms.
class pdb_atom_records {
public:
    explicit pdb_atom_records(line_reader& pdb) : pdb_(pdb) {}

    // The next atom record's fields; false once the records have run out:
    // at the end of the file or at END or ENDMDL, and also when the file's
    // end-of-file indicator is set, which only a read that ran into the end
    // sets. A malformed line throws.
    bool next(pdb_atom_fields& fields)
    {
        while (!ended_ && !pdb_.eof()) {
            const auto line = pdb_.next_line();
            if (!line)
                break;
            ++line_number_;
            switch (read_pdb_line(*line, fields)) {
            case pdb_line_kind::atom:
                return true;
            case pdb_line_kind::passed_over:
                continue;
            case pdb_line_kind::end_of_atoms:
                ended_ = true;
                break;
            case pdb_line_kind::malformed:
                report_malformed(*line);
            }
        }
        ended_ = true;
        return false;
    }

private:
    // The line is shown from the reader's buffer where it lies, not copied:
    // a line that could be read can always be reported.
    [[noreturn]] void report_malformed(std::string_view line) const
    {
        throw run_failure("Error in pdb file, line " + std::to_string(line_number_) + ":\n", line);
    }

    line_reader& pdb_;
    std::int64_t line_number_ = 0;
    bool ended_ = false;
};

[[noreturn]] void report_records_ran_out(const input_names& names, std::int64_t xyz_line_number)
{
    throw run_failure("Error: '" + std::string(names.pdb) + "' ends before line " +
                      std::to_string(xyz_line_number) + " of '" + std::string(names.xyz) + "'\n");
}

}  // namespace

void merge_atom_lines(line_reader& xyz, line_reader& pdb, output_writer& out,
                      const input_names& names)
{
    pdb_atom_records records(pdb);
    pdb_atom_fields fields;
    atom_label label;
    // The two header lines come before the first atom line.
    std::int64_t xyz_line_number = 2;
    bool have_records = true;
    // The PDB record is read before its XYZ partner, and the loop stops on the
    // XYZ file's end-of-file indicator, which is set only by a read that ran
    // into the end. So when the XYZ file's last line ends with a line feed,
    // one PDB line past the last pair is still read and checked.
    while (!xyz.eof()) {
        have_records = have_records && records.next(fields);
        const auto xyz_line = xyz.next_line();
        if (!xyz_line)
            return;
        ++xyz_line_number;
        // A line without coordinates drops its pair.
        const std::string_view coordinates = xyz_coordinates(*xyz_line);
        if (coordinates.empty())
            continue;
        if (!have_records)
            report_records_ran_out(names, xyz_line_number);
        compose_atom_label(fields, label);
        write_atom_line(out, label, coordinates);
    }
}

}  // namespace xyzlabel
