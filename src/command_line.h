#ifndef XYZLABEL_COMMAND_LINE_H
#define XYZLABEL_COMMAND_LINE_H

// What the command line asks for: the help, the version, or a run with up
// to two names, the base name and the output name (the dialogue asks for
// those not given). Options are read as GNU tools read them: anywhere among
// the names, and "--" ends them, so that a name may start with '-'.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {

struct command_line {
    bool help = false;
    bool version = false;
    bool no_element_check = false;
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
};

// The two names a run takes; a third is an error.
inline constexpr std::size_t max_names = 2;

// Reads the arguments after the program's name (UTF-8).
command_line parse_command_line(std::span<const std::string> arguments);

// The texts of --help and --version, each ending in a line feed.
std::string help_text();
std::string version_text();

}  // namespace xyzlabel

#endif
