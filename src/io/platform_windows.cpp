// The platform layer on Windows: files opened through the wide-character
// Win32 API after converting their UTF-8 names, identified by volume serial
// number and file index, and held as C runtime file descriptors in binary
// mode; the console read and written through its wide-character interface;
// the arguments taken from the wide-character command line.
// Only documented Win32 and C runtime calls, so any Windows compiler builds it.

#include "io/file_handle.h"
#include "io/line_reader.h"
#include "io/platform.h"
#include "program/messages.h"
#include "program/run_failure.h"

#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <new>
#include <string>
#include <system_error>

namespace xyzlabel {

namespace {

// UTF-8 to UTF-16. False when `text` is not valid UTF-8 or holds a NUL byte
// (which would end the name early): such a name opens nothing.
bool to_wide(std::string_view text, std::wstring& wide)
{
    wide.clear();
    if (text.empty())
        return true;
    if (text.find('\0') != std::string_view::npos || text.size() > INT_MAX)
        return false;
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(size));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), wide.data(), size) == size;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string to_utf8(const wchar_t* text, std::size_t size)
{
    std::string utf8;
    if (size == 0 || size > INT_MAX / 4)
        return utf8;
    const int length = static_cast<int>(size);
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return utf8;
    utf8.resize(static_cast<std::size_t>(bytes));
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

HANDLE standard_handle(standard_stream stream)
{
    switch (stream) {
    case standard_stream::input:
        return ::GetStdHandle(STD_INPUT_HANDLE);
    case standard_stream::output:
        return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case standard_stream::error:
        break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// Each line feed as CR LF, the line end of text on Windows.
template <typename Char>
std::basic_string<Char> with_crlf(std::basic_string_view<Char> text)
{
    std::basic_string<Char> translated;
    translated.reserve(text.size() + text.size() / 16 + 2);
    for (const Char c : text) {
        if (c == Char('\n'))
            translated += Char('\r');
        translated += c;
    }
    return translated;
}

// Reads a console through its wide-character interface and hands out the
// typed text as UTF-8. A surrogate pair split between two reads is joined.
// Ctrl-Z typed at a prompt arrives as the byte 0x1A, which the line reader
// takes as the end of the data.
class console_source final : public byte_source {
public:
    explicit console_source(HANDLE console) : console_(console) {}

    std::size_t read_some(char* buffer, std::size_t capacity) override
    {
        while (taken_ == pending_.size()) {
            if (!read_more())
                return 0;
        }
        const std::size_t count = std::min(capacity, pending_.size() - taken_);
        std::memcpy(buffer, pending_.data() + taken_, count);
        taken_ += count;
        return count;
    }

private:
    // False at the end of the input.
    bool read_more()
    {
        constexpr DWORD chunk = 1024;
        wchar_t wide[chunk + 1];
        DWORD start = 0;
        if (high_surrogate_ != 0) {
            wide[0] = high_surrogate_;
            high_surrogate_ = 0;
            start = 1;
        }
        DWORD count = 0;
        if (!::ReadConsoleW(console_, wide + start, chunk, &count, nullptr))
            throw run_failure(messages::cannot_read("standard input"));
        if (count == 0)
            return false;
        count += start;
        if (wide[count - 1] >= 0xD800 && wide[count - 1] <= 0xDBFF)
            high_surrogate_ = wide[--count];
        pending_ = to_utf8(wide, count);
        taken_ = 0;
        return true;
    }

    HANDLE console_;
    std::string pending_;
    std::size_t taken_ = 0;
    wchar_t high_surrogate_ = 0;
};

}  // namespace

// --- The standard streams ----------------------------------------------------

namespace {

bool closed_at_start[3] = {};

}  // namespace

void prepare_standard_streams()
{
    // A standard stream that was closed (no handle given when the program
    // was started) would lend its number to the next file opened: the XYZ
    // file would be read as the answers, or a message written into the
    // output. Each closed one is opened on the null device first, so the
    // answers end at once and what is written there is dropped.
    constexpr DWORD handle_names[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (const int fd : {0, 1, 2}) {
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
            handle != reinterpret_cast<HANDLE>(std::intptr_t{-2}))
            continue;
        closed_at_start[fd] = true;
        const HANDLE null_device = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr);
        if (null_device == INVALID_HANDLE_VALUE)
            continue;
        const int opened = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(null_device), _O_BINARY);
        if (opened < 0) {
            ::CloseHandle(null_device);
            continue;
        }
        if (opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
        ::SetStdHandle(handle_names[fd], reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
    }
    // Our own reader and writer do all line-end translation.
    for (const int fd : {0, 1, 2})
        ::_setmode(fd, _O_BINARY);
}

bool was_closed_at_start(standard_stream stream)
{
    return closed_at_start[static_cast<int>(stream)];
}

std::span<const std::string_view> help_switch_aliases()
{
    static constexpr std::string_view aliases[] = {"/?"};
    return aliases;
}

std::string_view documentation_hint()
{
    return "README.txt beside xyzlabel.exe";
}

bool reader_went_away()
{
    const DWORD error = ::GetLastError();
    return errno == EPIPE || error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE;
}

void end_for_lost_reader()
{
    ::ExitProcess(1);
}

std::vector<std::string> command_line_arguments(int, char**)
{
    // CommandLineToArgvW splits the command line by the rules the C runtime
    // follows for `argv`, the documented way to have the arguments in UTF-16.
    int count = 0;
    const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(
        ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
    // Its only documented failure is a lack of memory.
    if (!wide)
        throw std::bad_alloc();
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(to_utf8(wide.get()[i], std::wcslen(wide.get()[i])));
    return arguments;
}

bool is_terminal(standard_stream stream)
{
    return is_console(standard_handle(stream));
}

bool write_text(standard_stream stream, std::string_view text)
{
    const HANDLE handle = standard_handle(stream);
    if (is_console(handle)) {
        // Invalid UTF-8 shows as U+FFFD rather than being dropped.
        std::wstring wide;
        if (!text.empty() && text.size() <= INT_MAX) {
            const int length = static_cast<int>(text.size());
            const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
            wide.resize(static_cast<std::size_t>(size > 0 ? size : 0));
            ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
        }
        const std::wstring lines = with_crlf(std::wstring_view(wide));
        std::wstring_view rest(lines);
        while (!rest.empty()) {
            DWORD written = 0;
            const DWORD count = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
            if (!::WriteConsoleW(handle, rest.data(), count, &written, nullptr) || written == 0)
                return false;
            rest.remove_prefix(written);
        }
        return true;
    }
    // Each line feed as CR LF, written where the text lies: a message may
    // show a line as long as its file, which is not copied.
    const int fd = static_cast<int>(stream);
    for (std::size_t feed; (feed = text.find('\n')) != std::string_view::npos;) {
        if (!write_all_bytes(fd, text.substr(0, feed)) || !write_all_bytes(fd, "\r\n"))
            return false;
        text.remove_prefix(feed + 1);
    }
    return write_all_bytes(fd, text);
}

std::unique_ptr<byte_source> open_standard_input()
{
    const HANDLE input = standard_handle(standard_stream::input);
    if (is_console(input))
        return std::make_unique<console_source>(input);
    return std::make_unique<fd_source>(0, "standard input");
}

// --- The bytes of open files -------------------------------------------------

std::ptrdiff_t read_bytes(int fd, char* buffer, std::size_t capacity)
{
    return ::_read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(capacity, INT_MAX)));
}

std::ptrdiff_t write_bytes(int fd, const char* data, std::size_t size)
{
    return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
}

bool seek_to_start(int fd)
{
    // A pipe's or a console's file pointer means nothing: only a file on a
    // disk is read again.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
           ::_lseeki64(fd, 0, SEEK_SET) == 0;
}

bool close_file(int fd)
{
    return ::_close(fd) == 0;
}

// --- Files by name -----------------------------------------------------------

namespace {

// Other programs may read, write, rename or remove a file while we hold it,
// as on POSIX.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE open_handle(const std::wstring& name, DWORD access, DWORD disposition, DWORD flags)
{
    return ::CreateFileW(name.c_str(), access, share_all, nullptr, disposition, flags, nullptr);
}

// A UTF-8 name as the wide-character calls take it. A name whose full path
// is longer than MAX_PATH characters is given as that full path in the
// "\\?\" form, which has no such limit; GetFullPathNameW first resolves it
// as Windows resolves every name (separators, "." and "..", trailing dots and
// blanks), so a long name means the same file as a short one would.
bool to_system_name(const std::string& name, std::wstring& wide)
{
    if (!to_wide(name, wide))
        return false;
    if (wide.empty())
        return true;
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size < MAX_PATH)
        return true;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return true;
    full.resize(length);
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        wide = full;
    else if (full.starts_with(L"\\\\"))
        wide = L"\\\\?\\UNC\\" + full.substr(2);
    else
        wide = L"\\\\?\\" + full;
    return true;
}

// The error the last failed Win32 call left.
std::error_code last_error() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// Hands an open handle to the C runtime as a binary file descriptor.
std::error_code adopt(HANDLE handle, int flags, unique_fd& fd)
{
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    const int opened = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (opened < 0) {
        ::CloseHandle(handle);
        return std::make_error_code(std::errc::too_many_files_open);
    }
    fd = unique_fd(opened);
    return {};
}

// A file on a disk has a volume serial number and a file index; a device or
// a pipe has none, and is told apart by its handle, which no other open file
// shares.
std::error_code identify_handle(HANDLE handle, file_identity& identity)
{
    if (handle == INVALID_HANDLE_VALUE)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        identity = {~0ull, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle))};
        return {};
    }
    BY_HANDLE_FILE_INFORMATION information {};
    if (!::GetFileInformationByHandle(handle, &information))
        return last_error();
    identity = {information.dwVolumeSerialNumber,
                (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                    information.nFileIndexLow};
    return {};
}

