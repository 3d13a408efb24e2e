#include "run_driver.h"

#include "command_line.h"
#include "line_reader.h"
#include "merge_loop.h"
#include "output_writer.h"
#include "platform.h"
#include "run_failure.h"
#include "xyz_line_reader.h"

#include <new>
#include <optional>
#include <span>

namespace xyzlabel {

namespace {

// Prompts and messages are written unbuffered (write_text), so a prompt is
// on the screen before the program waits, and a prompt and a message never
// cross.
constexpr standard_stream standard_output = standard_stream::output;
constexpr standard_stream standard_error = standard_stream::error;

// Messages reach standard error byte for byte, as scripts and tests expect.
// On a terminal, though, a name or a PDB line holding escape sequences could
// drive it, so there its control bytes are shown in caret notation.
void write_message(std::string_view text)
{
    if (!is_terminal(standard_error)) {
        write_text(standard_error, text);
        return;
    }
    to_caret_notation(text, [](std::string_view piece) { write_text(standard_error, piece); });
}

void tell(const run_failure& failure)
{
    write_message(failure.opening());
    if (const auto line = failure.line()) {
        write_message(*line);
        write_message("\n");
    }
}

constexpr std::string_view out_of_memory = "Error: out of memory\n";

// The help or the version on standard output. Lost text is a failure, as
// any other lost output: `xyzlabel --help > /dev/full` says so.
int show(std::string_view text)
{
    if (write_text(standard_output, text))
        return 0;
    write_message("Error: cannot write 'standard output'\n");
    return 1;
}

// After a failure what was written before it stays in the output file: the
// buffer is flushed and the file closed as on success. Should that fail
// too, the user is told that those lines were not saved either.
int keep_what_was_written(output_writer& out)
{
    try {
        out.close();
    } catch (const run_failure& failure) {
        tell(failure);
    }
    return 1;
}

// An answer may end in CR LF, read as LF, so the reader must see two bytes
// past the longest answer to tell a full answer from a long one.
constexpr std::size_t answer_line_length(std::size_t max_length) { return max_length + 2; }

// The identity of an open file. One that cannot be taken (a disk or network
// error) could be that of any file, an input included: the run stops before
// anything is created or emptied.
file_identity identity_of(int fd, const std::string& name)
{
    file_identity identity;
    if (!identify(fd, identity))
        throw run_failure(format_message("Error: cannot identify '%s'\n", name));
    return identity;
}

// The files the output must not be: the two inputs, and the file or pipe
// the answers come from. Writing into the answers would overwrite them, or
// feed the listing back as input and lose it (or wait forever once the pipe
// is full). A terminal is left out: what is written to it is shown, not
// read back, and /dev/stdout there is a documented way to see the listing.
struct protected_files {
    file_identity xyz;
    file_identity pdb;
    std::optional<file_identity> answers;
};

// Refuses an output that is one of the protected files, however its name is
// spelled: opening it for writing would empty it before it is read.
void refuse_input_as_output(const std::string& output_name, const file_identity& output,
                            const protected_files& inputs)
{
    if (output == inputs.xyz || output == inputs.pdb || output == inputs.answers)
        throw run_failure(
            format_message("Error: output file '%s' is an input file\n", output_name));
}

// The two names in turn, each from the command line when it was given there
// and asked for otherwise. Standard input is opened for a question only, so
// a run given both names never reads it.
class name_source {
public:
    explicit name_source(std::span<const std::string> given) : given_(given) {}

    std::string next(std::string_view prompt, std::size_t max_length)
    {
        if (!given_.empty()) {
            std::string name = given_.front();
            given_ = given_.subspan(1);
            check_name_length(name, max_length);
            return name;
        }
        const answer_position position = answers_ ? answer_position::later : answer_position::first;
        if (!answers_) {
            input_ = open_standard_input();
            // Each answer is limited, so the answer reader never grows.
            answers_.emplace(*input_, 4096, answer_line_length(max_output_name_length));
        }
        return prompt_line(*answers_, prompt, max_length, position);
    }

