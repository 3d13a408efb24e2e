#include "merge_loop.h"

#include "elements.h"
#include "line_reader.h"
#include "listing_writer.h"
#include "messages.h"
#include "output_writer.h"
#include "pdb_record_reader.h"
#include "run_failure.h"
#include "simd_masks.h"
#include "xyz_line_reader.h"

#include <limits>
#include <string>

namespace xyzlabel {

std::optional<std::uint64_t> copy_header_lines(line_reader& xyz, output_writer& out)
{
    std::optional<std::uint64_t> atoms;
    if (const auto count = xyz.next_line()) {
        out.write(*count);
        // The header is copied as it is, a byte order mark included; the
        // mark does not stop the count from being read.
        atoms = count_line_value(without_byte_order_mark(*count));
    }
    if (const auto title = xyz.next_line())
        out.write(*title);
    return atoms;
}

namespace {

// The atom records of a PDB file, one per call, passing over the records
// that are not atoms.
class pdb_atom_records {
public:
    pdb_atom_records(line_reader& pdb, bool segment_as_chain) : pdb_(pdb), segment_as_chain_(segment_as_chain) {}

    // The next atom record's fields; false once the records have run out:
    // at the end of the file or at END or ENDMDL, and also when the file's
    // end-of-file indicator is set, which only a read that ran into the end
    // sets. A malformed line throws.
    bool next(pdb_atom_fields& fields)
    {
        while (!ended_ && !pdb_.eof()) {
            auto line = pdb_.next_line();
            if (!line)
                break;
            ++line_number_;
            const std::string_view text = line_number_ == 1 ? without_byte_order_mark(*line) : *line;
            switch (read_pdb_line(text, fields)) {
            case pdb_line_kind::atom:
                if (segment_as_chain_ && fields.chain_id.empty())
                    fields.chain_id = segment_identifier(text, fields);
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

    // The line number of the last record given, counted from 1.
    std::int64_t line_number() const { return line_number_; }

    // The records again from the first, for the next frame.
    void start_again(const merge_settings& settings)
    {
        if (!pdb_.rewind())
            throw run_failure(messages::cannot_read(settings.pdb_name));
        line_number_ = 0;
        ended_ = false;
    }

private:
    // The line is shown from the reader's buffer where it lies, not copied:
    // a line that could be read can always be reported.
    [[noreturn]] void report_malformed(std::string_view line) const
    {
        throw run_failure(messages::malformed_pdb_line(line_number_), line);
    }

    line_reader& pdb_;
    bool segment_as_chain_;
    std::int64_t line_number_ = 0;
    bool ended_ = false;
};

// Where the merge stands in the XYZ file.
struct xyz_position {
    line_reader& reader;
    std::int64_t line_number = 0;  // of the last line read, counted from 1
    std::int64_t frame = 1;        // the frame being read, counted from 1
};

[[noreturn]] void report_records_ran_out(const merge_settings& settings, std::int64_t xyz_line_number)
{
    throw run_failure(messages::pdb_ends_before(settings.pdb_name, xyz_line_number, settings.xyz_name));
}

// Kept out of the merge loop: the message's temporaries would otherwise
// take room in the loop's own stack frame.
#if defined(__GNUC__)
[[gnu::noinline]]
#endif
[[noreturn]] void report_element_mismatch(const merge_settings& settings, const xyz_position& xyz,
                                          std::string_view xyz_token, std::int64_t pdb_line_number,
                                          const pdb_atom_fields& fields)
{
    // What the check compared the token with: the element columns, or the
    // atom name that stands in for them.
    const std::string_view compared = fields.element.empty() ? fields.atom_name : fields.element;
    throw run_failure(messages::element_mismatch(settings.xyz_name, xyz.line_number, xyz.frame, xyz_token,
                                                 settings.pdb_name, pdb_line_number, compared));
}

// The count line that begins the next frame.
struct frame_start {
    std::string_view count_line;
    std::uint64_t atoms;
};

// One frame's atom lines, each paired with the next atom record, until the
// XYZ file ends or, after `atoms` atom lines, a count line begins the next
// frame, which is returned unwritten.
std::optional<frame_start> merge_frame(xyz_position& xyz, pdb_atom_records& records,
                                       output_writer& out, const merge_settings& settings,
                                       std::uint64_t atoms)
{
    pdb_atom_fields fields;
    std::uint64_t atom_lines = 0;
    bool have_records = true;
    // The PDB record is read before its XYZ partner, and the loop stops on the
    // XYZ file's end-of-file indicator, which is set only by a read that ran
    // into the end. So when the XYZ file's last line ends with a line feed,
    // the PDB file is still read on to its next atom record, and a malformed
    // line before it is reported.
    while (!xyz.reader.eof()) {
        have_records = have_records && records.next(fields);
        auto xyz_line = xyz.reader.next_line();
        if (!xyz_line)
            break;
        ++xyz.line_number;
        if (atom_lines == atoms) {
            // Blank lines between the frame's last atom line and the next
            // count line are passed over.
            while (simd::is_blank_line(*xyz_line)) {
                xyz_line = xyz.reader.next_line();
                if (!xyz_line)
                    return std::nullopt;
                ++xyz.line_number;
            }
            if (const auto next_atoms = count_line_value(*xyz_line))
                return frame_start{*xyz_line, *next_atoms};
        }
        ++atom_lines;
        // A line without coordinates drops its pair.
        const xyz_atom_line atom = split_xyz_atom_line(*xyz_line);
        if (atom.coordinates.empty())
            continue;
        if (!have_records)
            report_records_ran_out(settings, xyz.line_number);
        if (settings.check_elements && !elements_agree(atom.element_token, fields))
            report_element_mismatch(settings, xyz, atom.element_token, records.line_number(), fields);
        write_atom_line(out, fields, atom.coordinates, atom.element_field);
    }
    return std::nullopt;
}

}  // namespace

void merge_atom_lines(line_reader& xyz, line_reader& pdb, output_writer& out,
                      const merge_settings& settings, std::optional<std::uint64_t> frame_atoms)
{
    pdb_atom_records records(pdb, settings.segment_as_chain);
    // The two header lines come before the first atom line. Without a count
    // in the header the file is one frame whose atom lines never end.
    xyz_position position{xyz, 2};
    std::uint64_t atoms = frame_atoms.value_or(std::numeric_limits<std::uint64_t>::max());
    while (const auto next = merge_frame(position, records, out, settings, atoms)) {
        records.start_again(settings);
        out.write(next->count_line);
        if (const auto title = xyz.next_line()) {
            out.write(*title);
            ++position.line_number;
        }
        atoms = next->atoms;
        ++position.frame;
    }
}

}  // namespace xyzlabel
