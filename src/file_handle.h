#ifndef XYZLABEL_FILE_HANDLE_H
#define XYZLABEL_FILE_HANDLE_H

#include <string>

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

// Opens a regular file (or anything else that is not a folder) for reading.
// Returns a closed handle on failure; a folder counts as a failure.
unique_fd open_for_reading(const std::string& name);

// Opens a file for writing, creating it when absent, without emptying it yet.
// The file is created exclusively first, so `created` tells whether this
// call made it (and only such a file is ever removed again).
unique_fd open_for_writing(const std::string& name, bool& created);

// Creates a new file for writing, and only a new one: when the name is
// taken already (by a file, a link, a device), returns a closed handle with
// `exists` true. Checking and creating are one step, so no file made in
// between is ever written over.
unique_fd open_new_for_writing(const std::string& name, bool& exists);

// Removes a file by name; false when that failed.
bool remove_file(const std::string& name);

// Empties a regular file opened for writing; other kinds of file (a device,
// a pipe) are left as they are. Returns false on failure.
bool empty_if_regular(int fd);

// The identity of an open file, or of a named one (links followed);
// false when there is no such file. On POSIX the device and inode numbers;
// on Windows the volume serial number and file index of an open handle, so
// that every spelling of a name (letter case, separators, a trailing dot,
// a short 8.3 name, a link) gives the same identity.
bool identify(int fd, file_identity& identity);
bool identify(const std::string& name, file_identity& identity);

// Removes an output file the run created, when the run refuses it or fails
// to prepare it before a byte was written: nothing is left behind. A file
// that existed before the run is never removed. keep() ends the duty.
class created_file_remover {
public:
    created_file_remover(unique_fd& fd, const std::string& name, bool created)
        : fd_(fd), name_(name), created_(created) {}
    ~created_file_remover()
    {
        if (created_) {
            // Closed first: Windows removes no file that is still open.
            fd_.reset();
            remove_file(name_);
        }
    }
    created_file_remover(const created_file_remover&) = delete;
    created_file_remover& operator=(const created_file_remover&) = delete;
    void keep() { created_ = false; }

private:
    unique_fd& fd_;
    const std::string& name_;
    bool created_;
};

}  // namespace xyzlabel

#endif
