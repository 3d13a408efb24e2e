#include "program/run_driver.h"

#include "formats/label_source.h"
#include "formats/xyz/xyz_line_reader.h"
#include "io/gzip_sink.h"
#include "io/gzip_source.h"
#include "io/line_reader.h"
#include "io/output_writer.h"
#include "io/platform.h"
#include "output/cif_writer.h"
#include "output/extxyz_writer.h"
#include "output/listing_writer.h"
#include "output/pdb_writer.h"
#include "pairing/merge_loop.h"
#include "program/command_line.h"
#include "program/memory_reserve.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <algorithm>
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
constexpr std::string_view standard_input_name = "standard input";
constexpr std::string_view standard_output_name = "standard output";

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

// The run's messages: to standard error, unless standard error is one of
// the run's inputs (`xyzlabel mol out 2>> mol.pdb`), which the run only ever
// reads: a message appended there would change it. The exit status still
// tells the failure. The inputs are noted as soon as they are known, each
// by its name before it is opened (or as standard input), and standard
// error is compared with them when a message is to be written, with what
// is known by then.
class run_report {
public:
    explicit run_report(file_system& files) : files_(files) {}

    void note_input(std::string name) { input_names_.push_back(std::move(name)); }
    void note_standard_input() { standard_input_ = true; }

    void write(std::string_view text) const
    {
        if (!standard_error_is_an_input())
            write_message(text);
    }

    void tell(const run_failure& failure) const
    {
        if (standard_error_is_an_input())
            return;
        write_message(failure.opening());
        if (const auto line = failure.line()) {
            write_message(*line);
            write_message("\n");
        }
    }

private:
    // A terminal is never an input's file: it shows what is written to it.
    // Where an identity cannot be taken, the message is written.
    bool standard_error_is_an_input() const
    {
        if ((input_names_.empty() && !standard_input_) || is_terminal(standard_error))
            return false;
        file_identity error;
        if (files_.identify(static_cast<int>(standard_error), error))
            return false;
        file_identity input;
        if (standard_input_ && !is_terminal(standard_stream::input) &&
            !files_.identify(static_cast<int>(standard_stream::input), input) && input == error)
            return true;
        for (const std::string& name : input_names_) {
            if (!files_.identify(name, input) && input == error)
                return true;
        }
        return false;
    }

    file_system& files_;
    std::vector<std::string> input_names_;
    bool standard_input_ = false;
};

// The help or the version on standard output. Lost text is a failure, as
// any other lost output: `xyzlabel --help > /dev/full` says so, and so does
// a standard output that was closed.
int show(std::string_view text)
{
    if (!was_closed_at_start(standard_output)) {
        if (write_text(standard_output, text))
            return 0;
        // A reader that went away before the text was taken ends the
        // program as it ends the listing: quietly.
        if (reader_went_away())
            end_for_lost_reader();
    }
    write_message(messages::cannot_write(standard_output_name));
    return 1;
}

// After a failure what was written before it stays in the output file: the
// buffer is flushed and the file closed as on success. Should that fail
// too, the user is told that those lines were not saved either.
int keep_what_was_written(output_writer& out, const run_report& report)
{
    try {
        out.close();
    } catch (const run_failure& failure) {
        report.tell(failure);
    }
    return 1;
}

// An answer may end in CR LF, read as LF, so the reader must see two bytes
// past the longest answer to tell a full answer from a long one.
constexpr std::size_t answer_line_length(std::size_t max_length) { return max_length + 2; }

// The identity of an open file. One that cannot be taken (a disk or network
// error) could be that of any file, an input included: the run stops before
// anything is created or emptied.
file_identity identity_of(file_system& files, int fd, const std::string& name)
{
    file_identity identity;
    if (files.identify(fd, identity))
        throw run_failure(messages::cannot_identify(name));
    return identity;
}

// The files the output must not be: the two inputs, and the file or pipe
// the answers come from. Writing into the answers would overwrite them, or
// feed the listing back as input and lose it (or wait forever once the pipe
// is full). A terminal is left out: what is written to it is shown, not
// read back, and /dev/stdout there is a documented way to see the listing.
struct protected_files {
    // Nothing for an input read from a terminal.
    std::optional<file_identity> xyz;
    std::optional<file_identity> pdb;
    std::optional<file_identity> answers;
};

bool is_protected(const file_identity& output, const protected_files& inputs)
{
    return output == inputs.xyz || output == inputs.pdb || output == inputs.answers;
}

// Refuses an output that is one of the protected files, however its name is
// spelled: opening it for writing would empty it before it is read.
void refuse_input_as_output(const std::string& output_name, const file_identity& output,
                            const protected_files& inputs)
{
    if (is_protected(output, inputs))
        throw run_failure(messages::output_is_an_input(output_name));
}

