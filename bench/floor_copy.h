// The floor for a run of xyzlabel: what one thread must do at the least to
// read both inputs whole and write an output of the listing's size. The
// bytes of the two files and of the output are moved by the system's own
// calls, one per block, and copied with memcpy and nothing else (or, for
// the Windows line end, a copy that also turns LF into CR LF). What is left
// to compare the program with is how much it adds to that.
//
// The file calls differ between systems: floor_copy_posix.cpp (read,
// write) and floor_copy_windows.cpp (ReadFile, WriteFile) implement them;
// floor_copy.cpp holds the copy and main.

#ifndef XYZLABEL_BENCH_FLOOR_COPY_H
#define XYZLABEL_BENCH_FLOOR_COPY_H

#include <cstddef>
#include <cstdint>

namespace floor_copy {

// An open file: a descriptor or a handle, as the system has it.
using file = std::intptr_t;

// Each prints what failed and exits with status 1 on failure.
file open_input(const char* name);
file create_output(const char* name);  // emptied when it exists
std::uint64_t file_size(file input);
std::size_t read_block(file input, char* buffer, std::size_t capacity);  // 0 at the end
void write_block(file output, const char* data, std::size_t size);
void close_file(file f);

}  // namespace floor_copy

#endif
