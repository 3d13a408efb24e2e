/*
 * Turns the arguments after the program's name into a command_line and builds the --help and
 * --version texts. parse_command_line reads them left to right against option_table, setting a
 * matched option's flag through its member pointer and keeping every other argument as a name.
 * help_text lays out one line per table row, so a new option needs only its row and its member.
 */
#include "command_line.h"

#include "run_failure.h"

#include <algorithm>

#ifndef XYZLABEL_VERSION
#error "XYZLABEL_VERSION (the project's version) is defined by the build"
#endif

namespace xyzlabel {

namespace {

// A lone "-" is a name, as it is to GNU tools.
bool looks_like_an_option(std::string_view argument)
{
    // A lone "-" fails the size check; any longer argument starting with '-' is looked up, so "-5"
    // is reported as an unknown option unless it follows "--".
    return argument.size() > 1 && argument.front() == '-';
}

// Only exact matches count: "--help=x", "--he" and a bundled "-hv" find nothing and become
// unknown-option errors.
const option_entry* find_option(std::string_view argument)
{
    for (const option_entry& option : option_table) {
        if (argument == option.long_name || (!option.short_name.empty() && argument == option.short_name))
            return &option;
    }
    return nullptr;
}

// "-h, --help", or "    --version" aligned with it.
std::string option_names(const option_entry& option)
{
    std::string names = option.short_name.empty() ? "    " : std::string(option.short_name) + ", ";
    names += option.long_name;
    return names;
}

}  // namespace

command_line parse_command_line(std::span<const std::string> arguments)
{
    command_line line;
    bool options_ended = false;
    for (const std::string& argument : arguments) {
        // Only the first "--" ends the options; a later "--" is kept as a name.
        if (!options_ended && argument == "--") {
            options_ended = true;
            continue;
        }
        if (options_ended || !looks_like_an_option(argument)) {
            line.names.push_back(argument);
            continue;
        }
        const option_entry* option = find_option(argument);
        // An unknown option stops the parse at once, so no argument after it is looked at.
        if (option == nullptr) {
            line.error = format_message("Error: unknown option '%s' (try 'xyzlabel --help')\n", argument);
            return line;
        }
        line.*(option->flag) = true;
        // Returning here skips the name count below: "a b c --help" gives the help with no
        // too-many-names error, and "--help" placed before an unknown option wins.
        if (option->ends_the_command_line)
            return line;
    }
    if (line.names.size() > max_names)
        line.error = "Error: too many names (try 'xyzlabel --help')\n";
    return line;
}

std::string help_text()
{
    std::string text =
        "Usage: xyzlabel [OPTION]... [BASE [OUTPUT]]\n"
        "Label the atoms of BASE.xyz with the names of the matching atom records of\n"
        "BASE.pdb (the same atoms in the same order), and write the labelled listing\n"
        "to the file OUTPUT.\n"
        "\n"
        "  xyzlabel BASE OUTPUT   takes both names; nothing is read from standard input\n"
        "  xyzlabel BASE          asks for OUTPUT on standard input\n"
        "  xyzlabel               asks for BASE, then for OUTPUT\n"
        "A name may start with '-' after '--', which ends the options.\n"
        "\n"
        "Options:\n";
    // The names column is as wide as the longest entry plus two blanks: "    --no-element-check"
    // is 22 bytes, so each entry is padded to 24 and the meanings line up.
    std::size_t width = 0;
    for (const option_entry& option : option_table)
        width = std::max(width, option_names(option).size());
    for (const option_entry& option : option_table) {
        std::string names = option_names(option);
        names.resize(width + 2, ' ');
        text += "  " + names + std::string(option.meaning) + "\n";
    }
    text += "\n"
            "Files: BASE.xyz and BASE.pdb are only read. OUTPUT is created, or emptied\n"
            "when it exists; it may not be one of the two inputs. A run stops at the\n"
            "first atom whose element in BASE.xyz disagrees with its record's element,\n"
            "unless --no-element-check is given (for a template from another molecule).\n"
            "Exit status: 0 when both files were worked through, 1 after an error, which\n"
            "is told on standard error.\n";
    return text;
}

std::string version_text()
{
    // XYZLABEL_VERSION must expand to a string literal, joined to the ones around it; the #error
    // above stops a build where it is undefined.
    return "xyzlabel " XYZLABEL_VERSION "\n"
           "Copyright 2026 The xyzlabel authors; MIT licence, with no warranty.\n";
}

}  // namespace xyzlabel
