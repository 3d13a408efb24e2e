/*
 * Turns the program's argument list into a command_line. Flag options from option_table set a bool
 * member. Name options from name_option_table fill an optional string, taking the value after '='
 * or from the next argument. Any other argument, and every argument after "--", becomes a
 * positional name. After the loop come the whole-line checks, then the format name and label
 * fields; the first error found ends the checks. Help aliases and options that end the command
 * line return at once. The help and version texts are built here too, with the option names padded
 * to one column.
 */
#include "program/command_line.h"

#include "io/platform.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <algorithm>

#ifndef XYZLABEL_VERSION
#error "XYZLABEL_VERSION (the project's version) is defined by the build"
#endif

namespace xyzlabel {

namespace {

// A lone "-" is a name, as it is to GNU tools.
bool looks_like_an_option(std::string_view argument)
{
    // Needing two characters keeps "-" a name; "--" is caught before this is asked.
    return argument.size() > 1 && argument.front() == '-';
}

const option_entry* find_option(std::string_view argument)
{
    // The first matching entry wins; an entry with an empty short name matches only by its long
    // name.
    for (const option_entry& option : option_table) {
        if (argument == option.long_name || (!option.short_name.empty() && argument == option.short_name))
            return &option;
    }
    return nullptr;
}

bool is_help_alias(std::string_view argument)
{
    const auto aliases = help_switch_aliases();
    return std::find(aliases.begin(), aliases.end(), argument) != aliases.end();
}

// The option that takes a name, met as "-x", "--xyz" or "--xyz=FILE";
// `*value` is set in the last form.
const name_option_entry* find_name_option(std::string_view argument, std::optional<std::string>* value)
{
    for (const name_option_entry& option : name_option_table) {
        if (argument == option.short_name || argument == option.long_name)
            return &option;
        // For "--xyz=a.xyz" the character after the long name is '=', so the value is "a.xyz".
        // "--xyz=" gives an empty value that still counts as given. "--xyzfoo" matches nothing,
        // and short names have no inline form.
        if (argument.starts_with(option.long_name) && argument.size() > option.long_name.size() &&
            argument[option.long_name.size()] == '=') {
            *value = std::string(argument.substr(option.long_name.size() + 1));
            return &option;
        }
    }
    return nullptr;
}

// "-h, --help", or "    --version" aligned with it.
std::string option_names(std::string_view short_name, std::string_view long_name)
{
    // The four blanks are as wide as "-h, ", so long names without a short form line up.
    std::string names = short_name.empty() ? "    " : std::string(short_name) + ", ";
    names += long_name;
    return names;
}

std::string option_names(const option_entry& option)
{
    return option_names(option.short_name, option.long_name);
}

std::string option_names(const name_option_entry& option)
{
    return option_names(option.short_name, option.long_name) + " " + std::string(option.value_name);
}

// Format names are words, not file names: "PDB" is "pdb".
bool equal_ignoring_case(std::string_view given, std::string_view lower_case)
{
    // The four-iterator std::equal is false for different lengths, and only `given` is lowered:
    // "PDB" matches "pdb", "pdbx" does not.
    return std::equal(given.begin(), given.end(), lower_case.begin(), lower_case.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b;
    });
}

bool from_standard_input(const std::optional<std::string>& name)
{
    return name && *name == standard_stream_name;
}

// The checks that need the whole command line: the count of names, and the
// names that the answers cannot give when an input takes standard input.
std::string check_names(const command_line& line)
{
    const bool both_named = line.xyz_name && line.pdb_name;
    const bool output_named = line.output_name.has_value();
    // Counting names comes first, so a surplus name is reported even when standard input is also
    // in question.
    if (line.names.size() > max_names(line))
        return messages::too_many_names();
    const bool xyz_in = from_standard_input(line.xyz_name);
    const bool pdb_in = from_standard_input(line.pdb_name);
    if (xyz_in && pdb_in)
        return messages::both_inputs_from_standard_input();
    if (!xyz_in && !pdb_in)
        return {};
    // The names without an option give the base name first, when one is
    // needed, then the output name.
    const bool base_needed = !both_named;
    // For example, "-x - -p a.pdb" with no names: the base is not needed, but 0 < 1 names leaves
    // the output missing.
    const bool base_missing = base_needed && line.names.empty();
    const bool output_missing = !output_named && line.names.size() < (base_needed ? 2u : 1u);
    if (!base_missing && !output_missing)
        return {};
    // The base name would supply the input that standard input does not, so that input is the one
    // named as missing.
    const std::string missing = base_missing ? (xyz_in ? "PDB file" : "XYZ file") : "output";
    return messages::must_be_named(missing, xyz_in ? "XYZ" : "PDB");
}

}  // namespace