    // True once an answer was read from standard input.
    bool asked() const { return answers_.has_value(); }

private:
    std::span<const std::string> given_;
    std::unique_ptr<byte_source> input_;
    std::optional<line_reader> answers_;
};

int run(const command_line& line)
{
    name_source names(line.names);
    const std::string base_name = names.next("Filename (no extension): ", max_base_name_length);
    const std::string xyz_name = base_name + ".xyz";
    const std::string pdb_name = base_name + ".pdb";
    constexpr std::string_view cannot_read = "Error: cannot open '%s' for reading\n";
    protected_files inputs;
    unique_fd xyz_fd = open_or_fail(xyz_name, open_mode::read, cannot_read);
    inputs.xyz = identity_of(xyz_fd.get(), xyz_name);
    unique_fd pdb_fd = open_or_fail(pdb_name, open_mode::read, cannot_read);
    inputs.pdb = identity_of(pdb_fd.get(), pdb_name);

    const std::string output_name = names.next("Output filename: ", max_output_name_length);
    // Standard input is protected only when the answers came from it: a run
    // given both names never reads it.
    constexpr standard_stream standard_input = standard_stream::input;
    if (names.asked() && !is_terminal(standard_input))
        inputs.answers = identity_of(static_cast<int>(standard_input), "standard input");
    file_identity output_identity;
    if (identify(output_name, output_identity))
        refuse_input_as_output(output_name, output_identity, inputs);
    constexpr std::string_view cannot_write = "Error: cannot open '%s' for writing\n";
    bool created = false;
    unique_fd output_fd = open_or_fail(output_name, open_mode::write, cannot_write, &created);
    created_file_remover remover(output_fd, output_name, created);
    // Checked again on the open file, which is what is written: the name may
    // have changed hands since, or had no identity to be taken by name.
    refuse_input_as_output(output_name, identity_of(output_fd.get(), output_name), inputs);
    if (!empty_if_regular(output_fd.get()))
        throw run_failure(format_message(cannot_write, output_name));
    remover.keep();

    fd_source xyz_source(xyz_fd.get(), xyz_name);
    fd_source pdb_source(pdb_fd.get(), pdb_name);
    fd_sink output_sink(output_fd.release(), output_name);
    line_reader xyz(xyz_source);
    line_reader pdb(pdb_source);
    output_writer out(output_sink);
    try {
        const auto frame_atoms = copy_header_lines(xyz, out);
        merge_atom_lines(xyz, pdb, out, {xyz_name, pdb_name, !line.no_element_check}, frame_atoms);
    } catch (const run_failure& failure) {
        // Told here, while the PDB reader still holds the line it may show.
        tell(failure);
        return keep_what_was_written(out);
    } catch (const std::bad_alloc&) {
        write_message(out_of_memory);
        return keep_what_was_written(out);
    }
    out.close();
    xyz_fd.reset();
    pdb_fd.reset();
    return 0;
}

}  // namespace

std::string prompt_line(line_reader& answers, std::string_view prompt, std::size_t max_length,
                        answer_position position)
{
    write_text(standard_output, prompt);
    auto line = answers.next_line();
    // Notepad and Windows PowerShell 5.1 start a UTF-8 text file with a byte
    // order mark. It belongs to the file, not to the first answer; alone, it
    // leaves the input as empty as it would be without it.
    if (line && position == answer_position::first) {
        line = without_byte_order_mark(*line);
        if (line->empty())
            line.reset();
    }
    // Input that ends at a prompt leaves a terminal's cursor on the prompt's
    // line: end it, so that what follows starts a line of its own.
    if (answers.eof() && is_terminal(standard_output))
        write_text(standard_output, "\n");
    if (!line)
        throw run_failure("Error: no file name given\n");
    std::string_view answer = *line;
    if (!answer.empty() && answer.back() == '\n')
        answer.remove_suffix(1);
    check_name_length(answer, max_length);
    return std::string(answer);
}

void check_name_length(std::string_view name, std::size_t max_length)
{
    if (name.size() > max_length)
        throw run_failure(format_message("Error: file name too long (at most %d bytes)\n",
                                         std::to_string(max_length)));
}

unique_fd open_or_fail(const std::string& name, open_mode mode, std::string_view message_format,
                       bool* created)
{
    bool made = false;
    unique_fd fd = mode == open_mode::read ? open_for_reading(name) : open_for_writing(name, made);
    if (created != nullptr)
        *created = made;
    if (!fd.is_open())
        throw run_failure(format_message(message_format, name));
    return fd;
}

int run_xyzlabel(int argc, char** argv)
{
    try {
        return run_xyzlabel(command_line_arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        write_message(out_of_memory);
    }
    return 1;
}

int run_xyzlabel(const std::vector<std::string>& arguments)
{
    try {
        const command_line line = parse_command_line(arguments);
        if (!line.error.empty()) {
            write_message(line.error);
            return 1;
        }
        if (line.help)
            return show(help_text());
        if (line.version)
            return show(version_text());
        return run(line);
    } catch (const run_failure& failure) {
        tell(failure);
    } catch (const std::bad_alloc&) {
        write_message(out_of_memory);
    }
    return 1;
}

}  // namespace xyzlabel
