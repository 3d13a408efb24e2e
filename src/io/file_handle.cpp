/*
 * Owns one descriptor: release hands it over without closing it, and reset closes it through
 * close_file.
 */
#include "io/file_handle.h"

#include "io/platform.h"

namespace xyzlabel {

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept
{
    // Skipped on self-move, which would otherwise close the descriptor it keeps.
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
    return close_file(release());
}

}  // namespace xyzlabel