command_line parse_command_line(std::span<const std::string> arguments)
{
    command_line line;
    bool options_ended = false;
    bool too_many = false;
    // The iterator is also advanced inside the loop when a name option takes the next argument as
    // its value.
    for (auto at = arguments.begin(); at != arguments.end(); ++at) {
        const std::string& argument = *at;
        // Only the first "--" ends the options; any later one is kept as a name.
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        // The system's own help switch ("/?") is acted on as --help is.
        if (!options_ended && is_help_alias(argument)) {
            line.help = true;
            return line;
        }
        if (options_ended || !looks_like_an_option(argument)) {
            line.names.push_back(argument);
            continue;
        }
        std::optional<std::string> value;
        if (const name_option_entry* option = find_name_option(argument, &value)) {
            if (!value) {
                // With no argument left, the message depends on which command_line member the
                // option fills.
                if (++at == arguments.end()) {
                    line.error = option->name == &command_line::format_name ? messages::option_needs_format(argument)
                                 : option->name == &command_line::label_fields
                                     ? messages::option_needs_label_fields(argument)
                                     : messages::option_needs_file_name(argument);
                    return line;
                }
                // The next argument is taken as it is, even when it starts with '-' or is "--".
                value = *at;
            }
            // A second name for the same file is one name too many; the
            // last format or label given counts.
            if (line.*(option->name) && option->name != &command_line::format_name &&
                option->name != &command_line::label_fields)
                too_many = true;
            line.*(option->name) = std::move(value);
            continue;
        }
        const option_entry* option = find_option(argument);
        if (option == nullptr) {
            line.error = messages::unknown_option(argument);
            return line;
        }
        // An option that ends the command line returns before the checks after the loop, so names
        // and format are left unchecked.
        line.*(option->flag) = true;
        if (option->ends_the_command_line)
            return line;
    }
    // The checks run in order: surplus names, the names check, the format, then the label fields.
    // Each later one runs only while `error` is still empty.
    line.error = too_many ? messages::too_many_names() : check_names(line);
    if (line.error.empty() && line.format_name) {
        // "listing" is accepted but leaves `format` as initialized; any other word is an error.
        if (equal_ignoring_case(*line.format_name, "pdb"))
            line.format = output_format::pdb;
        else if (equal_ignoring_case(*line.format_name, "extxyz"))
            line.format = output_format::extxyz;
        else if (equal_ignoring_case(*line.format_name, "cif"))
            line.format = output_format::cif;
        else if (!equal_ignoring_case(*line.format_name, "listing"))
            line.error = messages::unknown_format(*line.format_name);
    }
    if (line.error.empty() && line.label_fields)
        line.error = read_label_format(*line.label_fields, line.label);
    return line;
}

std::size_t max_names(const command_line& line)
{
    // Zero, one or two positional names: a base only when the inputs are not both named, an output
    // only when no output option names it.
    const std::size_t base = line.xyz_name && line.pdb_name ? 0 : 1;
    const std::size_t output = line.output_name ? 0 : 1;
    return base + output;
}

std::string help_text()
{
    std::string text =
        "Usage: xyzlabel [OPTION]... [BASE [OUTPUT]]\n"
        "Label each atom of an XYZ file (every frame of a trajectory) with the name\n"
        "of the matching atom of a PDB or mmCIF file, the same atoms in the same order,\n"
        "as in  N.MET.1.A  11.104  13.207  2.100  (atom.residue.number.chain); or of a\n"
        "GROMACS .gro, CHARMM/NAMD .psf or Tripos .mol2 file.\n"
        "\n"
        "  xyzlabel BASE OUTPUT   reads BASE.xyz and BASE.pdb (or .cif .gro .psf .mol2)\n"
        "                         and writes OUTPUT\n"
        "  xyzlabel BASE          asks for OUTPUT on standard input\n"
        "  xyzlabel               asks for BASE, then for OUTPUT\n"
        "  xyzlabel -x opt.xyz -p 1hpv.pdb opt.lab   names the files freely\n"
        "BASE gives the inputs no option names. OUTPUT '-' is standard output.\n"
        "Inputs may be gzip-compressed; an OUTPUT ending in .gz is written compressed.\n"
        "A name may start with '-' after '--', which ends the options.\n"
        "With -f pdb the output is the PDB file's records with the XYZ file's\n"
        "coordinates, one MODEL per frame of a trajectory, for molecular viewers;\n"
        "with -f cif the mmCIF file's rows, one model per frame; with -f extxyz it\n"
        "is extended XYZ, the labels as columns, for ASE.\n"
        "--label FIELDS builds the label from the fields it names, the text between\n"
        "them written as given (--label name-index gives H-12): name res seq chain\n"
        "serial index (the atom's number in its frame) element icode segment altloc.\n"
        "\n"
        "Options:\n";
    // The width is the longest option column over both tables. Padding to it plus two blanks
    // starts every meaning in the same column, and since no column is longer, resize never cuts
    // one.
    std::size_t width = 0;
    for (const name_option_entry& option : name_option_table)
        width = std::max(width, option_names(option).size());
    for (const option_entry& option : option_table)
        width = std::max(width, option_names(option).size());
    const auto add = [&text, width](std::string names, std::string_view meaning) {
        names.resize(width + 2, ' ');
        text += "  " + names + std::string(meaning) + "\n";
    };
    for (const name_option_entry& option : name_option_table)
        add(option_names(option), option.meaning);
    for (const option_entry& option : option_table)
        add(option_names(option), option.meaning);
    text += "\n"
            "The inputs are only read. OUTPUT is created, or emptied when it exists; it\n"
            "may not be an input. A run stops at the first atom whose elements disagree,\n"
            "unless --no-element-check is given (for a template from another molecule).\n"
            "Exit status: 0 when both files were worked through, 1 after an error, which\n"
            "is told on standard error. More: ";
    text += documentation_hint();
    text += "\n";
    return text;
}

std::string version_text()
{
    // XYZLABEL_VERSION must expand to a string literal for this adjacent-literal concatenation to
    // compile; the #error above only makes sure it is defined.
    return "xyzlabel " XYZLABEL_VERSION "\n"
           "Copyright 2026 The xyzlabel authors; MIT licence, with no warranty.\n";
}

}  // namespace xyzlabel