// The names in turn, each from the command line when it was given there
// and asked for otherwise. Standard input is opened for a question only, so
// a run given every name never reads it.
class name_source {
public:
    explicit name_source(standard_stream prompts) : prompts_(prompts) {}

    std::string next(const std::optional<std::string>& given, std::string_view prompt, std::size_t max_length)
    {
        if (given) {
            check_name_length(*given, max_length);
            return *given;
        }
        const answer_position position = answers_ ? answer_position::later : answer_position::first;
        if (!answers_) {
            input_ = open_standard_input();
            // Each answer is limited, so the answer reader never grows.
            answers_.emplace(*input_, 4096, answer_line_length(max_output_name_length));
        }
        return prompt_line(*answers_, prompt, max_length, position, prompts_);
    }

    // True once an answer was read from standard input.
    bool asked() const { return answers_.has_value(); }

private:
    standard_stream prompts_;
    std::unique_ptr<byte_source> input_;
    std::optional<line_reader> answers_;
};

// The names the command line gives, each to its place: the base name is the
// first name without an option when an input is not named by its option,
// and the output name is given by -o or is the name after it.
struct given_names {
    std::optional<std::string> base;
    std::optional<std::string> output;
};

given_names place_names(const command_line& line)
{
    given_names given;
    std::span<const std::string> names(line.names);
    if ((!line.xyz_name || !line.pdb_name) && !names.empty()) {
        given.base = names.front();
        names = names.subspan(1);
    }
    given.output = line.output_name;
    if (!given.output && !names.empty())
        given.output = names.front();
    return given;
}


// An input file, opened by its name or standing for standard input.
struct input_file {
    std::string name;  // as messages show it
    unique_fd owned;
    int fd = -1;
    // Nothing for a terminal, which no output could overwrite.
    std::optional<file_identity> identity;
};

// The file of labels of a base name: BASE.pdb, or where nothing has that
// name the first of the others that opens.
constexpr std::string_view labels_extension = ".pdb";
constexpr std::string_view labels_extensions_instead[] = {".cif", ".gro", ".psf", ".mol2"};

// The base name without an input's extension, when it ends in one (in any
// letter case, as Windows names are): the extension is added all the same,
// so that "mol.xyz" opens "mol.xyz.xyz".
std::optional<std::string_view> stem_before_extension(std::string_view base_name)
{
    constexpr std::string_view extensions[] = {".xyz", ".pdb", ".cif", ".gro", ".psf", ".mol2"};
    for (const std::string_view extension : extensions) {
        if (base_name.size() <= extension.size())
            continue;
        const std::string_view end = base_name.substr(base_name.size() - extension.size());
        const bool same = std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? a + ('a' - 'A') : a) == b;
        });
        if (same)
            return base_name.substr(0, base_name.size() - extension.size());
    }
    return std::nullopt;
}

// The input named by its option (`option`), or else the base name with
// its extension; or with the first of `instead` that opens, when nothing
// has the name with its extension (BASE.cif, BASE.gro, ... for a missing
// BASE.pdb). Where none opens, the message is the extension's.
input_file open_input(file_system& files, const std::optional<std::string>& option, const std::string& base_name,
                      std::string_view extension, std::span<const std::string_view> instead = {})
{
    input_file input;
    if (option && *option == standard_stream_name) {
        input.name = standard_input_name;
        // Closed when the program started: there is nothing to read, which
        // is not an empty file.
        if (was_closed_at_start(standard_stream::input))
            throw run_failure(messages::cannot_read(standard_input_name));
        input.fd = static_cast<int>(standard_stream::input);
        if (!is_terminal(standard_stream::input))
            input.identity = identity_of(files, input.fd, input.name);
        return input;
    }
    if (option)
        check_name_length(*option, max_file_name_length);
    input.name = option ? *option : base_name + std::string(extension);
    const auto stem = option ? std::nullopt : stem_before_extension(base_name);
    if (const std::error_code error = files.open_for_reading(input.name, input.owned)) {
        const auto opens = [&](std::string_view other) {
            std::string name = base_name + std::string(other);
            if (files.open_for_reading(name, input.owned))
                return false;
            input.name = std::move(name);
            return true;
        };
        if (option || !names_nothing(error) || std::ranges::none_of(instead, opens)) {
            if (stem)
                throw run_failure(messages::cannot_open_base_with_extension(input.name, *stem));
            throw run_failure(messages::cannot_open_for_reading(input.name));
        }
    }
    input.fd = input.owned.get();
    input.identity = identity_of(files, input.fd, input.name);
    return input;
}

