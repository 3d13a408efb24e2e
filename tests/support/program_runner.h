#ifndef XYZLABEL_TESTS_PROGRAM_RUNNER_H
#define XYZLABEL_TESTS_PROGRAM_RUNNER_H

// Runs the built program the way a user does: in a folder of its own, with
// its answers on standard input, capturing what it prints and its status.
// What differs between systems (starting a process, names, line ends) is in
// program_runner_posix.cpp and program_runner_windows.cpp.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace xyzlabel::testing {

// A file name as the program takes it (UTF-8 bytes) as a path, and back.
std::filesystem::path path_of(std::string_view name);
std::string name_of(const std::filesystem::path& path);

// A new empty folder under the system's temporary folder.
std::filesystem::path make_temp_folder();

// A folder under the system's temporary folder, removed with all it holds.
class temp_folder {
public:
    temp_folder() : path_(make_temp_folder()) {}
    ~temp_folder()
    {
        // A read-only file stops its removal on Windows.
        std::error_code ignored;
        for (std::filesystem::recursive_directory_iterator it(path_, ignored), end; it != end;
             it.increment(ignored)) {
            if (it->is_regular_file(ignored) && !it->is_symlink(ignored))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / path_of(name); }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + name_of(path));
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + name_of(path));
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct run_result {
    std::string out;       // standard output: the prompts
    std::string err;       // standard error: the messages
    std::string terminal;  // what reached the terminal, when a stream was on one
    int status = -1;       // exit status, or -1 when the program did not exit
    int signal = 0;        // the signal that ended the program (POSIX), or 0
};

// Where standard input, which carries the answers, comes from.
enum class answers_source {
    // A file of its own outside the run's folder, as `xyzlabel < answers.txt`.
    file,
    // A pipe, as `printf ... | xyzlabel`; the answers must fit in the pipe.
    pipe,
    // The file `answers_file` of the run's folder: a regular file that holds
    // the answers already, so that the run can be checked to leave it as it
    // was, or (POSIX only) a FIFO, which the answers are written into.
    folder_file,
    // The pseudo-terminal (POSIX only): the answers are typed into it
    // before the program starts, and not echoed.
    terminal,
};

// How the program is started, beyond its answers. What Windows cannot do
// (a pseudo-terminal, resource limits) the runner refuses there, and the
// tests that need it skip there.
struct run_options {
    answers_source answers_from = answers_source::file;
    std::string answers_file;
    // Standard output or standard error on a pseudo-terminal, as when a user
    // runs the program in a terminal window. The terminal is in raw mode:
    // the bytes written reach `terminal` unchanged, in the order written.
    bool output_on_terminal = false;
    bool errors_on_terminal = false;
    // Limits set on the program as `ulimit -v` and `ulimit -f` set them, in
    // bytes; 0 sets none. Reaching the file-size limit signals SIGXFSZ, left
    // at its default as a shell leaves it.
    std::uint64_t address_space_limit = 0;
    std::uint64_t file_size_limit = 0;
    // The stack's limit, as `ulimit -s` sets it, in bytes; 0 sets none.
    std::uint64_t stack_limit = 0;
    // Standard streams closed when the program starts (on Windows: no
    // handle given for them), as `xyzlabel <&- >&- 2>&-` starts it.
    bool input_closed = false;
    bool output_closed = false;
    bool errors_closed = false;
    // Standard output to this file (such as /dev/full) instead of being
    // captured.
    std::string output_to;
    // Standard error appended to this file of the run's folder, as
    // `xyzlabel ... 2>> NAME` gives it, instead of being captured (`err`
    // is then empty); the file is created when absent.
    std::string errors_to;
    // Standard output a pipe whose reader takes at most this many bytes,
    // into `out`, then closes its end, as `xyzlabel ... | head -c N` does;
    // 0 captures it all as usual.
    std::size_t output_reader_takes = 0;
    // Standard output a pipe whose reader went away before the program
    // started, as in `xyzlabel --help | true` when true ends first.
    bool output_reader_gone = false;
    // The arguments after the program's name, UTF-8. On Windows they are
    // quoted into the command line as the C runtime splits it.
    std::vector<std::string> arguments;
};

// Runs `program` in `folder` with `answers` as its standard input, without a
// terminal (on Windows, without a console) unless `options` ask for one.
run_result run_program(const std::string& program, const std::filesystem::path& folder,
                       std::string_view answers, const run_options& options = {});

// The signal a write to a pipe without a reader raises (SIGPIPE), or 0
// where there is none (Windows).
int closed_pipe_signal();

// True on Windows, where some cases cannot exist and others only there.
bool running_on_windows();

// Text as the program writes it to a file or a message: each line feed as
// the platform's line end (CR LF on Windows).
std::string as_written(std::string_view text);

// The short (8.3) name of a file where the system gives one, else its name.
std::string short_name_of(const std::filesystem::path& path);

// Makes a pipe that the program can open for writing by name (a FIFO named
// "out" in `folder` on POSIX, a named pipe on Windows), reads up to `limit`
// bytes from it while `run` runs with the name, then closes it: a reader
// that goes away when `limit` is small. Returns the bytes read.
std::string read_pipe_while(const std::filesystem::path& folder, std::size_t limit,
                            const std::function<void(const std::string& name)>& run);

// Makes the two input files of one molecule pipes that the program can
// open for reading by name (FIFOs named "mol.xyz" and "mol.pdb" in `folder`
// on POSIX, named pipes on Windows), each writing its bytes once, runs `run`
// with their base name, and returns when the writers are done: a pipe
// cannot be read twice.
void write_pipes_while(const std::filesystem::path& folder, const std::string& xyz,
                       const std::string& pdb, const std::function<void(const std::string& base)>& run);

// Makes a FIFO at `path`; false where the system has none (Windows).
bool make_fifo(const std::filesystem::path& path);

// Keeps `path` open, sharing it with nobody, for as long as the returned
// object lives; nothing where the platform has no such lock (POSIX).
std::shared_ptr<void> hold_without_sharing(const std::filesystem::path& path);

// Keeps every byte of `path` locked (a byte-range lock, which makes another
// process's reads fail) for as long as the returned object lives; nothing
// where a lock does not stop reads (POSIX, Wine).
std::shared_ptr<void> lock_every_byte(const std::filesystem::path& path);

}  // namespace xyzlabel::testing

#endif
