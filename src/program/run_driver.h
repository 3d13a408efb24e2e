#ifndef XYZLABEL_RUN_DRIVER_H
#define XYZLABEL_RUN_DRIVER_H

#include "io/file_handle.h"
#include "io/platform.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {

class line_reader;

// The longest names taken: a base name leaves room for the four bytes of
// ".xyz" or ".pdb" within the 239 bytes of any file name; a name given to
// -x, -p or -o is a whole file name.
inline constexpr std::size_t max_file_name_length = 239;
inline constexpr std::size_t max_base_name_length = max_file_name_length - 4;
inline constexpr std::size_t max_output_name_length = max_file_name_length;

// Throws run_failure ("file name too long") when `name` is over
// `max_length` bytes: the one check of a name's length, whether it was typed
// or given as an argument.
void check_name_length(std::string_view name, std::size_t max_length);

// Where an answer stands: only the first may follow a byte order mark.
enum class answer_position { first, later };

// Shows `prompt` on `prompts` (standard output, or standard error when the
// listing goes to standard output) and reads one line of `answers`, the
// whole line without its line feed (and, for the first answer, without a
// UTF-8 byte order mark at the start of the input). Throws run_failure when
// the input ends before the answer's first character or the answer is over
// `max_length` bytes.
std::string prompt_line(line_reader& answers, std::string_view prompt, std::size_t max_length,
                        answer_position position, standard_stream prompts = standard_stream::output);

enum class open_mode { read, write };

// Opens `name` for reading, or for writing (created when absent, not yet
// emptied, `*created` telling whether it was); on failure throws run_failure
// with the open message of its mode.
unique_fd open_or_fail(file_system& files, const std::string& name, open_mode mode, bool* created = nullptr);

// The whole run, given the arguments after the program's name: the help or
// the version, or the names from the command line and the dialogue for
// those not given there, the three files, the merge. Returns the exit
// status, 0 or 1, after writing any failure message to standard error.
int run_xyzlabel(const std::vector<std::string>& arguments);

// The same with the files reached through `files`, which a test may make
// fail at any step.
int run_xyzlabel(const std::vector<std::string>& arguments, file_system& files);

// The same given main's own arguments, which the platform layer reads
// (command_line_arguments).
int run_xyzlabel(int argc, char** argv);

}  // namespace xyzlabel

#endif
