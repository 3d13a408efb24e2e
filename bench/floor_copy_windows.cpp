// The floor's file calls on Windows: ReadFile and WriteFile on handles, the
// calls under the C runtime's _read and _write that the program makes.

#include "floor_copy.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace floor_copy {

namespace {

// Carries out the floor's file calls on Windows handles, cast to and from the integer file type by
// handle_of and open_handle. Every failing call prints its name and the code from GetLastError,
// then exits with status 1. No overlapped structure is passed, so each ReadFile and WriteFile
// finishes before it returns.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s failed (error %lu)\n", what, static_cast<unsigned long>(::GetLastError()));
    std::exit(1);
}

HANDLE handle_of(file f) { return reinterpret_cast<HANDLE>(f); }

file open_handle(const char* name, DWORD access, DWORD disposition)
{
    // The sharing flags let other processes read, write or delete the file while it is open here.
    const HANDLE handle = ::CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        fail(name);
    return reinterpret_cast<file>(handle);
}

}  // namespace

file open_input(const char* name) { return open_handle(name, GENERIC_READ, OPEN_EXISTING); }

file create_output(const char* name) { return open_handle(name, GENERIC_WRITE, CREATE_ALWAYS); }

std::uint64_t file_size(file input)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle_of(input), &size))
        fail("GetFileSizeEx");
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t read_block(file input, char* buffer, std::size_t capacity)
{
    DWORD count = 0;
    // ReadFile succeeds with a count of 0 at the end of the file, and that 0 is the end marker
    // read_block returns.
    if (!::ReadFile(handle_of(input), buffer, static_cast<DWORD>(capacity), &count, nullptr))
        fail("ReadFile");
    return count;
}

void write_block(file output, const char* data, std::size_t size)
{
    while (size > 0) {
        DWORD count = 0;
        if (!::WriteFile(handle_of(output), data, static_cast<DWORD>(size), &count, nullptr) || count == 0)
            fail("WriteFile");
        data += count;
        size -= count;
    }
}

void close_file(file f)
{
    if (!::CloseHandle(handle_of(f)))
        fail("CloseHandle");
}

}  // namespace floor_copy
