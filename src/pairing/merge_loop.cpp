/*
 * Builds the message for each fault the merge loop reports and throws it as run_failure. Each
 * report is a noreturn function, kept out of the loop's template.
 */
#include "pairing/merge_loop.h"

namespace xyzlabel::detail {

void report_records_ran_out(const merge_settings& settings, std::int64_t xyz_line_number)
{
    throw run_failure(messages::pdb_ends_before(settings.pdb_name, xyz_line_number, settings.xyz_name));
}

// Kept out of the merge loop, as every report here: the message's
// temporaries would otherwise take room in the loop's own stack frame.
void report_element_mismatch(const merge_settings& settings, const xyz_frame_reader& xyz,
                             std::string_view xyz_token, const atom_fields& fields,
                             std::int64_t record_line_number)
{
    // The XYZ line and frame come from the reader as it stands at the throw. The record side is
    // named by what elements_agree compared.
    throw run_failure(messages::element_mismatch(settings.xyz_name, xyz.line_number(), xyz.frame(), xyz_token,
                                                 settings.pdb_name, record_line_number, compared_element(fields)));
}

void report_no_three_coordinates(const merge_settings& settings, std::int64_t xyz_line_number)
{
    throw run_failure(messages::no_three_coordinates(settings.xyz_name, xyz_line_number));
}

void report_short_frame(const merge_settings& settings, std::int64_t frame, std::uint64_t atoms,
                        std::uint64_t records, std::int64_t model)
{
    // The same short frame is worded in mmCIF rows for that source and in records for every other.
    if (settings.source == label_source::mmcif)
        throw run_failure(
            messages::frame_short_of_rows(settings.xyz_name, frame, atoms, settings.pdb_name, records, model));
    throw run_failure(
        messages::frame_short_of_records(settings.xyz_name, frame, atoms, settings.pdb_name, records, model));
}

}  // namespace xyzlabel::detail
