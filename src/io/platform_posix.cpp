// The platform layer on POSIX systems: file descriptors, stat, and the
// standard streams as they are.

#include "io/file_handle.h"
#include "io/line_reader.h"
#include "io/platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace xyzlabel {

// --- The standard streams ----------------------------------------------------

namespace {

bool closed_at_start[3] = {};

}  // namespace

void prepare_standard_streams()
{
    // A standard stream that was closed when the program started would lend
    // its number to the next file opened: the XYZ file would be read as the
    // answers, or a message written into the output. Each closed one is
    // opened on the null device first, so the answers end at once and what
    // is written there is dropped.
    for (const int fd : {0, 1, 2}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            closed_at_start[fd] = true;
            const int null_device = ::open("/dev/null", O_RDWR);
            if (null_device >= 0 && null_device != fd) {
                ::dup2(null_device, fd);
                ::close(null_device);
            }
        }
    }
    // The streams carry bytes as they are. A write to a pipe whose reader
    // went away, or past the file-size limit (ulimit -f), is a failed write,
    // reported as such, not a silent end by signal.
    std::signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool was_closed_at_start(standard_stream stream)
{
    return closed_at_start[static_cast<int>(stream)];
}

std::span<const std::string_view> help_switch_aliases()
{
    return {};
}

std::string_view documentation_hint()
{
    return "man xyzlabel";
}

bool reader_went_away()
{
    return errno == EPIPE;
}

void end_for_lost_reader()
{
    // SIGPIPE is ignored while the program runs (see above): its default
    // action is restored, and the signal let through, so that the program
    // ends as it would have had it not been ignored.
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
    std::raise(SIGPIPE);
    ::_exit(1);
}

std::vector<std::string> command_line_arguments(int argc, char** argv)
{
    if (argc < 1)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool is_terminal(standard_stream stream)
{
    return ::isatty(static_cast<int>(stream)) == 1;
}

bool write_text(standard_stream stream, std::string_view text)
{
    return write_all_bytes(static_cast<int>(stream), text);
}

std::unique_ptr<byte_source> open_standard_input()
{
    return std::make_unique<fd_source>(static_cast<int>(standard_stream::input), "standard input");
}

// --- The bytes of open files -------------------------------------------------

std::ptrdiff_t read_bytes(int fd, char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t count = ::read(fd, buffer, capacity);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

std::ptrdiff_t write_bytes(int fd, const char* data, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::write(fd, data, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

bool seek_to_start(int fd)
{
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

bool close_file(int fd)
{
    // After an interrupted close the descriptor is gone on Linux; retrying
    // could close a descriptor opened meanwhile, so EINTR is not retried.
    return ::close(fd) == 0 || errno == EINTR;
}

// --- Files by name -----------------------------------------------------------

namespace {

// A name with a NUL byte in it names no file: handing it to the system would
// open the file named by its part before the NUL instead.
bool is_usable_name(const std::string& name)
{
    return name.find('\0') == std::string::npos;
}

// The error the last failed system call left in errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

file_identity identity_of(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino)};
}

}  // namespace

std::error_code open_for_reading(const std::string& name, unique_fd& fd)
{
    if (!is_usable_name(name))
        return std::make_error_code(std::errc::invalid_argument);
    fd = unique_fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.is_open())
        return last_error();
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        const std::error_code error = last_error();
        fd.reset();
        return error;
    }
    if (S_ISDIR(status.st_mode)) {
        fd.reset();
        return std::make_error_code(std::errc::is_a_directory);
    }
    return {};
}

bool names_nothing(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory;
}

std::error_code open_for_writing(const std::string& name, unique_fd& fd, bool& created)
{
    created = false;
    if (!is_usable_name(name))
        return std::make_error_code(std::errc::invalid_argument);
    fd = unique_fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.is_open()) {
        created = true;
        return {};
    }
    if (errno != EEXIST)
        return last_error();
    fd = unique_fd(::open(name.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.is_open())
        return {};
    if (errno != ENOENT)
        return last_error();
    // The name is a link to nothing (or the file went away meanwhile): open
    // it as before, creating the link's target, which is then kept.
    fd = unique_fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    return fd.is_open() ? std::error_code() : last_error();
}

std::error_code open_new_for_writing(const std::string& name, unique_fd& fd)
{
    if (!is_usable_name(name))
        return std::make_error_code(std::errc::invalid_argument);
    // O_EXCL refuses a link too, even one to nothing.
    fd = unique_fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    return fd.is_open() ? std::error_code() : last_error();
}

std::error_code remove_file(const std::string& name)
{
    if (!is_usable_name(name))
        return std::make_error_code(std::errc::invalid_argument);
    return ::unlink(name.c_str()) == 0 ? std::error_code() : last_error();
}

std::error_code empty_if_regular(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return last_error();
    return !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) == 0 ? std::error_code() : last_error();
}

std::error_code identify(int fd, file_identity& identity)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return last_error();
    identity = identity_of(status);
    return {};
}

std::error_code identify(const std::string& name, file_identity& identity)
{
    if (!is_usable_name(name))
        return std::make_error_code(std::errc::invalid_argument);
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0)
        return last_error();
    identity = identity_of(status);
    return {};
}

}  // namespace xyzlabel
