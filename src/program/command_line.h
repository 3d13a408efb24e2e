#ifndef XYZLABEL_COMMAND_LINE_H
#define XYZLABEL_COMMAND_LINE_H

// What the command line asks for: the help, the version, or a run with its
// names: the XYZ, PDB and output files named by options, and up to two
// names without one, the base name (which supplies the inputs no option
// names) and the output name; the dialogue asks for those not given.
// Options are read as GNU tools read them: anywhere among the names, and
// "--" ends them, so that a name may start with '-'.

#include "pairing/label_format.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {

// What the run writes: the listing of labelled XYZ lines, the file of labels
// itself with the XYZ file's coordinates (a PDB file's records or an mmCIF
// file's rows), or extended XYZ with the labels as columns.
enum class output_format { listing, pdb, cif, extxyz };

struct command_line {
    bool help = false;
    bool version = false;
    bool no_element_check = false;
    bool no_clobber = false;
    bool segment_as_chain = false;
    // The names given to -x, -p and -o, as given; "-" is a standard stream.
    std::optional<std::string> xyz_name;
    std::optional<std::string> pdb_name;
    std::optional<std::string> output_name;
    // The format given to -f, as given, and what it names.
    std::optional<std::string> format_name;
    output_format format = output_format::listing;
    // The fields given to --label, as given, and the label they make.
    std::optional<std::string> label_fields;
    label_format label;
    // The names given without an option, in order.
    std::vector<std::string> names;
    // Not empty when the command line cannot run: the message to show, with
    // its line feed. Nothing has been opened then.
    std::string error;
};

// A switch of the command line. An option that `ends_the_command_line` (the
// help, the version) is acted on as soon as it is met, as GNU tools do: what
// follows it is not looked at. A new switch is one member of command_line
// and one row here; its row also gives its line in the help text.
struct option_entry {
    std::string_view short_name;  // "-h", or empty
    std::string_view long_name;   // "--help"
    bool command_line::*flag;
    bool ends_the_command_line;
    std::string_view meaning;
};

inline constexpr option_entry option_table[] = {
    {"-h", "--help", &command_line::help, true, "show this help and exit"},
    {"", "--version", &command_line::version, true, "show the version and exit"},
    {"", "--no-element-check", &command_line::no_element_check, false,
     "pair the files even where their elements disagree"},
    {"-n", "--no-clobber", &command_line::no_clobber, false, "refuse an OUTPUT that exists"},
    {"", "--segment-as-chain", &command_line::segment_as_chain, false,
     "give a blank chain the segment identifier (73-76)"},
};

// An option that takes a value, as "-x FILE", "--xyz FILE" or
// "--xyz=FILE". A file name given twice is one name too many.
struct name_option_entry {
    std::string_view short_name;
    std::string_view long_name;
    std::optional<std::string> command_line::*name;
    std::string_view meaning;
    std::string_view value_name = "FILE";
};

inline constexpr name_option_entry name_option_table[] = {
    {"-x", "--xyz", &command_line::xyz_name, "read the coordinates from FILE ('-': standard input)"},
    {"-p", "--pdb", &command_line::pdb_name, "read the PDB or mmCIF file FILE ('-': standard input)"},
    {"-o", "--output", &command_line::output_name, "write the output to FILE ('-': standard output)"},
    {"-f", "--format", &command_line::format_name, "write FORMAT: listing (default), pdb, cif or extxyz",
     "FORMAT"},
    {"", "--label", &command_line::label_fields, "label atoms with FIELDS (default name.res.seq.chain)",
     "FIELDS"},
};

// The names a run takes without an option: the base name when an input is
// not named by its option, and the output name when -o does not give it.
// More is an error.
std::size_t max_names(const command_line& line);

// The name that stands for standard input or standard output.
inline constexpr std::string_view standard_stream_name = "-";

// Reads the arguments after the program's name (UTF-8).
command_line parse_command_line(std::span<const std::string> arguments);

// The texts of --help and --version, each ending in a line feed.
std::string help_text();
std::string version_text();

}  // namespace xyzlabel

#endif
