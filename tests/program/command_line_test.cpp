/*
 * Checks parse_command_line against tables of argument lists. Each row gives the expected outcome
 * and the names or option values the returned command_line should hold. outcome_of folds a result
 * into one comparable string: an error outranks help, and help outranks version. The last two
 * tests check help_text and version_text. The help must name every usage form, option, option
 * meaning and label field, keep each line within 79 bytes and end with the documentation hint. The
 * version text must be a version line followed by exactly one licence line.
 */
#include "io/platform.h"
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace xyzlabel {
namespace {

// One row of the first table. `what` is shown by SCOPED_TRACE when a check in the row fails, and
// `arguments` is the list handed straight to parse_command_line.
struct parse_case {
    const char* what;
    std::vector<std::string> arguments;
    // What the command line asks for, shortly: "run", "help", "version" or
    // the error message.
    std::string outcome;
    // The positional names expected in line.names, in order. They are compared for every row,
    // error rows included, so a row such as "a third name" shows that all three names are kept
    // even though the line is refused.
    std::vector<std::string> names;
};

// Reduces a command_line to one string so one EXPECT_EQ covers error, help, version and run. The
// checks run in this order, so a line that carries both an error and help reports the error: for
// {"-q", "--help"} the result is the unknown-option message, not "help".
std::string outcome_of(const command_line& line)
{
    if (!line.error.empty())
        return line.error;
    if (line.help)
        return "help";
    return line.version ? "version" : "run";
}

// Several rows expect this message, so it is spelled once. Each error message ends with its line
// feed, as the program prints it.
const std::string unknown_dash_q = "Error: unknown option '-q' (try 'xyzlabel --help')\n";
const std::string too_many = "Error: too many names (try 'xyzlabel --help')\n";

TEST(parse_command_line, reads_options_and_names_as_gnu_tools_do)
{
    // The rows pin down the order in which the parser acts. An option is handled when it is met,
    // wherever it stands among the names. Help or version stops the reading, so nothing after it
    // can add an error. "--" ends the options, and a later "--" is a name. A third name is refused
    // only after all arguments are read, so an unknown option after it is reported instead.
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
        {"the help before an unknown option", {"--help", "-q"}, "help", {}},
        {"the help before too many names", {"a", "b", "c", "--help"}, "help", {"a", "b", "c"}},
        {"the first of help and version wins", {"--version", "--help"}, "version", {}},
        {"an unknown option before the help", {"-q", "--help"}, unknown_dash_q, {}},
        {"an unknown short option", {"-q"}, unknown_dash_q, {}},
        {"an unknown long option, shown whole",
         {"--no-such-thing=1"},
         "Error: unknown option '--no-such-thing=1' (try 'xyzlabel --help')\n",
         {}},
        {"no abbreviation of a long option", {"--vers"},
         "Error: unknown option '--vers' (try 'xyzlabel --help')\n", {}},
        {"no value given to a switch", {"--help=yes"},
         "Error: unknown option '--help=yes' (try 'xyzlabel --help')\n", {}},
        {"short options are not bundled", {"-hh"}, "Error: unknown option '-hh' (try 'xyzlabel --help')\n", {}},
        {"an unknown option after the names", {"mol", "out", "-q"}, unknown_dash_q, {"mol", "out"}},
        {"a third name", {"a", "b", "c"}, too_many, {"a", "b", "c"}},
        {"an unknown option is told before too many names", {"a", "b", "c", "-q"}, unknown_dash_q, {"a", "b", "c"}},
        {"-- ends the options", {"--", "-mol", "--help"}, "run", {"-mol", "--help"}},
        {"-- between the names", {"mol", "--", "-out"}, "run", {"mol", "-out"}},
        {"a second -- is a name", {"--", "--"}, "run", {"--"}},
        {"-- alone", {"--"}, "run", {}},
        {"names after -- count too", {"a", "--", "b", "c"}, too_many, {"a", "b", "c"}},
    };
    // Every row runs through parse_command_line on its own. SCOPED_TRACE labels any failure with
    // the row's `what`, because the table gives the EXPECT lines no other way to tell rows apart.
    for (const parse_case& c : cases) {
        SCOPED_TRACE(c.what);
        const command_line line = parse_command_line(c.arguments);
        EXPECT_EQ(outcome_of(line), c.outcome);
        // The names are compared even when the outcome is help or an error. This shows the parser
        // keeps what it read before the option that stopped it, as in "the help before too many
        // names".
        EXPECT_EQ(line.names, c.names);
    }
}

// The names a run is given: by option, and without one.
struct name_case {
    // One row of the name-option table. An empty optional means the option was not given at all,
    // which differs from an empty value such as "--xyz=".
    const char* what;
    std::vector<std::string> arguments;
    // Compared through outcome_of, so it is "run", "help", "version" or the full error message.
    std::string outcome;  // as parse_case's
    std::optional<std::string> xyz;
    std::optional<std::string> pdb;
    std::optional<std::string> output;
    // The positional names left over once the option values are taken out.
    std::vector<std::string> names;
};

// Builds the message for an option that ends the argument list without its value. The option is
// quoted as typed: missing_value("--pdb") gives "Error: option '--pdb' needs a file name (try
// 'xyzlabel --help')" plus a line feed.
std::string missing_value(const std::string& option)
{
    return "Error: option '" + option + "' needs a file name (try 'xyzlabel --help')\n";
}

// Builds the refusal for an input read from standard input while another name is missing. For
// example, must_be_named("output", "XYZ") gives "Error: the output must be named when the XYZ file
// is read from standard input (try 'xyzlabel --help')" plus a line feed.
std::string must_be_named(const std::string& what, const std::string& input)
{
    return "Error: the " + what + " must be named when the " + input +
           " file is read from standard input (try 'xyzlabel --help')\n";
}

TEST(parse_command_line, reads_the_names_given_to_options)
{
    // A named std::nullopt, so the table rows can spell an absent value as `none` beside the
    // string values.
    const std::nullopt_t none = std::nullopt;
    // The rows check several rules. A value after -x, -p or -o is taken even when it starts with
    // '-'. With both inputs named, a lone name is the output. A repeated option keeps its last
    // value and still counts toward the names. A '-' input needs the other names given, and both
    // inputs cannot be '-'.
    const name_case cases[] = {
        {"short forms", {"-x", "a.xyz", "-p", "b.pdb", "-o", "c"}, "run", "a.xyz", "b.pdb", "c", {}},
        {"long forms", {"--xyz", "a.xyz", "--pdb", "b.pdb", "--output", "c"}, "run", "a.xyz", "b.pdb", "c", {}},
        {"= forms", {"--xyz=a.xyz", "--pdb=b.pdb", "--output=c"}, "run", "a.xyz", "b.pdb", "c", {}},
        {"a value may start with '-'", {"-x", "-a", "-p", "--b", "-o", "-"}, "run", "-a", "--b", "-", {}},
        {"an empty value after =", {"--xyz=", "-p", "b", "c"}, "run", "", "b", none, {"c"}},
        {"a base name and one input named", {"-p", "1hpv.pdb", "opt", "out.lab"}, "run", none, "1hpv.pdb", none,
         {"opt", "out.lab"}},
        {"both inputs named: a lone name is the output", {"-x", "opt.xyz", "-p", "1hpv.pdb", "opt.lab"}, "run",
         "opt.xyz", "1hpv.pdb", none, {"opt.lab"}},
        {"both inputs named, no output: asked for", {"-x", "a", "-p", "b"}, "run", "a", "b", none, {}},
        {"-o and a base name", {"-o", "out", "mol"}, "run", none, none, "out", {"mol"}},
        {"-o and two names", {"-o", "out", "mol", "out2"}, too_many, none, none, "out", {"mol", "out2"}},
        {"both inputs and two names", {"-x", "a", "-p", "b", "c", "d"}, too_many, "a", "b", none, {"c", "d"}},
        {"both inputs, -o and a name", {"-x", "a", "-p", "b", "-o", "c", "d"}, too_many, "a", "b", "c", {"d"}},
        {"-o twice", {"-o", "c", "--output=d", "mol"}, too_many, none, none, "d", {"mol"}},
        {"-x twice", {"-x", "a", "-x", "b"}, too_many, "b", none, none, {}},
        {"a missing value", {"mol", "-o"}, missing_value("-o"), none, none, none, {"mol"}},
        {"a missing long value", {"--pdb"}, missing_value("--pdb"), none, none, none, {}},
        {"after --, an option is a name", {"--", "-x", "a"}, "run", none, none, none, {"-x", "a"}},
        {"-n and --no-clobber", {"-n", "--no-clobber", "mol", "out"}, "run", none, none, none, {"mol", "out"}},
        {"the XYZ file from standard input", {"-x", "-", "mol", "out"}, "run", "-", none, none, {"mol", "out"}},
        {"the XYZ file from standard input, no PDB file", {"-x", "-", "-o", "out"},
         must_be_named("PDB file", "XYZ"), "-", none, "out", {}},
        {"the XYZ file from standard input, no output", {"-x", "-", "mol"}, must_be_named("output", "XYZ"), "-",
         none, none, {"mol"}},
        {"the PDB file from standard input, no output", {"-x", "a", "-p", "-"}, must_be_named("output", "PDB"),
         "a", "-", none, {}},
        {"the PDB file from standard input, no XYZ file", {"-p", "-"}, must_be_named("XYZ file", "PDB"), none,
         "-", none, {}},
        {"both from standard input", {"-x", "-", "-p", "-", "out"},
         "Error: the XYZ and PDB files cannot both be read from standard input\n", "-", "-", none, {"out"}},
        {"a base name '-' is a base name", {"-", "out"}, "run", none, none, none, {"-", "out"}},
    };
    // Each row is parsed on its own, and its `what` is attached to any failure.
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        const command_line line = parse_command_line(c.arguments);
        EXPECT_EQ(outcome_of(line), c.outcome);
        // The option values are compared only when the run goes on or when the error is too many
        // names. Rows that end in another error still list values, but those are not checked. A
        // too-many-names row such as "-x twice" therefore pins down that the later value, "b", is
        // kept.
        if (line.error.empty() || line.error == too_many) {
            EXPECT_EQ(line.xyz_name, c.xyz);
            EXPECT_EQ(line.pdb_name, c.pdb);
            EXPECT_EQ(line.output_name, c.output);
            EXPECT_EQ(line.names, c.names);
        }
    }
    // The two switches have no field in name_case, so they are checked here, once set and once
    // left unset.
    EXPECT_TRUE(parse_command_line(std::vector<std::string>{"-n"}).no_clobber);
    EXPECT_FALSE(parse_command_line(std::vector<std::string>{"mol"}).no_clobber);
    EXPECT_TRUE(parse_command_line(std::vector<std::string>{"mol", "--segment-as-chain"}).segment_as_chain);
    // Passing --no-element-check shows that segment_as_chain is not set by another switch.
    EXPECT_FALSE(parse_command_line(std::vector<std::string>{"mol", "--no-element-check"}).segment_as_chain);
}

