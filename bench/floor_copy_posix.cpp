// The floor's file calls on POSIX: read and write, as the program makes them.

#include "floor_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace floor_copy {

namespace {

// Carries out the floor's file calls on POSIX descriptors, held in the integer file type. Every
// failing call goes through fail, which prints the system's message for errno and exits with
// status 1, so none of them returns an error to main.
[[noreturn]] void fail(const char* what)
{
    std::perror(what);
    std::exit(1);
}

}  // namespace

file open_input(const char* name)
{
    const int fd = ::open(name, O_RDONLY);
    if (fd < 0)
        fail(name);
    return fd;
}

file create_output(const char* name)
{
    // O_TRUNC empties an existing output; a new one gets mode 0644, less the umask.
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        fail(name);
    return fd;
}

std::uint64_t file_size(file input)
{
    struct stat status;
    if (::fstat(static_cast<int>(input), &status) != 0)
        fail("fstat");
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t read_block(file input, char* buffer, std::size_t capacity)
{
    for (;;) {
        // A call interrupted by a signal (EINTR) is tried again; 0 from read marks the end of the
        // file.
        const ssize_t count = ::read(static_cast<int>(input), buffer, capacity);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            fail("read");
    }
}

void write_block(file output, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(static_cast<int>(output), data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            fail("write");
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

void close_file(file f)
{
    if (::close(static_cast<int>(f)) != 0)
        fail("close");
}

}  // namespace floor_copy
