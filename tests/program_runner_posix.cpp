/*
 * Test helpers for POSIX that run the built program in a child process with files as its three
 * streams, make temporary folders, and read what a program writes into a named pipe. A run writes
 * the answers to a scratch folder, starts the child, waits for it, and only then reads its output
 * files. The last few functions give fixed answers: not Windows, text as written, the plain file
 * name, and no lock held (a null pointer).
 */
#include "program_runner.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace xyzlabel::testing {

namespace fs = std::filesystem;

fs::path path_of(std::string_view name) { return fs::path(std::string(name)); }

std::string name_of(const fs::path& path) { return path.string(); }

// mkdtemp fills in the XXXXXX in place, so the pattern becomes the name of the folder it made;
// unlike temp_folder, nothing removes this folder, so the caller must.
fs::path make_temp_folder()
{
    std::string pattern = (fs::temp_directory_path() / "xyzlabel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

run_result run_program(const std::string& program, const fs::path& folder, std::string_view answers)
{
    const temp_folder streams;
    write_file(streams / "in", answers);
    const std::string in = (streams / "in").string();
    const std::string out = (streams / "out").string();
    const std::string err = (streams / "err").string();

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    // Any failure in the child (an open, a dup2, the chdir or the exec itself) exits with 127, so
    // a status of 127 can also mean the program never started.
    if (child == 0) {
        const int in_fd = ::open(in.c_str(), O_RDONLY);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
            ::dup2(err_fd, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The child is waited for before its files are read, so they hold everything it wrote; EINTR
    // only retries the wait.
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    run_result result;
    result.out = read_file(out);
    result.err = read_file(err);
    // A child ended by a signal has no exit status and gives -1.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return result;
}

std::string read_pipe_while(const fs::path& folder, std::size_t limit,
                            const std::function<void(const std::string& name)>& run)
{
    const fs::path pipe = folder / "out";
    // A second call on the same folder fails here, since "out" already exists.
    if (::mkfifo(pipe.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
    std::string received;
    std::thread reader([&pipe, &received, limit] {
        // Opening a FIFO for reading blocks until a writer opens it, which is why the reading runs
        // on its own thread while run() goes on.
        const int fd = ::open(pipe.c_str(), O_RDONLY);
        if (fd < 0)
            return;
        char bytes[4096];
        while (received.size() < limit) {
            // Each read is capped at what is left of limit, so received never grows past limit; a
            // limit of 0 reads nothing.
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
    if (unblock >= 0)
        ::close(unblock);
    reader.join();
    return received;
}

bool running_on_windows() { return false; }

std::string as_written(std::string_view text) { return std::string(text); }

std::string short_name_of(const fs::path& path) { return path.filename().string(); }

std::shared_ptr<void> hold_without_sharing(const fs::path&) { return nullptr; }

std::shared_ptr<void> lock_every_byte(const fs::path&) { return nullptr; }

}  // namespace xyzlabel::testing
