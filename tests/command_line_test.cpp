/*
 * Checks parse_command_line against a table of argument lists, each reduced to an outcome word or
 * its error message plus the names kept. It also checks that help_text and version_text hold what
 * the program prints for --help and --version. Each table row runs under SCOPED_TRACE, so a
 * failure names its case. The help test walks option_table, so any option added there must also
 * appear in the help with its meaning, on lines of at most 79 characters.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace xyzlabel {
namespace {

// One row of the parse table: the arguments, what they should come to and the names the parser
// should keep, even when the parse ends in help or an error.
struct parse_case {
    const char* what;
    std::vector<std::string> arguments;
    // What the command line asks for, shortly: "run", "help", "version" or
    // the error message.
    std::string outcome;
    // Names in the order met, including those gathered before an option or error stopped the
    // parse.
    std::vector<std::string> names;
};

// Folds a command_line into one string so each case is one comparison. An error outranks help and
// help outranks version, so the {"--version", "--help"} case expecting "version" passes only if
// the parser leaves help unset once version is met.
std::string outcome_of(const command_line& line)
{
    if (!line.error.empty())
        return line.error;
    if (line.help)
        return "help";
    return line.version ? "version" : "run";
}

// Messages end in a line feed and point at --help; a case expecting one also expects the names
// read up to the point of the error.
const std::string unknown_dash_x = "Error: unknown option '-x' (try 'xyzlabel --help')\n";
const std::string too_many = "Error: too many names (try 'xyzlabel --help')\n";

TEST(parse_command_line, reads_options_and_names_as_gnu_tools_do)
{
    const parse_case cases[] = {
        {"no argument: the dialogue", {}, "run", {}},
        {"one name", {"mol"}, "run", {"mol"}},
        {"two names", {"mol", "mol.lab"}, "run", {"mol", "mol.lab"}},
        {"an empty name is a name, as an empty answer is", {"", "out"}, "run", {"", "out"}},
        {"a lone dash is a name", {"-", "out"}, "run", {"-", "out"}},
        {"--help", {"--help"}, "help", {}},
        {"-h", {"-h"}, "help", {}},
        {"--version", {"--version"}, "version", {}},
        {"an option after the names is still an option", {"mol", "out", "--help"}, "help", {"mol", "out"}},
        // Acted on when met, as GNU tools do: what follows is not looked at.
        {"the help before an unknown option", {"--help", "-x"}, "help", {}},
        {"the help before too many names", {"a", "b", "c", "--help"}, "help", {"a", "b", "c"}},
        {"the first of help and version wins", {"--version", "--help"}, "version", {}},
        {"an unknown option before the help", {"-x", "--help"}, unknown_dash_x, {}},
        {"an unknown short option", {"-x"}, unknown_dash_x, {}},
        {"an unknown long option, shown whole",
         {"--no-such-thing=1"},
         "Error: unknown option '--no-such-thing=1' (try 'xyzlabel --help')\n",
         {}},
        {"no abbreviation of a long option", {"--vers"},
         "Error: unknown option '--vers' (try 'xyzlabel --help')\n", {}},
        {"no value given to a switch", {"--help=yes"},
         "Error: unknown option '--help=yes' (try 'xyzlabel --help')\n", {}},
        {"short options are not bundled", {"-hh"}, "Error: unknown option '-hh' (try 'xyzlabel --help')\n", {}},
        {"an unknown option after the names", {"mol", "out", "-x"}, unknown_dash_x, {"mol", "out"}},
        {"a third name", {"a", "b", "c"}, too_many, {"a", "b", "c"}},
        {"an unknown option is told before too many names", {"a", "b", "c", "-x"}, unknown_dash_x, {"a", "b", "c"}},
        {"-- ends the options", {"--", "-mol", "--help"}, "run", {"-mol", "--help"}},
        {"-- between the names", {"mol", "--", "-out"}, "run", {"mol", "-out"}},
        {"a second -- is a name", {"--", "--"}, "run", {"--"}},
        {"-- alone", {"--"}, "run", {}},
        {"names after -- count too", {"a", "--", "b", "c"}, too_many, {"a", "b", "c"}},
    };
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.what);
        const command_line line = parse_command_line(c.arguments);
        EXPECT_EQ(outcome_of(line), c.outcome);
        // Comparing names even on help or error shows where parsing stopped: {"--help", "-x"}
        // keeps none, while {"a", "b", "c", "--help"} keeps all three because the names came
        // first.
        EXPECT_EQ(line.names, c.names);
    }
}

TEST(help_text, shows_every_form_and_every_option_within_80_columns)
{
    const std::string help = help_text();
    // Each usage form, with the blanks the help writes after it, and the quoted '--' must appear
    // somewhere in the text.
    for (const char* form : {"xyzlabel BASE OUTPUT", "xyzlabel BASE ", "xyzlabel  ", "'--'"})
        EXPECT_NE(help.find(form), std::string::npos) << form;
    // The help cannot fall behind option_table: every entry's long name and its meaning must both
    // be found in it.
    for (const option_entry& option : option_table) {
        EXPECT_NE(help.find(option.long_name), std::string::npos) << option.long_name;
        EXPECT_NE(help.find(option.meaning), std::string::npos) << option.long_name;
    }
    std::istringstream lines(help);
    // getline strips the line feed, so the size is the visible width, held below the 80 columns
    // the test name promises.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 79u) << line;
    // The last line must still end in a line feed, which the loop above cannot see.
    EXPECT_EQ(help.back(), '\n');
}

TEST(version_text, names_the_version_then_the_licence)
{
    // The first line, line feed included, must be the program name and the XYZLABEL_VERSION macro,
    // with one blank between them.
    EXPECT_EQ(version_text().substr(0, version_text().find('\n') + 1), "xyzlabel " XYZLABEL_VERSION "\n");
    const std::string licence = version_text().substr(version_text().find('\n') + 1);
    EXPECT_NE(licence.find("MIT licence"), std::string::npos);
    // find gives the first line feed, which equals size() - 1 only when the licence is a single
    // line ending in a line feed.
    EXPECT_EQ(licence.find('\n'), licence.size() - 1) << "one licence line";
}

}  // namespace
}  // namespace xyzlabel
