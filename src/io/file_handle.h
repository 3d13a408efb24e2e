#ifndef XYZLABEL_FILE_HANDLE_H
#define XYZLABEL_FILE_HANDLE_H

#include <string>
#include <system_error>

namespace xyzlabel {

// Files by name, part of the platform layer (see platform.h). Names are
// UTF-8; a name that is not valid UTF-8 where the system needs another
// encoding (Windows), or that holds a NUL byte, opens nothing.

// Owns one open file descriptor and closes it when it goes out of scope.
// All files are opened in binary: line ends and the end-of-data byte are
// handled by the line reader and the output writer alone, so the program
// reads and writes the same bytes on every platform.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept;
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    int release();
    // Closes the descriptor; returns false when close reports an error.
    bool reset();

private:
    int fd_ = -1;
};

// Identity of a file on its device, the same however the file is named.
struct file_identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    friend bool operator==(const file_identity&, const file_identity&) = default;
};

// Each call below returns the system's error code, empty on success: what a
// message says is decided by the caller, from what failed.

// Opens a regular file (or anything else that is not a folder) for reading
// into `fd`; a folder is a failure (std::errc::is_a_directory).
std::error_code open_for_reading(const std::string& name, unique_fd& fd);

// Opens a file for writing into `fd`, creating it when absent, without
// emptying it yet. The file is created exclusively first, so `created`
// tells whether this call made it (and only such a file is ever removed
// again).
std::error_code open_for_writing(const std::string& name, unique_fd& fd, bool& created);

// Creates a new file for writing into `fd`, and only a new one: when the
// name is taken already (by a file, a link, a device) the error is
// std::errc::file_exists. Checking and creating are one step, so no file
// made in between is ever written over.
std::error_code open_new_for_writing(const std::string& name, unique_fd& fd);

// Removes a file by name.
std::error_code remove_file(const std::string& name);

// Whether `error`, from open_for_reading, says that nothing has the name
// (no such file, or no such folder on its path), as against a file that is
// there and cannot be read: where one name is tried before another.
bool names_nothing(const std::error_code& error);

// Empties a regular file opened for writing; other kinds of file (a device,
// a pipe) are left as they are.
std::error_code empty_if_regular(int fd);

// The identity of an open file, or of a named one (links followed; an error
// when there is no such file). On POSIX the device and inode numbers; on
// Windows the volume serial number and file index of an open handle, so
// that every spelling of a name (letter case, separators, a trailing dot,
// a short 8.3 name, a link) gives the same identity.
std::error_code identify(int fd, file_identity& identity);
std::error_code identify(const std::string& name, file_identity& identity);

// The calls above as one object that a run is given: the system's own by
// default, or a test's, which can make any step fail as a faulty disk would.
class file_system {
public:
    virtual ~file_system() = default;
    virtual std::error_code open_for_reading(const std::string& name, unique_fd& fd)
    {
        return xyzlabel::open_for_reading(name, fd);
    }
    virtual std::error_code open_for_writing(const std::string& name, unique_fd& fd, bool& created)
    {
        return xyzlabel::open_for_writing(name, fd, created);
    }
    virtual std::error_code open_new_for_writing(const std::string& name, unique_fd& fd)
    {
        return xyzlabel::open_new_for_writing(name, fd);
    }
    virtual std::error_code remove_file(const std::string& name) { return xyzlabel::remove_file(name); }
    virtual std::error_code empty_if_regular(int fd) { return xyzlabel::empty_if_regular(fd); }
    virtual std::error_code identify(int fd, file_identity& identity) { return xyzlabel::identify(fd, identity); }
    virtual std::error_code identify(const std::string& name, file_identity& identity)
    {
        return xyzlabel::identify(name, identity);
    }
};

// Removes an output file the run created, when the run refuses it or fails
// to prepare it before a byte was written: nothing is left behind. A file
// that existed before the run is never removed. keep() ends the duty.
class created_file_remover {
public:
    created_file_remover(file_system& files, unique_fd& fd, const std::string& name, bool created)
        : files_(files), fd_(fd), name_(name), created_(created) {}
    ~created_file_remover()
    {
        if (created_) {
            // Closed first: Windows removes no file that is still open.
            fd_.reset();
            files_.remove_file(name_);
        }
    }
    created_file_remover(const created_file_remover&) = delete;
    created_file_remover& operator=(const created_file_remover&) = delete;
    void keep() { created_ = false; }

private:
    file_system& files_;
    unique_fd& fd_;
    const std::string& name_;
    bool created_;
};

}  // namespace xyzlabel

#endif