// True when Windows resolves the name to its device namespace (\\.\),
// as it does for CON, NUL, AUX and the named pipes.
bool is_device_name(const std::wstring& name)
{
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return false;
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    return length > 0 && length < size && full.starts_with(L"\\\\.\\");
}

}  // namespace

// A name that is not valid UTF-8, or holds a NUL byte, names no file.
const std::error_code unusable_name = std::make_error_code(std::errc::invalid_argument);

std::error_code open_for_reading(const std::string& name, unique_fd& fd)
{
    std::wstring wide;
    if (!to_system_name(name, wide))
        return unusable_name;
    // A folder fails to open without FILE_FLAG_BACKUP_SEMANTICS.
    return adopt(open_handle(wide, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL), _O_RDONLY, fd);
}

bool names_nothing(const std::error_code& error)
{
    return error.category() == std::system_category() &&
           (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND);
}

std::error_code open_for_writing(const std::string& name, unique_fd& fd, bool& created)
{
    created = false;
    std::wstring wide;
    if (!to_system_name(name, wide))
        return unusable_name;
    HANDLE handle = open_handle(wide, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE) {
        // A device name (NUL, CON) opens the device, which nothing removes.
        created = ::GetFileType(handle) == FILE_TYPE_DISK;
    } else {
        handle = open_handle(wide, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    }
    return adopt(handle, _O_WRONLY, fd);
}

std::error_code open_new_for_writing(const std::string& name, unique_fd& fd)
{
    std::wstring wide;
    if (!to_system_name(name, wide))
        return unusable_name;
    const HANDLE handle = open_handle(wide, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            return std::make_error_code(std::errc::file_exists);
        return {static_cast<int>(error), std::system_category()};
    }
    // A device name (NUL, CON) opens the device, which was there before.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return std::make_error_code(std::errc::file_exists);
    }
    return adopt(handle, _O_WRONLY, fd);
}

