/*
 * Starts the program on POSIX with fork and execv. The parent prepares each standard stream: a
 * file in a private temporary folder, a pipe already holding the answers, a pseudo-terminal, or a
 * pipe whose reader stops early. The child wires them to descriptors 0, 1 and 2, moves into the
 * run's folder, sets limits, closes what the options close, then execs. The parent reads any
 * early-stopping pipe and the terminal before it waits, because a writer can block on a full pipe
 * or terminal until someone reads; the captured files are read after the child ends. The FIFO
 * helpers put a thread on the other end of a named pipe, and an extra non-blocking open after the
 * run frees a thread the program never met.
 */
#include "support/program_runner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace xyzlabel::testing {

namespace fs = std::filesystem;

// A POSIX path is plain bytes, so UTF-8 names pass through unchanged.
fs::path path_of(std::string_view name) { return fs::path(std::string(name)); }

std::string name_of(const fs::path& path) { return path.string(); }

fs::path make_temp_folder()
{
    // mkdtemp replaces the trailing X's in place and creates the folder, so the edited pattern is
    // the returned path.
    std::string pattern = (fs::temp_directory_path() / "xyzlabel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

namespace {

// A pseudo-terminal: the side the program writes to and the side read here.
class pseudo_terminal {
public:
    pseudo_terminal()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal,
        // and grantpt and unlockpt must both succeed before the slave side can be opened by name.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        termios mode {};
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0)
            throw std::runtime_error("cannot open the pseudo-terminal");
        ::cfmakeraw(&mode);
        // Raw mode turns off echo, line editing and output translation such as LF to CR LF, which
        // is what keeps typed answers unechoed and terminal output byte for byte.
        if (::tcsetattr(slave_, TCSANOW, &mode) != 0)
            throw std::runtime_error("cannot set up the pseudo-terminal");
    }
    ~pseudo_terminal()
    {
        // close_slave leaves -1 behind, so running it again here after run_program already did is
        // harmless.
        close_slave();
        ::close(master_);
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    int slave() const { return slave_; }
    // Input typed at the terminal, there for the program to read.
    void type(std::string_view text)
    {
        // Typed before fork, the text waits in the terminal's input queue until the program reads
        // descriptor 0; a short write counts as failure and is not retried.
        if (::write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot type into the pseudo-terminal");
    }
    void close_slave()
    {
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }
    // Everything written until the last writer closed its side.
    std::string read_all()
    {
        std::string text;
        char bytes[4096];
        for (;;) {
            const ssize_t count = ::read(master_, bytes, sizeof bytes);
            if (count < 0 && errno == EINTR)
                continue;
            // On Linux the master reads EIO once every slave descriptor is closed, so the parent
            // must close its own slave copy first or this loop never ends.
            if (count <= 0)  // EIO: no writer is left
                return text;
            text.append(bytes, static_cast<std::size_t>(count));
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Soft and hard limits get the same value, so the program cannot raise them; 0 changes nothing and
// counts as success.
bool set_limit(int resource, std::uint64_t bytes)
{
    if (bytes == 0)
        return true;
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return ::setrlimit(resource, &limit) == 0;
}

// A pipe that holds `answers`, written before the program starts; its read
// end is returned, and is closed in the program's child when it execs.
int pipe_holding(std::string_view answers)
{
    // O_CLOEXEC keeps both ends out of the exec'd program, except where dup2 copies the read end
    // onto descriptor 0, because dup2's copy does not carry the flag.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // Never blocks: answers that do not fit are refused, not waited on.
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    // Closing the write end right after means the program sees end of file once it has read every
    // answer.
    const bool written = ::write(ends[1], answers.data(), answers.size()) ==
                         static_cast<ssize_t>(answers.size());
    ::close(ends[1]);
    if (!written) {
        ::close(ends[0]);
        // A short or refused write (EAGAIN on the non-blocking end once the pipe's buffer is full)
        // means the test asked for more than a pipe holds, reported as a misuse of the runner.
        throw std::logic_error("the answers do not fit in a pipe");
    }
    return ends[0];
}

// In the program's child: standard input as `options` ask, or -1.
int open_answers(const run_options& options, const std::string& in, const std::string& folder_file,
                 std::string_view answers, int pipe_fd, int terminal_fd)
{
    // Only file opens a new descriptor here; pipe and terminal reuse descriptors made in the
    // parent before fork, which the child inherited.
    switch (options.answers_from) {
    case answers_source::file:
        return ::open(in.c_str(), O_RDONLY);
    case answers_source::pipe:
        return pipe_fd;
    case answers_source::terminal:
        return terminal_fd;
    case answers_source::folder_file:
        break;
    }
    // A FIFO opened for reading and writing opens at once, and keeps the
    // answers written into it; a regular file holds them already.
    struct stat status {};
    const bool fifo = ::stat(folder_file.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
    const int fd = ::open(folder_file.c_str(), fifo ? O_RDWR : O_RDONLY);
    // A failed write gives -1, which makes the child exit 127 without starting the program.
    if (fifo && fd >= 0 && ::write(fd, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
        return -1;
    return fd;
}

}  // namespace

run_result run_program(const std::string& program, const fs::path& folder, std::string_view answers,
                       const run_options& options)
{
    // The captured streams live in a folder of their own, outside `folder`, so the run's folder
    // holds only what the test and the program put there.
    const temp_folder streams;
    // Written for every source, though only answers_source::file opens it.
    write_file(streams / "in", answers);
    const std::string in = (streams / "in").string();
    const std::string out = (streams / "out").string();
    const std::string err = (streams / "err").string();
    const std::string folder_file = (folder / options.answers_file).string();
    const std::string errors_file = (folder / options.errors_to).string();
    const bool answers_on_terminal = options.answers_from == answers_source::terminal;
    std::optional<pseudo_terminal> terminal;
    // One pseudo-terminal serves every stream that asks for it, so output and errors on it arrive
    // interleaved in `terminal` in the order written.
    if (options.output_on_terminal || options.errors_on_terminal || answers_on_terminal)
        terminal.emplace();
    if (answers_on_terminal)
        terminal->type(answers);
    const int pipe_fd = options.answers_from == answers_source::pipe ? pipe_holding(answers) : -1;
    // -1 marks an end that was never made or is already closed.
    int output_pipe[2] = {-1, -1};
    const bool output_pipe_wanted = options.output_reader_takes != 0 || options.output_reader_gone;
    if (output_pipe_wanted && ::pipe2(output_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // With the read end closed before fork no process holds it, so the program's first write to
    // standard output raises SIGPIPE, or fails with EPIPE when that signal is ignored.
    if (options.output_reader_gone) {
        ::close(output_pipe[0]);
        output_pipe[0] = -1;
    }
    // execv needs the terminating null; the pointers stay valid in the child because `program` and
    // `options` are untouched until exec.
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& argument : options.arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in_fd =
            open_answers(options, in, folder_file, answers, pipe_fd, terminal ? terminal->slave() : -1);
        const std::string& out_path = options.output_to.empty() ? out : options.output_to;
        // The terminal wins over a pipe, and a pipe over a file.
        const int out_fd = options.output_on_terminal ? terminal->slave()
                           : output_pipe_wanted       ? output_pipe[1]
                                                      : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = options.errors_on_terminal ? terminal->slave()
                           : options.errors_to.empty()
                               ? ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                               : ::open(errors_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        // The streams are opened before chdir, so paths built from a relative `folder` still
        // resolve from the test's working directory; 127 here and after execv, and 126 for limits,
        // end the child without running the program.
        if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
            ::dup2(err_fd, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        // The slave now sits on 0, 1 or 2 where asked; its original descriptor would otherwise
        // stay open in the program as an extra one.
        if (terminal)
            ::close(terminal->slave());
        // Limits are set only in the child, so the test process keeps its own, and after the
        // streams are open, so opening them is not subject to them.
        if (!set_limit(RLIMIT_AS, options.address_space_limit) ||
            !set_limit(RLIMIT_FSIZE, options.file_size_limit) ||
            !set_limit(RLIMIT_STACK, options.stack_limit))
            ::_exit(126);
        // Closing comes after dup2, so the program starts with that descriptor number free, as the
        // shell's `<&-` leaves it.
        for (const auto& [closed, fd] : {std::pair{options.input_closed, 0}, std::pair{options.output_closed, 1},
                                         std::pair{options.errors_closed, 2}}) {
            if (closed)
                ::close(fd);
        }
        // An ignored SIGXFSZ stays ignored across execv, so the default is restored to let the
        // file-size limit end the program.
        std::signal(SIGXFSZ, SIG_DFL);
        ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    if (pipe_fd >= 0)
        ::close(pipe_fd);
    if (options.output_reader_gone)
        ::close(output_pipe[1]);
    run_result result;
    if (options.output_reader_takes != 0) {
        ::close(output_pipe[1]);
        char bytes[4096];
        // Each read asks only for what is still wanted, so at most output_reader_takes bytes are
        // taken; a program that writes more then meets a pipe with no reader.
        while (result.out.size() < options.output_reader_takes) {
            const std::size_t wanted = std::min(sizeof bytes, options.output_reader_takes - result.out.size());
            const ssize_t count = ::read(output_pipe[0], bytes, wanted);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            result.out.append(bytes, static_cast<std::size_t>(count));
        }
        // The reader goes away, with the rest of the output unread.
        ::close(output_pipe[0]);
    }
    // Reading before waitpid keeps a program blocked on a full terminal buffer from never exiting,
    // and the slave copy must close first for read_all to end.
    if (terminal) {
        terminal->close_slave();
        result.terminal = terminal->read_all();
    }
    int wait_status = 0;
    // Retried on EINTR so that a signal delivered to the test does not lose the child's status.
    while (::waitpid(child, &wait_status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    // Read only after the child has exited, so the files hold everything it wrote.
    if (!options.output_on_terminal && options.output_to.empty() && !output_pipe_wanted)
        result.out = read_file(out);
    if (!options.errors_on_terminal && options.errors_to.empty())
        result.err = read_file(err);
    // A program ended by a signal gets status -1 and that signal's number; one that exited gets
    // its status and signal 0.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    return result;
}

std::string read_pipe_while(const fs::path& folder, std::size_t limit,
                            const std::function<void(const std::string& name)>& run)
{
    const fs::path pipe = folder / "out";
    if (::mkfifo(pipe.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    std::string received;
    // Opening a FIFO for reading blocks until a writer opens it, so the open runs on a thread
    // while `run` starts the program; `received` is touched here only until join.
    std::thread reader([&pipe, &received, limit] {
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        if (fd < 0)
            return;
        char bytes[4096];
        while (received.size() < limit) {
            // The read size is capped by what `limit` still allows, so no more than `limit` bytes
            // are taken before the read end closes.
            const ssize_t count = ::read(fd, bytes, std::min(sizeof bytes, limit - received.size()));
            if (count <= 0)
                break;
            received.append(bytes, static_cast<std::size_t>(count));
        }
        ::close(fd);
    });
    run("out");
    // Should the program never have opened the pipe, this lets the reader go.
    const int unblock = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    // When no reader has the FIFO open, the non-blocking write open fails with ENXIO and there is
    // nothing to close.
    if (unblock >= 0)
        ::close(unblock);
    reader.join();
    return received;
}

void write_pipes_while(const fs::path& folder, const std::string& xyz, const std::string& pdb,
                       const std::function<void(const std::string& base)>& run)
{
    // The threads copy each path and point to the byte strings, which outlive them because every
    // thread is joined before return.
    const std::pair<fs::path, const std::string*> pipes[] = {{folder / "mol.xyz", &xyz},
                                                             {folder / "mol.pdb", &pdb}};
    std::vector<std::thread> writers;
    for (const auto& [path, bytes] : pipes) {
        make_fifo(path);
        writers.emplace_back([path = path, bytes = bytes] {
            // A reader that goes away makes the write fail, not the tests end.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            // Opening for writing blocks until the program opens the FIFO for reading.
            const int fd = ::open(path.c_str(), O_WRONLY);
            if (fd < 0)
                return;
            // write may take only part of the bytes, so the loop resumes where it stopped, and a
            // failure such as EPIPE ends it.
            for (std::string_view rest = *bytes; !rest.empty();) {
                const ssize_t count = ::write(fd, rest.data(), rest.size());
                if (count <= 0)
                    break;
                rest.remove_prefix(static_cast<std::size_t>(count));
            }
            ::close(fd);
        });
    }
    run("mol");
    // Should the program never have opened a pipe, this lets its writer go.
    for (const auto& pipe : pipes) {
        // A non-blocking read open never waits, and it gives a writer still in its open a reader
        // that then closes at once.
        const int unblock = ::open(pipe.first.c_str(), O_RDONLY | O_NONBLOCK);
        if (unblock >= 0)
            ::close(unblock);
    }
    for (std::thread& writer : writers)
        writer.join();
}

// A failure throws, so it returns true whenever it returns.
bool make_fifo(const fs::path& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    return true;
}

// A write to a pipe without a reader raises SIGPIPE here.
int closed_pipe_signal() { return SIGPIPE; }

bool running_on_windows() { return false; }

// POSIX writes a line feed as it is.
std::string as_written(std::string_view text) { return std::string(text); }

// POSIX has no short names, so the last component is returned.
std::string short_name_of(const fs::path& path) { return path.filename().string(); }

std::shared_ptr<void> hold_without_sharing(const fs::path&) { return nullptr; }

std::shared_ptr<void> lock_every_byte(const fs::path&) { return nullptr; }

}  // namespace xyzlabel::testing
