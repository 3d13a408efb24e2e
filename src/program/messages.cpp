/*
 * Builds the text of every error message, each function returning it for its caller to write.
 * Names are wrapped by quoted, and numbers are written with std::to_string. Messages about the
 * command line end with try_help, which points to --help, while those about files and their
 * contents end with a bare line feed. Messages that point at a line of a file begin with line_of's
 * text. Two headings, malformed_pdb_line and not_an_atom_line, end in a colon so that the faulty
 * line can be written after them.
 */
#include "program/messages.h"

namespace xyzlabel::messages {

namespace {

// "'name'" as messages quote a name.
std::string quoted(std::string_view name)
{
    // Reserving room for the name and its two quotes lets the three appends share one allocation
    // at most: the name 'a.xyz' takes 7 bytes.
    std::string text;
    text.reserve(name.size() + 2);
    text += '\'';
    text += name;
    text += '\'';
    return text;
}

// Starts with a space so that it follows the message's last word, and carries the line feed, so a
// message that ends with it needs no other; it is appended only by messages about the command
// line, though not by every one of them.
constexpr std::string_view try_help = " (try 'xyzlabel --help')\n";

}  // namespace

std::string unknown_option(std::string_view option)
{
    // try_help is turned into a std::string because operator+ of std::string and std::string_view
    // is not in the standard before C++26; for '-q' the text is: Error: unknown option '-q' (try
    // 'xyzlabel --help').
    return "Error: unknown option " + quoted(option) + std::string(try_help);
}

std::string option_needs_file_name(std::string_view option)
{
    return "Error: option " + quoted(option) + " needs a file name" + std::string(try_help);
}

std::string option_needs_format(std::string_view option)
{
    return "Error: option " + quoted(option) + " needs a format" + std::string(try_help);
}

std::string unknown_format(std::string_view format)
{
    return "Error: unknown format " + quoted(format) + std::string(try_help);
}

std::string option_needs_label_fields(std::string_view option)
{
    return "Error: option " + quoted(option) + " needs fields" + std::string(try_help);
}

std::string unknown_label_field(std::string_view field)
{
    return "Error: unknown label field " + quoted(field) + std::string(try_help);
}

std::string label_names_no_field(std::string_view fields)
{
    return "Error: the label " + quoted(fields) + " names no field" + std::string(try_help);
}

std::string too_many_names() { return "Error: too many names" + std::string(try_help); }

std::string both_inputs_from_standard_input()
{
    // Ends with a bare line feed, with no pointer to the help, unlike the other command-line
    // messages.
    return "Error: the XYZ and PDB files cannot both be read from standard input\n";
}

std::string must_be_named(std::string_view missing, std::string_view piped)
{
    // With missing "output" and piped "XYZ" this reads: Error: the output must be named when the
    // XYZ file is read from standard input (try 'xyzlabel --help').
    return "Error: the " + std::string(missing) + " must be named when the " + std::string(piped) +
           " file is read from standard input" + std::string(try_help);
}

std::string no_file_name_given() { return "Error: no file name given\n"; }

std::string file_name_too_long(std::size_t max_length)
{
    // The limit comes from the caller; the name itself is left out of the message.
    return "Error: file name too long (at most " + std::to_string(max_length) + " bytes)\n";
}

std::string cannot_open_for_reading(std::string_view name)
{
    return "Error: cannot open " + quoted(name) + " for reading\n";
}

std::string cannot_open_base_with_extension(std::string_view name, std::string_view stem)
{
    // The first line is cannot_open_for_reading's whole text, line feed included, so the hint
    // follows as a second line naming the stem to give instead.
    return cannot_open_for_reading(name) + "The extension is added to the base name: give " + quoted(stem) +
           ", or name each file whole with -x and -p.\n";
}

std::string cannot_open_for_writing(std::string_view name)
{
    return "Error: cannot open " + quoted(name) + " for writing\n";
}

std::string cannot_identify(std::string_view name) { return "Error: cannot identify " + quoted(name) + "\n"; }

std::string output_is_an_input(std::string_view name)
{
    return "Error: output file " + quoted(name) + " is an input file\n";
}

std::string standard_output_is_an_input() { return "Error: standard output is an input file\n"; }

std::string output_exists(std::string_view name) { return "Error: output file " + quoted(name) + " exists\n"; }

std::string cannot_read(std::string_view name) { return "Error: cannot read " + quoted(name) + "\n"; }

std::string cannot_write(std::string_view name) { return "Error: cannot write " + quoted(name) + "\n"; }

// A view of a string literal, which has static storage: building it allocates nothing, and the
// view stays valid for the whole run.
std::string_view out_of_memory() { return "Error: out of memory\n"; }

std::string cannot_decompress(std::string_view name, std::string_view reason)
{
    return "Error: cannot decompress " + quoted(name) + ": " + std::string(reason) + "\n";
}

std::string_view compressed_fault_reason(compressed_fault fault)
{
    // zlib's words where zlib has them, so that both libraries say the same.
    switch (fault) {
    case compressed_fault::ends_early:
        return "unexpected end of file";
    case compressed_fault::data_after_end:
        return "trailing data that is not gzip";
    case compressed_fault::bad_header:
        return "invalid gzip header";
    case compressed_fault::unknown_method:
        return "unknown compression method";
    case compressed_fault::bad_block:
        return "invalid block";
    case compressed_fault::bad_code:
        return "invalid code";
    case compressed_fault::bad_distance:
        return "invalid distance too far back";
    case compressed_fault::bad_check:
        return "incorrect data check";
    }
    // Reached only for a value that is none of the enumerators above, such as one made by a cast,
    // since each case returns.
    return "invalid data";
}

std::string malformed_pdb_line(std::int64_t line_number)
{
    // Ends with a colon and a line feed and quotes no name; the faulty line is written after this
    // heading.
    return "Error in pdb file, line " + std::to_string(line_number) + ":\n";
}

std::string pdb_ends_before(std::string_view pdb_name, std::int64_t xyz_line_number, std::string_view xyz_name)
{
    return "Error: " + quoted(pdb_name) + " ends before line " + std::to_string(xyz_line_number) + " of " +
           quoted(xyz_name) + "\n";
}

std::string element_mismatch(std::string_view xyz_name, std::int64_t xyz_line_number, std::int64_t frame,
                             std::string_view xyz_token, std::string_view pdb_name, std::int64_t pdb_line_number,
                             std::string_view pdb_element)
{
    // Empty for the first frame, so a file of one frame is told without one; frame 3 gives '
    // (frame 3)'.
    const std::string frame_part = frame > 1 ? " (frame " + std::to_string(frame) + ")" : "";
    return "Error: element mismatch: line " + std::to_string(xyz_line_number) + " of " + quoted(xyz_name) +
           frame_part + " has " + std::string(xyz_token) + ", line " + std::to_string(pdb_line_number) + " of " +
           quoted(pdb_name) + " has " + std::string(pdb_element) +
           "\nThe files do not list the same atoms in the same order; --no-element-check pairs them anyway.\n";
}

std::string truncated_frame(std::string_view xyz_name, std::int64_t frame, std::uint64_t atom_lines,
                            std::uint64_t atoms)
{
    // For frame 2 cut after 5 of 8 atoms: Error: frame 2 of 'a.xyz' ends after 5 of its 8 atoms.
    return "Error: frame " + std::to_string(frame) + " of " + quoted(xyz_name) + " ends after " +
           std::to_string(atom_lines) + " of its " + std::to_string(atoms) + " atoms\n";
}

std::string frame_without_model(std::string_view xyz_name, std::int64_t frame, std::string_view pdb_name,
                                std::int64_t models)
{
    return "Error: frame " + std::to_string(frame) + " of " + quoted(xyz_name) + " has no model in " +
           quoted(pdb_name) + ", which has " + std::to_string(models) + " models\n";
}

std::string no_atoms_to_write(std::string_view xyz_name)
{
    return "Error: " + quoted(xyz_name) + " has no atoms, so there are no coordinates to write\n";
}

std::string frame_short_of_records(std::string_view xyz_name, std::int64_t frame, std::uint64_t atoms,
                                   std::string_view pdb_name, std::uint64_t records, std::int64_t model)
{
    // frame_part is built as in element_mismatch.
    const std::string frame_part = frame > 1 ? " (frame " + std::to_string(frame) + ")" : "";
    // A model of 0 adds nothing, while model 2 adds ' (model 2)' after the PDB name.
    const std::string model_part = model > 0 ? " (model " + std::to_string(model) + ")" : "";
    return "Error: " + quoted(xyz_name) + frame_part + " has " + std::to_string(atoms) +
           " atoms, fewer than the " + std::to_string(records) + " atom records of " + quoted(pdb_name) +
           model_part + "\nThe pdb format gives every atom record of a model new coordinates.\n";
}

namespace {

// "Error: line N of 'name'", where a PDB format message starts.
std::string line_of(std::string_view name, std::int64_t line_number)
{
    // Has no line feed: each caller appends the rest of its sentence and ends it.
    return "Error: line " + std::to_string(line_number) + " of " + quoted(name);
}

}  // namespace

std::string record_without_columns(std::string_view pdb_name, std::int64_t pdb_line_number)
{
    return line_of(pdb_name, pdb_line_number) +
           " is an atom record without fixed columns, which the pdb format cannot fill\n";
}

std::string no_three_coordinates(std::string_view xyz_name, std::int64_t xyz_line_number)
{
    return line_of(xyz_name, xyz_line_number) + " has no three coordinates\n";
}

std::string coordinate_not_a_number(std::string_view xyz_name, std::int64_t xyz_line_number, std::string_view token)
{
    return line_of(xyz_name, xyz_line_number) + " has a coordinate that is not a number: " + quoted(token) + "\n";
}

std::string coordinate_too_wide(std::string_view xyz_name, std::int64_t xyz_line_number, std::string_view token)
{
    return line_of(xyz_name, xyz_line_number) + " has a coordinate that does not fit a PDB record: " +
           quoted(token) + "\n";
}

std::string neither_atom_nor_count_line(std::string_view xyz_name, std::int64_t xyz_line_number)
{
    return line_of(xyz_name, xyz_line_number) + " is neither an atom line nor a count line\n";
}

std::string changed_while_read(std::string_view name)
{
    return "Error: " + quoted(name) + " changed while it was read\n";
}

std::string frame_short_of_rows(std::string_view xyz_name, std::int64_t frame, std::uint64_t atoms,
                                std::string_view cif_name, std::uint64_t rows, std::int64_t model)
{
    // Built as in frame_short_of_records, with _atom_site rows in place of atom records.
    const std::string frame_part = frame > 1 ? " (frame " + std::to_string(frame) + ")" : "";
    const std::string model_part = model > 0 ? " (model " + std::to_string(model) + ")" : "";
    return "Error: " + quoted(xyz_name) + frame_part + " has " + std::to_string(atoms) +
           " atoms, fewer than the " + std::to_string(rows) + " _atom_site rows of " + quoted(cif_name) +
           model_part + "\nThe cif format gives every row of a model new coordinates.\n";
}

std::string cif_without_coordinates(std::string_view cif_name)
{
    return "Error: the _atom_site loop of " + quoted(cif_name) +
           " has no Cartn_x, Cartn_y and Cartn_z columns for the cif format to fill\n";
}

std::string mmcif_for_pdb_format(std::string_view cif_name)
{
    // The closing clause names -f cif, the format that writes this kind of file;
    // pdb_for_cif_format below is its mirror.
    return "Error: " + quoted(cif_name) +
           " is an mmCIF file, which the pdb format cannot write; -f cif writes it with the new coordinates\n";
}

std::string pdb_for_cif_format(std::string_view pdb_name)
{
    return "Error: " + quoted(pdb_name) +
           " is a PDB file, which the cif format cannot write; -f pdb writes it with the new coordinates\n";
}

std::string cif_without_atom_site_loop(std::string_view name)
{
    return "Error: " + quoted(name) + " has no _atom_site loop\n";
}

std::string cif_row_too_short(std::string_view name, std::int64_t line_number, std::size_t values,
                              std::size_t columns)
{
    // For a loop of 5 columns whose row stops after 3 values: "... starts an _atom_site row that
    // ends after 3 of its 5 values".
    return line_of(name, line_number) + " starts an _atom_site row that ends after " + std::to_string(values) +
           " of its " + std::to_string(columns) + " values\n";
}

std::string cif_value_too_long(std::string_view name, std::int64_t line_number, std::size_t max_length)
{
    return line_of(name, line_number) + " starts an _atom_site row with a name or number of more than " +
           std::to_string(max_length) + " bytes\n";
}

std::string cif_tag_without_value(std::string_view name, std::int64_t line_number)
{
    return line_of(name, line_number) + " has an _atom_site tag without a value\n";
}

std::string cif_quote_not_closed(std::string_view name, std::int64_t line_number)
{
    return line_of(name, line_number) + " has a quoted value that is not closed\n";
}

std::string cif_text_field_not_closed(std::string_view name, std::int64_t line_number)
{
    return line_of(name, line_number) + " opens a text field that is not closed\n";
}

std::string not_an_atom_line(std::string_view name, std::int64_t line_number, std::string_view format)
{
    // format is printed as given, so ".gro" yields "is not a .gro atom line:"; like
    // malformed_pdb_line it ends in a colon for the line that follows.
    return line_of(name, line_number) + " is not a " + std::string(format) + " atom line:\n";
}

std::string gro_without_atom_count(std::string_view name, std::int64_t line_number)
{
    return line_of(name, line_number) + " holds no atom count, which a .gro frame gives on the line after its title\n";
}

std::string psf_without_atoms(std::string_view name)
{
    return "Error: " + quoted(name) + " has no !NATOM section\n";
}

std::string mol2_without_atoms(std::string_view name)
{
    return "Error: " + quoted(name) + " has no @<TRIPOS>ATOM section\n";
}

std::string label_field_too_long(std::string_view name, std::int64_t line_number, std::size_t max_length)
{
    return line_of(name, line_number) + " has a name or number of more than " + std::to_string(max_length) +
           " bytes\n";
}

std::string format_cannot_write(std::string_view name, std::string_view format, std::string_view output_format)
{
    // format and output_format are inserted as given; the closing clause names the two outputs
    // that can still label from such a file.
    return "Error: " + quoted(name) + " is a " + std::string(format) + " file, which the " +
           std::string(output_format) + " format cannot write; the listing and -f extxyz label from it\n";
}

std::string extxyz_needs_count_line(std::string_view xyz_name)
{
    return "Error: the first line of " + quoted(xyz_name) +
           " is no atom count, which the extxyz format needs at the start of every frame\n";
}

std::string extxyz_columns_not_usable(std::string_view xyz_name, std::int64_t xyz_line_number,
                                      std::string_view properties)
{
    // The Properties value is shown raw after "Properties=", then a second line gives the columns
    // the format needs first.
    return line_of(xyz_name, xyz_line_number) + " gives the columns Properties=" + std::string(properties) +
           "\nThe extxyz format needs the columns of an atom line to begin with species:S:1:pos:R:3.\n";
}

std::string extxyz_label_column_given(std::string_view xyz_name, std::int64_t xyz_line_number,
                                      std::string_view column)
{
    return line_of(xyz_name, xyz_line_number) + " gives a column named " + std::string(column) +
           ", which the extxyz format adds for the labels\n";
}

std::string extxyz_values_not_columns(std::string_view xyz_name, std::int64_t xyz_line_number, std::uint64_t values,
                                      std::uint64_t columns)
{
    // For 4 values against 5 columns: "... has 4 values after its element, not the 5 its frame's
    // columns give".
    return line_of(xyz_name, xyz_line_number) + " has " + std::to_string(values) + " values after its element, not the " +
           std::to_string(columns) + " its frame's columns give\n";
}

}  // namespace xyzlabel::messages