// Runs the same check on every platform; which branch applies depends on help_switch_aliases on
// the build platform.
TEST(parse_command_line, takes_the_systems_own_help_switch)
{
    const command_line line = parse_command_line(std::vector<std::string>{"/?"});
    // "/?" names no file on Windows; elsewhere it is a name like any other.
    if (help_switch_aliases().empty()) {
        EXPECT_EQ(outcome_of(line), "run");
        EXPECT_EQ(line.names, std::vector<std::string>{"/?"});
    } else {
        EXPECT_EQ(outcome_of(line), "help");
    }
}

// Checks -f and --format: the default, every spelling of the option, the last one given winning,
// letter case and refused values.
TEST(parse_command_line, reads_the_output_format)
{
    // One row: the arguments, the outcome string, and the format that line.format must hold
    // afterwards.
    struct format_case {
        std::vector<std::string> arguments;
        std::string outcome;
        output_format format;
    };
    // The rows expecting an error also expect output_format::listing. This pins down that a
    // refused value leaves the default format in place. An -f with nothing after it gets a message
    // of its own, distinct from an unknown format.
    const format_case cases[] = {
        {{"mol", "out"}, "run", output_format::listing},
        {{"-f", "pdb", "mol", "out"}, "run", output_format::pdb},
        {{"--format", "listing", "mol", "out"}, "run", output_format::listing},
        {{"mol", "--format=pdb", "out"}, "run", output_format::pdb},
        // The last one given counts; it is not a name too many.
        {{"-f", "pdb", "-f", "listing", "mol", "out"}, "run", output_format::listing},
        // A format is a word, in any letter case.
        {{"-f", "PDB", "mol", "out"}, "run", output_format::pdb},
        {{"--format=Listing", "mol", "out"}, "run", output_format::listing},
        {{"-f", "pDb", "mol", "out"}, "run", output_format::pdb},
        {{"-f", "extxyz", "mol", "out"}, "run", output_format::extxyz},
        {{"--format=ExtXYZ", "mol", "out"}, "run", output_format::extxyz},
        {{"-f", "extxyz", "-f", "pdb", "mol", "out"}, "run", output_format::pdb},
        // Only whole names: no prefix, no longer word, no other letters.
        {{"-f", "pd", "mol", "out"}, "Error: unknown format 'pd' (try 'xyzlabel --help')\n",
         output_format::listing},
        {{"-f", "PDBX", "mol", "out"}, "Error: unknown format 'PDBX' (try 'xyzlabel --help')\n",
         output_format::listing},
        {{"-f", "", "mol", "out"}, "Error: unknown format '' (try 'xyzlabel --help')\n", output_format::listing},
        {{"-f", "xyz", "mol", "out"}, "Error: unknown format 'xyz' (try 'xyzlabel --help')\n",
         output_format::listing},
        {{"mol", "out", "-f"}, "Error: option '-f' needs a format (try 'xyzlabel --help')\n",
         output_format::listing},
    };
    for (const format_case& c : cases) {
        // The trace shows the first two arguments, which is enough to tell the rows apart; every
        // row here has at least two.
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        const command_line line = parse_command_line(c.arguments);
        EXPECT_EQ(outcome_of(line), c.outcome);
        // Checked for every row, so the rows that end in an error also confirm the format is left
        // at its default.
        EXPECT_EQ(line.format, c.format);
        if (line.error.empty()) {
            // Every accepted row ends with the names "mol" and "out". This shows that an -f value,
            // wherever it stands, is never counted as a name.
            EXPECT_EQ(line.names, (std::vector<std::string>{"mol", "out"}));
        }
    }
}

