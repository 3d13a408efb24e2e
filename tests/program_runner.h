#ifndef XYZLABEL_TESTS_PROGRAM_RUNNER_H
#define XYZLABEL_TESTS_PROGRAM_RUNNER_H

// Runs the built program the way a user does: in a folder of its own, with
// its answers on standard input, capturing what it prints and its status.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace xyzlabel::testing {

// A folder under the system's temporary folder, removed with all it holds.
class temp_folder {
public:
    temp_folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "xyzlabel-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~temp_folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct run_result {
    std::string out;       // standard output: the prompts
    std::string err;       // standard error: the messages
    std::string terminal;  // what reached the terminal, when a stream was on one
    int status = -1;       // exit status, or -1 when the program did not exit
};

struct run_options {
    // Standard output or standard error on a pseudo-terminal, as when a user
    // runs the program in a terminal window. Standard input stays the
    // answers, so nothing is echoed. The terminal is in raw mode: the bytes
    // written reach `terminal` unchanged, in the order written.
    bool output_on_terminal = false;
    bool errors_on_terminal = false;
    // Runs in the child just before the program starts: to set a resource
    // limit, say.
    std::function<void()> in_child;
};

// A pseudo-terminal: the side the program writes to and the side read here.
class pseudo_terminal {
public:
    pseudo_terminal()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        termios mode {};
        if (slave_ < 0 || ::tcgetattr(slave_, &mode) != 0)
            throw std::runtime_error("cannot open the pseudo-terminal");
        ::cfmakeraw(&mode);
        if (::tcsetattr(slave_, TCSANOW, &mode) != 0)
            throw std::runtime_error("cannot set up the pseudo-terminal");
    }
    ~pseudo_terminal()
    {
        close_slave();
        ::close(master_);
    }
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    int slave() const { return slave_; }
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
            if (count <= 0)  // EIO: no writer is left
                return text;
            text.append(bytes, static_cast<std::size_t>(count));
        }
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

// Runs `program` in `folder` with `answers` as its standard input.
inline run_result run_program(const std::string& program, const std::filesystem::path& folder,
                              std::string_view answers, const run_options& options = {})
{
    const temp_folder streams;
    write_file(streams / "in", answers);
    const std::string in = (streams / "in").string();
    const std::string out = (streams / "out").string();
    const std::string err = (streams / "err").string();
    std::optional<pseudo_terminal> terminal;
    if (options.output_on_terminal || options.errors_on_terminal)
        terminal.emplace();

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in_fd = ::open(in.c_str(), O_RDONLY);
        const int out_fd = options.output_on_terminal
                               ? terminal->slave()
                               : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = options.errors_on_terminal
                               ? terminal->slave()
                               : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
            ::dup2(err_fd, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        if (terminal)
            ::close(terminal->slave());
        if (options.in_child)
            options.in_child();
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    run_result result;
    if (terminal) {
        terminal->close_slave();
        result.terminal = terminal->read_all();
    }
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    if (!options.output_on_terminal)
        result.out = read_file(out);
    if (!options.errors_on_terminal)
        result.err = read_file(err);
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

}  // namespace xyzlabel::testing

#endif