// The listing on standard output. A failed write is told as any other; a
// reader that went away (`xyzlabel ... | head`) ends the program at once,
// quietly, as it ends other command-line tools. Standard output is not
// closed: it is the process's own.
class standard_output_sink final : public byte_sink {
public:
    void write_all(const char* data, std::size_t size) override
    {
        const int fd = static_cast<int>(standard_output);
        while (size > 0) {
            const std::ptrdiff_t count = write_bytes(fd, data, size);
            if (count <= 0) {
                if (count < 0 && reader_went_away())
                    end_for_lost_reader();
                throw run_failure(messages::cannot_write(standard_output_name));
            }
            data += count;
            size -= static_cast<std::size_t>(count);
        }
    }

};

// Labels the atoms of `xyz_file` from `pdb_file` into `sink`: the merge, and
// what a failure during it keeps. `remover` (nothing for standard output)
// keeps the output file once every buffer is allocated: a run that fails
// before that point (out of memory too) has written nothing, and leaves no
// file it made.
// The two inputs as the run reads them, inflated where they are gzip, and
// what the file of labels is.
class input_readers {
public:
    input_readers(const input_file& xyz_file, const input_file& pdb_file)
        : xyz_file_source_(xyz_file.fd, xyz_file.name), pdb_file_source_(pdb_file.fd, pdb_file.name),
          xyz_source_(xyz_file_source_, xyz_file.name), pdb_source_(pdb_file_source_, pdb_file.name),
          xyz(xyz_source_), pdb(pdb_source_), source(find_label_source(pdb))
    {
    }

private:
    fd_source xyz_file_source_;
    fd_source pdb_file_source_;
    gzip_source xyz_source_;
    gzip_source pdb_source_;

public:
    line_reader xyz;
    line_reader pdb;
    const label_source source;
};

// A format that cannot write the file of labels is refused before the
// output is named or opened, so that a file of that name keeps what it
// holds.
void refuse_format_of_other_source(output_format format, label_source source, const input_file& pdb_file)
{
    if (format == output_format::pdb)
        refuse_pdb_form_source(source, pdb_file.name);
    if (format == output_format::cif)
        refuse_cif_form_source(source, pdb_file.name);
}

int label(const input_file& xyz_file, const input_file& pdb_file, input_readers& inputs, byte_sink& sink,
          const command_line& line, created_file_remover* remover, const run_report& report)
{
    line_reader& xyz = inputs.xyz;
    line_reader& pdb = inputs.pdb;
    output_writer out(sink);
    if (remover != nullptr)
        remover->keep();
    try {
        const merge_settings settings{xyz_file.name, pdb_file.name, !line.no_element_check,
                                      line.segment_as_chain, inputs.source};
        if (line.format == output_format::pdb)
            write_pdb_form(xyz, pdb, out, settings);
        else if (line.format == output_format::cif)
            write_cif_form(xyz, pdb, out, settings);
        else if (line.format == output_format::extxyz)
            write_extxyz(xyz, pdb, out, settings);
        else
            write_listing(xyz, pdb, out, settings, line.label);
    } catch (const run_failure& failure) {
        // Told here, while the PDB reader still holds the line it may show.
        report.tell(failure);
        return keep_what_was_written(out, report);
    } catch (const std::bad_alloc&) {
        report.write(messages::out_of_memory());
        return keep_what_was_written(out, report);
    }
    out.close();
    return 0;
}