TEST(parse_command_line, reads_the_label)
{
    // One row of the label table. The expected label is given as text and parsed by
    // read_label_format, so the test does not depend on how label_format is built.
    struct label_case {
        std::vector<std::string> arguments;
        std::string outcome;
        std::string fields;  // what the label is when the run goes on
    };
    // A repeated --label keeps the last one. A label may start with '-'. An unknown field, an
    // empty label and a missing value each have their own message. The last row shows that the
    // name checks are reported before a bad label.
    const label_case cases[] = {
        {{"mol", "out"}, "run", "name.res.seq.chain"},
        {{"--label", "name.index", "mol", "out"}, "run", "name.index"},
        {{"mol", "--label=serial", "out"}, "run", "serial"},
        // The last one given counts; it is not a name too many.
        {{"--label", "serial", "--label", "name_index", "mol", "out"}, "run", "name_index"},
        // A label may start with '-', as a file name given to -o may.
        {{"--label", "-index-", "mol", "out"}, "run", "-index-"},
        {{"--label", "name.atom", "mol", "out"}, "Error: unknown label field 'atom' (try 'xyzlabel --help')\n",
         ""},
        {{"--label=", "mol", "out"}, "Error: the label '' names no field (try 'xyzlabel --help')\n", ""},
        {{"mol", "out", "--label"}, "Error: option '--label' needs fields (try 'xyzlabel --help')\n", ""},
        // Told after the names are checked, as an unknown format is.
        {{"-x", "-", "-p", "-", "--label", "bogus"},
         "Error: the XYZ and PDB files cannot both be read from standard input\n", ""},
    };
    for (const label_case& c : cases) {
        // The whole argument list is printed, since the label rows differ only past their first
        // two arguments.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const command_line line = parse_command_line(c.arguments);
        EXPECT_EQ(outcome_of(line), c.outcome);
        if (line.error.empty()) {
            // Built from the row's field text with the same reader the parser uses. The ASSERT
            // stops the row if the expected text itself is refused, because read_label_format
            // returns an empty message on success.
            label_format expected;
            ASSERT_EQ(read_label_format(c.fields, expected), "");
            EXPECT_EQ(line.label, expected);
            EXPECT_EQ(line.names, (std::vector<std::string>{"mol", "out"}));
        }
    }
}

