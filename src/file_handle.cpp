#include "file_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace xyzlabel {

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept
{
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

int unique_fd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool unique_fd::reset()
{
    if (fd_ < 0)
        return true;
    const int fd = release();
    // After an interrupted close the descriptor is gone on Linux; retrying
    // could close a descriptor opened meanwhile, so EINTR is not retried.
    return ::close(fd) == 0 || errno == EINTR;
}

namespace {

// A name with a NUL byte in it names no file: handing it to the system would
// open the file named by its part before the NUL instead.
bool is_usable_name(const std::string& name)
{
    return name.find('\0') == std::string::npos;
}

}  // namespace

unique_fd open_for_reading(const std::string& name)
{
    if (!is_usable_name(name))
        return unique_fd();
    unique_fd fd(::open(name.c_str(), O_RDONLY | O_BINARY | O_CLOEXEC));
    struct stat status {};
    if (fd.is_open() && (::fstat(fd.get(), &status) != 0 || S_ISDIR(status.st_mode)))
        fd.reset();
    return fd;
}

unique_fd open_for_writing(const std::string& name)
{
    if (!is_usable_name(name))
        return unique_fd();
    return unique_fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_BINARY | O_CLOEXEC, 0666));
}

bool empty_if_regular(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    return !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) == 0;
}

namespace {

file_identity identity_of(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino)};
}

}  // namespace

bool identify(int fd, file_identity& identity)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    identity = identity_of(status);
    return true;
}

bool identify(const std::string& name, file_identity& identity)
{
    struct stat status {};
    if (!is_usable_name(name) || ::stat(name.c_str(), &status) != 0)
        return false;
    identity = identity_of(status);
    return true;
}

}  // namespace xyzlabel