std::error_code remove_file(const std::string& name)
{
    std::wstring wide;
    if (!to_system_name(name, wide))
        return unusable_name;
    return ::DeleteFileW(wide.c_str()) != 0 ? std::error_code() : last_error();
}

std::error_code empty_if_regular(int fd)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return std::make_error_code(std::errc::bad_file_descriptor);
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        return {};
    LARGE_INTEGER start {};
    return ::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle) ? std::error_code()
                                                                                              : last_error();
}

std::error_code identify(int fd, file_identity& identity)
{
    return identify_handle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), identity);
}

std::error_code identify(const std::string& name, file_identity& identity)
{
    std::wstring wide;
    if (!to_system_name(name, wide))
        return unusable_name;
    // A device (CON, NUL, a named pipe: a name Windows resolves to the
    // \\.\ namespace) is not opened just to be identified: opening a named
    // pipe connects to it. Its open handle is identified later.
    if (is_device_name(wide))
        return std::make_error_code(std::errc::no_such_device);
    // No access asked: only the identity is wanted. Links are followed; a
    // folder opens too (and is never an input).
    const HANDLE handle = open_handle(wide, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE)
        return last_error();
    // A device met by name has no identity that outlives this handle.
    const std::error_code error = ::GetFileType(handle) == FILE_TYPE_DISK
                                      ? identify_handle(handle, identity)
                                      : std::make_error_code(std::errc::no_such_device);
    ::CloseHandle(handle);
    return error;
}

}  // namespace xyzlabel