// Reads the help text once and checks it five ways: the usage forms, each option's name and
// meaning, each label field as a whole word, the closing hint, and line widths.
TEST(help_text, shows_every_form_and_every_option_within_80_columns)
{
    const std::string help = help_text();
    for (const char* form : {"xyzlabel BASE OUTPUT", "xyzlabel BASE ", "xyzlabel  ", "'--'"})
        EXPECT_NE(help.find(form), std::string::npos) << form;
    // Every switch in option_table must show both its long name and its meaning. The long name is
    // streamed on failure to tell which entry is missing.
    for (const option_entry& option : option_table) {
        EXPECT_NE(help.find(option.long_name), std::string::npos) << option.long_name;
        EXPECT_NE(help.find(option.meaning), std::string::npos) << option.long_name;
    }
    // Options that take a value must appear with that value's name right after their names.
    for (const name_option_entry& option : name_option_table) {
        // A long option alone stands where the others' long forms stand.
        const std::string names = option.short_name.empty() ? "    " + std::string(option.long_name)
                                                            : std::string(option.short_name) + ", " +
                                                                  std::string(option.long_name);
        // For an entry with short name "-o" and long name "--output", the searched text is "-o,
        // --output " followed by the value name. An entry without a short name is searched as four
        // spaces, the long name, a space and the value name.
        EXPECT_NE(help.find(names + " " + std::string(option.value_name)), std::string::npos) << option.long_name;
        EXPECT_NE(help.find(option.meaning), std::string::npos) << option.long_name;
    }
    // What a label looks like, trajectories, compressed files, and, last,
    // where to read more on this system.
    for (const char* text : {"N.MET.1.A", "trajectory", "gzip", ".gz"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
    // Every field --label takes, as a word of its own.
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A field must appear as a word of its own. A hit inside a longer word, such as a field name
    // followed by another letter, does not count. The letters on both sides of the hit are checked
    // with is_letter.
    for (const label_field_name& field : label_field_names) {
        bool found = false;
        // Moves one byte past each hit, so an earlier hit inside a longer word does not hide a
        // later whole-word one. The loop stops at the first whole-word hit.
        for (std::size_t at = help.find(field.name); at != std::string::npos && !found;
             at = help.find(field.name, at + 1)) {
            const std::size_t end = at + field.name.size();
            // The bounds tests come first, so help[at - 1] and help[end] are read only when they
            // exist: at the very start or end of the text there is no neighbour to test.
            found = (at == 0 || !is_letter(help[at - 1])) && (end == help.size() || !is_letter(help[end]));
        }
        EXPECT_TRUE(found) << field.name;
    }
    // The last line must be "More: " and the hint with its line feed, exactly.
    const std::string more = "More: " + std::string(documentation_hint()) + "\n";
    // An empty hint would make the tail check pass on a bare "More: " line, so it is refused
    // first.
    ASSERT_FALSE(documentation_hint().empty());
    // std::min keeps substr's start within range should the help be shorter than the expected
    // line; the comparison then simply fails.
    EXPECT_EQ(help.substr(help.size() - std::min(help.size(), more.size())), more);
    std::istringstream lines(help);
    // getline drops each line feed, so the limit of 79 applies to the visible bytes, and it counts
    // bytes, not characters.
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(help.back(), '\n');
}

TEST(version_text, names_the_version_then_the_licence)
{
    // The text up to and including its first line feed must be the program name, a space and
    // XYZLABEL_VERSION.
    EXPECT_EQ(version_text().substr(0, version_text().find('\n') + 1), "xyzlabel " XYZLABEL_VERSION "\n");
    // Everything after the first line feed is taken as the licence part.
    const std::string licence = version_text().substr(version_text().find('\n') + 1);
    EXPECT_NE(licence.find("MIT licence"), std::string::npos);
    // The licence part's only line feed must be its last byte. That makes it exactly one line, and
    // it must end with a line feed.
    EXPECT_EQ(licence.find('\n'), licence.size() - 1) << "one licence line";
}

}  // namespace
}  // namespace xyzlabel
