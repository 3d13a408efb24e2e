#ifndef XYZLABEL_PLATFORM_H
#define XYZLABEL_PLATFORM_H

// Everything that differs between operating systems, behind one interface:
// the standard streams and the bytes of open files here, opening files by
// name and their identity in file_handle.h. One source file per system
// implements both (platform_posix.cpp, platform_windows.cpp); the rest of
// the program never tests a platform macro.
//
// Text inside the program is UTF-8. Where the system wants something else
// (file names and the console on Windows are UTF-16), the conversion happens
// here, at the edge.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xyzlabel {

class byte_source;

enum class standard_stream { input = 0, output = 1, error = 2 };

// Makes the standard streams carry bytes unchanged (binary mode on Windows),
// and a write that fails for a reason the system signals (a pipe whose
// reader went away, the file-size limit) fail as a write does, with a
// message. A stream closed when the program was started is opened on the
// null device, so that its number is not lent to a file the program opens
// (the XYZ file read as the answers, a message written into the output);
// what the run does not use from it (answers, prompts, messages) ends at
// once or is dropped. Called once, first thing in main.
void prepare_standard_streams();

// True when the stream was closed when the program was started (and
// prepare_standard_streams gave it the null device): an input or an output
// that the run would take from it or send to it is not there.
bool was_closed_at_start(standard_stream stream);

// The command-line arguments after the program's name, as UTF-8. On POSIX
// they are `argv` as it is. On Windows `argv` is ignored: it is in the ANSI
// code page, which cannot hold every name, so the arguments are taken from
// the wide-character command line and converted as typed answers are.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Arguments that ask for the help as the system's own convention has it
// ("/?" on Windows), besides -h and --help; none on POSIX.
std::span<const std::string_view> help_switch_aliases();

// Where the program's documentation is found, as the help names it last:
// "man xyzlabel" on POSIX; on Windows, which has no manual pages, the
// README.txt that the zip package holds beside the program.
std::string_view documentation_hint();

// True when the write that just failed (write_bytes returned -1) failed
// because the reader of the pipe went away.
bool reader_went_away();

// Ends the program at once, without a message, as a command-line tool ends
// when the reader of its output goes away: by the SIGPIPE signal on POSIX
// (what a shell reports as status 141), with status 1 on Windows.
[[noreturn]] void end_for_lost_reader();

// True when the stream is a terminal (on Windows, a console).
bool is_terminal(standard_stream stream);

// Writes all of `text` to standard output or standard error at once,
// unbuffered. Where the platform's line end is CR LF, each line feed goes
// out as CR LF; to a Windows console the text goes through the console's
// wide-character interface, so UTF-8 names show as typed. False when the
// write failed.
bool write_text(standard_stream stream, std::string_view text);

// The answers: standard input read as UTF-8 bytes. On Windows a console is
// read through its wide-character interface and its text converted to
// UTF-8; a file or a pipe is read as it is. A failed read is reported as
// "Error: cannot read 'standard input'".
std::unique_ptr<byte_source> open_standard_input();

// The bytes of an open file. Both retry when interrupted; they return the
// count of bytes moved (0 at the end of the data when reading), or -1 on
// failure.
std::ptrdiff_t read_bytes(int fd, char* buffer, std::size_t capacity);
std::ptrdiff_t write_bytes(int fd, const char* data, std::size_t size);

// Writes all of `bytes`, however many calls that takes; false when a write
// failed or wrote nothing.
inline bool write_all_bytes(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::ptrdiff_t count = write_bytes(fd, bytes.data(), bytes.size());
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Moves an open file back to its first byte; false when it cannot be read
// again from there, as a pipe or a terminal cannot.
bool seek_to_start(int fd);

// Closes an open file; false when the system reports a failure.
bool close_file(int fd);

}  // namespace xyzlabel

#endif