int run(const command_line& line, file_system& files, run_report& report)
{
    const given_names given = place_names(line);
    // With the listing on standard output, the prompts go to standard error.
    const bool to_standard_output = given.output && *given.output == standard_stream_name;
    name_source names(to_standard_output ? standard_error : standard_output);
    for (const std::optional<std::string>& input : {line.xyz_name, line.pdb_name}) {
        if (input && *input == standard_stream_name)
            report.note_standard_input();
        else if (input)
            report.note_input(*input);
    }
    // The answers are an input too.
    const bool base_asked = (!line.xyz_name || !line.pdb_name) && !given.base;
    if (base_asked || !given.output)
        report.note_standard_input();
    std::string base_name;
    if (!line.xyz_name || !line.pdb_name) {
        base_name = names.next(given.base, "Filename (no extension): ", max_base_name_length);
        // An empty answer (Enter alone) names nothing; it would open the
        // files ".xyz" and ".pdb".
        if (base_name.empty())
            throw run_failure(messages::no_file_name_given());
        if (!line.xyz_name)
            report.note_input(base_name + ".xyz");
        if (!line.pdb_name) {
            report.note_input(base_name + std::string(labels_extension));
            for (const std::string_view extension : labels_extensions_instead)
                report.note_input(base_name + std::string(extension));
        }
    }
    protected_files inputs;
    input_file xyz = open_input(files, line.xyz_name, base_name, ".xyz");
    inputs.xyz = xyz.identity;
    input_file pdb = open_input(files, line.pdb_name, base_name, labels_extension, labels_extensions_instead);
    inputs.pdb = pdb.identity;
    input_readers readers(xyz, pdb);
    refuse_format_of_other_source(line.format, readers.source, pdb);

    const std::string output_name = names.next(given.output, "Output filename: ", max_output_name_length);
    // Standard input is protected only when the answers came from it: a run
    // given every name never reads it.
    constexpr standard_stream standard_input = standard_stream::input;
    if (names.asked() && !is_terminal(standard_input))
        inputs.answers = identity_of(files, static_cast<int>(standard_input), std::string(standard_input_name));
    if (to_standard_output) {
        // Closed when the program started: the listing would be lost.
        if (was_closed_at_start(standard_output))
            throw run_failure(messages::cannot_write(standard_output_name));
        // Already open, so checked as it is; a terminal only shows the listing.
        if (!is_terminal(standard_output) &&
            is_protected(identity_of(files, static_cast<int>(standard_output), std::string(standard_output_name)),
                         inputs))
            throw run_failure(messages::standard_output_is_an_input());
        standard_output_sink sink;
        return label(xyz, pdb, readers, sink, line, nullptr, report);
    }
    file_identity output_identity;
    if (!files.identify(output_name, output_identity))
        refuse_input_as_output(output_name, output_identity, inputs);
    bool created = false;
    unique_fd output_fd;
    if (line.no_clobber) {
        // Created new or not at all: a file that appeared since it was
        // looked at above is refused too.
        if (const std::error_code error = files.open_new_for_writing(output_name, output_fd)) {
            if (error == std::errc::file_exists)
                throw run_failure(messages::output_exists(output_name));
            throw run_failure(messages::cannot_open_for_writing(output_name));
        }
        created = true;
    } else {
        output_fd = open_or_fail(files, output_name, open_mode::write, &created);
    }
    created_file_remover remover(files, output_fd, output_name, created);
    // Checked again on the open file, which is what is written: the name may
    // have changed hands since, or had no identity to be taken by name.
    refuse_input_as_output(output_name, identity_of(files, output_fd.get(), output_name), inputs);
    if (files.empty_if_regular(output_fd.get()))
        throw run_failure(messages::cannot_open_for_writing(output_name));

    std::string sink_name = output_name;
    fd_sink output_sink(output_fd.release(), std::move(sink_name));
    std::optional<gzip_sink> compressed;
    if (names_compressed_output(output_name))
        compressed.emplace(output_sink);
    return label(xyz, pdb, readers, compressed ? *compressed : static_cast<byte_sink&>(output_sink), line,
                 &remover, report);
}

}  // namespace

std::string prompt_line(line_reader& answers, std::string_view prompt, std::size_t max_length,
                        answer_position position, standard_stream prompts)
{
    write_text(prompts, prompt);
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
    if (answers.eof() && is_terminal(prompts))
        write_text(prompts, "\n");
    if (!line)
        throw run_failure(messages::no_file_name_given());
    std::string_view answer = *line;
    if (!answer.empty() && answer.back() == '\n')
        answer.remove_suffix(1);
    check_name_length(answer, max_length);
    return std::string(answer);
}

void check_name_length(std::string_view name, std::size_t max_length)
{
    if (name.size() > max_length)
        throw run_failure(messages::file_name_too_long(max_length));
}

unique_fd open_or_fail(file_system& files, const std::string& name, open_mode mode, bool* created)
{
    bool made = false;
    unique_fd fd;
    const std::error_code error =
        mode == open_mode::read ? files.open_for_reading(name, fd) : files.open_for_writing(name, fd, made);
    if (created != nullptr)
        *created = made;
    if (error)
        throw run_failure(mode == open_mode::read ? messages::cannot_open_for_reading(name)
                                                  : messages::cannot_open_for_writing(name));
    return fd;
}

int run_xyzlabel(int argc, char** argv)
{
    if (!keep_memory_reserve()) {
        write_message(messages::out_of_memory());
        return 1;
    }
    try {
        return run_xyzlabel(command_line_arguments(argc, argv));
    } catch (const std::bad_alloc&) {
        write_message(messages::out_of_memory());
    }
    return 1;
}

int run_xyzlabel(const std::vector<std::string>& arguments)
{
    file_system system_files;
    return run_xyzlabel(arguments, system_files);
}

int run_xyzlabel(const std::vector<std::string>& arguments, file_system& files)
{
    run_report report(files);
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
        return run(line, files, report);
    } catch (const run_failure& failure) {
        report.tell(failure);
    } catch (const std::bad_alloc&) {
        report.write(messages::out_of_memory());
    }
    return 1;
}

}  // namespace xyzlabel
