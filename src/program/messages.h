#ifndef XYZLABEL_MESSAGES_H
#define XYZLABEL_MESSAGES_H

// Every message the program writes to standard error, one function each:
// the only place where their texts live. Each text ends with its line feed.
// File names are shown as given; the line numbers count from 1.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xyzlabel::messages {

// The command line.
std::string unknown_option(std::string_view option);
std::string option_needs_file_name(std::string_view option);
std::string option_needs_format(std::string_view option);
std::string unknown_format(std::string_view format);
// --label FIELDS: `field` is the first name in FIELDS that is no field.
std::string option_needs_label_fields(std::string_view option);
std::string unknown_label_field(std::string_view field);
std::string label_names_no_field(std::string_view fields);
std::string too_many_names();
std::string both_inputs_from_standard_input();
// `missing` is what must be named ("output", "XYZ file" or "PDB file");
// `piped` the input read from standard input ("XYZ" or "PDB").
std::string must_be_named(std::string_view missing, std::string_view piped);

// The names and the files.
std::string no_file_name_given();
std::string file_name_too_long(std::size_t max_length);
std::string cannot_open_for_reading(std::string_view name);
// The same for an input named by a base name that ends in the input's
// extension, which is added all the same: a second line names `stem`, the
// base name without it, and the options that take a file's whole name.
std::string cannot_open_base_with_extension(std::string_view name, std::string_view stem);
std::string cannot_open_for_writing(std::string_view name);
std::string cannot_identify(std::string_view name);
std::string output_is_an_input(std::string_view name);
std::string standard_output_is_an_input();
std::string output_exists(std::string_view name);
std::string cannot_read(std::string_view name);
std::string cannot_write(std::string_view name);
// A constant text, so that telling it takes no memory.
std::string_view out_of_memory();

// Compressed inputs. `reason` says why the data cannot be inflated: the
// compression library's words, or where it gives none, those of
// compressed_fault_reason.
std::string cannot_decompress(std::string_view name, std::string_view reason);
enum class compressed_fault {
    ends_early,      // the data ends inside a member
    data_after_end,  // bytes after a member that do not start another
    bad_header,
    unknown_method,
    bad_block,
    bad_code,
    bad_distance,
    bad_check,       // the trailer's CRC or length disagrees
};
std::string_view compressed_fault_reason(compressed_fault fault);

// The merge. A malformed PDB line is told by its heading, then the line as
// read and a line feed (run_failure holds the line).
std::string malformed_pdb_line(std::int64_t line_number);
std::string pdb_ends_before(std::string_view pdb_name, std::int64_t xyz_line_number, std::string_view xyz_name);
// `frame` counts from 1; the first frame is not named. A second line says
// what to do.
std::string element_mismatch(std::string_view xyz_name, std::int64_t xyz_line_number, std::int64_t frame,
                             std::string_view xyz_token, std::string_view pdb_name, std::int64_t pdb_line_number,
                             std::string_view pdb_element);

// Frames and models. `frame` counts from 1.
std::string truncated_frame(std::string_view xyz_name, std::int64_t frame, std::uint64_t atom_lines,
                            std::uint64_t atoms);
std::string frame_without_model(std::string_view xyz_name, std::int64_t frame, std::string_view pdb_name,
                                std::int64_t models);

// The PDB format (-f pdb).
std::string no_atoms_to_write(std::string_view xyz_name);
// `model` is 0 for a file of one model, which is then not named.
std::string frame_short_of_records(std::string_view xyz_name, std::int64_t frame, std::uint64_t atoms,
                                   std::string_view pdb_name, std::uint64_t records, std::int64_t model);
std::string record_without_columns(std::string_view pdb_name, std::int64_t pdb_line_number);
std::string no_three_coordinates(std::string_view xyz_name, std::int64_t xyz_line_number);
std::string coordinate_not_a_number(std::string_view xyz_name, std::int64_t xyz_line_number, std::string_view token);
std::string coordinate_too_wide(std::string_view xyz_name, std::int64_t xyz_line_number, std::string_view token);
std::string neither_atom_nor_count_line(std::string_view xyz_name, std::int64_t xyz_line_number);
std::string changed_while_read(std::string_view name);

// The mmCIF format (-f cif), and the format that a file of labels needs.
// `model` as for frame_short_of_records.
std::string frame_short_of_rows(std::string_view xyz_name, std::int64_t frame, std::uint64_t atoms,
                                std::string_view cif_name, std::uint64_t rows, std::int64_t model);
std::string cif_without_coordinates(std::string_view cif_name);
std::string mmcif_for_pdb_format(std::string_view cif_name);
std::string pdb_for_cif_format(std::string_view pdb_name);

// The mmCIF reader. `values` is how many values a row cut short has of the
// loop's `columns`.
std::string cif_without_atom_site_loop(std::string_view name);
std::string cif_row_too_short(std::string_view name, std::int64_t line_number, std::size_t values,
                              std::size_t columns);
std::string cif_value_too_long(std::string_view name, std::int64_t line_number, std::size_t max_length);
std::string cif_tag_without_value(std::string_view name, std::int64_t line_number);
std::string cif_quote_not_closed(std::string_view name, std::int64_t line_number);
std::string cif_text_field_not_closed(std::string_view name, std::int64_t line_number);

// The files of labels of simulation and docking programs (.gro, .psf,
// .mol2). `format` is the format's extension (".gro"); a malformed line is
// told by its heading, then the line as read and a line feed (run_failure
// holds the line).
std::string not_an_atom_line(std::string_view name, std::int64_t line_number, std::string_view format);
std::string gro_without_atom_count(std::string_view name, std::int64_t line_number);
std::string psf_without_atoms(std::string_view name);
std::string mol2_without_atoms(std::string_view name);
std::string label_field_too_long(std::string_view name, std::int64_t line_number, std::size_t max_length);
// -f pdb or -f cif (`output_format`) with such a file.
std::string format_cannot_write(std::string_view name, std::string_view format, std::string_view output_format);

// The extended XYZ format (-f extxyz).
std::string extxyz_needs_count_line(std::string_view xyz_name);
// `properties`: the Properties value as written in the title.
std::string extxyz_columns_not_usable(std::string_view xyz_name, std::int64_t xyz_line_number,
                                      std::string_view properties);
std::string extxyz_label_column_given(std::string_view xyz_name, std::int64_t xyz_line_number,
                                      std::string_view column);
std::string extxyz_values_not_columns(std::string_view xyz_name, std::int64_t xyz_line_number, std::uint64_t values,
                                      std::uint64_t columns);

}  // namespace xyzlabel::messages

#endif
