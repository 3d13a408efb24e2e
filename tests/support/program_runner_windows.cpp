/*
 * Starts the program on Windows with CreateProcessW, detached from any console and in the run's
 * folder. Its standard handles come through STARTUPINFOW: inheritable files, an anonymous pipe
 * holding the answers, or an output pipe whose reader stops early. Options the platform cannot
 * honour (a console, resource limits, output to a named file) are refused with logic_error before
 * anything starts. Names travel between UTF-8 strings and wide paths through char8_t, so file
 * names reach the program with the bytes the tests wrote. Named pipes with random names take the
 * place of POSIX FIFOs; each is served by a thread, and after the run an open of its own frees any
 * thread still waiting.
 */
#include "support/program_runner.h"

#include "support/crlf.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace xyzlabel::testing {

namespace fs = std::filesystem;

fs::path path_of(std::string_view name)
{
    // From UTF-8, not from the ANSI code page a narrow string would go through.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

std::string name_of(const fs::path& path)
{
    // u8string gives the path's UTF-8 form whatever the code page is, and its bytes are copied as
    // plain chars.
    const std::u8string name = path.u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

fs::path make_temp_folder()
{
    std::random_device seed;
    std::mt19937 generator(seed());
    const fs::path temp = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Random names of up to nine digits are tried; create_directory returns false for a folder
        // that already exists, and 100 clashes in a row end in an exception.
        const fs::path folder = temp / ("xyzlabel-" + std::to_string(generator() % 1000000000));
        if (fs::create_directory(folder))
            return folder;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

namespace {

// Closes a handle when it goes out of scope.
struct handle_closer {
    HANDLE handle;
    ~handle_closer()
    {
        // Both INVALID_HANDLE_VALUE and null count as no handle, so a member set to nullptr after
        // an early close is not closed twice.
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr)
            ::CloseHandle(handle);
    }
};

HANDLE open_inherited(const fs::path& path, DWORD access, DWORD disposition)
{
    // bInheritHandle lets CreateProcessW, called with inheritance on, pass the handle to the
    // program; shared read and write keep the program's own opens of the same file from being
    // refused.
    SECURITY_ATTRIBUTES inherited {sizeof inherited, nullptr, TRUE};
    const HANDLE handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + name_of(path));
    return handle;
}

// An argument as the C runtime and CommandLineToArgvW read it back: in
// quotes, with a quote inside escaped by a backslash and the backslashes
// before a quote (or before the closing one) doubled.
std::wstring quoted(const std::wstring& argument)
{
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character is known: before a quote they are
        // doubled and one more escapes the quote, elsewhere they stay as they are; a\"b becomes
        // "a\\\"b".
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

// A pipe that holds `answers`, written before the program starts, as
// `type answers.txt | xyzlabel` gives; the read end is returned, inherited.
HANDLE pipe_holding(std::string_view answers)
{
    SECURITY_ATTRIBUTES inherited {sizeof inherited, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // Larger answers are refused and the pipe asks for a 65536-byte buffer, so the blocking
    // WriteFile finishes before anything reads.
    if (answers.size() > 65536 || !::CreatePipe(&read_end, &write_end, &inherited, 65536))
        throw std::logic_error("the answers do not fit in a pipe");
    const handle_closer writer {write_end};
    DWORD written = 0;
    // The write end is made non-inheritable so that only this process holds it; once `writer`
    // closes it, the program reads the answers and then end of file. WriteFile is skipped for
    // empty answers, leaving `written` at 0, which matches.
    if (!::SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0) ||
        (!answers.empty() && !::WriteFile(write_end, answers.data(), static_cast<DWORD>(answers.size()),
                                          &written, nullptr)) ||
        written != answers.size()) {
        ::CloseHandle(read_end);
        throw std::runtime_error("cannot write the answers into a pipe");
    }
    return read_end;
}

HANDLE open_answers(const run_options& options, const fs::path& folder, const fs::path& in,
                    std::string_view answers)
{
    // Each case opens a new inheritable handle that run_program closes once the program has
    // started; only terminal has none and is refused.
    switch (options.answers_from) {
    case answers_source::file:
        return open_inherited(in, GENERIC_READ, OPEN_EXISTING);
    case answers_source::pipe:
        return pipe_holding(answers);
    case answers_source::folder_file:
        return open_inherited(folder / path_of(options.answers_file), GENERIC_READ, OPEN_EXISTING);
    case answers_source::terminal:
        break;
    }
    throw std::logic_error("a console is not offered on Windows");
}

// A command line of the program and its arguments.
std::wstring command_line(const std::string& program, const std::vector<std::string>& arguments)
{
    // A full path: a build path such as /work/build/xyzlabel.exe is
    // completed with the current drive, which Wine maps to the root.
    std::wstring command = L"\"" + fs::absolute(path_of(program)).wstring() + L"\"";
    // Every argument is converted from UTF-8 and quoted, even without spaces, so an empty argument
    // still arrives as one.
    for (const std::string& argument : arguments)
        command += L" " + quoted(path_of(argument).wstring());
    return command;
}

}  // namespace

run_result run_program(const std::string& program, const fs::path& folder, std::string_view answers,
                       const run_options& options)
{
    // output_to is refused here too, and every refusal comes before any file or pipe is made.
    if (options.output_on_terminal || options.errors_on_terminal ||
        options.answers_from == answers_source::terminal || options.address_space_limit != 0 ||
        options.file_size_limit != 0 || options.stack_limit != 0 || !options.output_to.empty())
        throw std::logic_error("a console or a resource limit is not offered on Windows");
    const temp_folder streams;
    write_file(streams / "in", answers);
    run_result result;
    {
        // The handles live in this block, the process and thread handles included, so all are
        // closed before "out" and "err" are read and before `streams` is removed.
        const handle_closer in {open_answers(options, folder, streams / "in", answers)};
        // Standard output into a file, or into a pipe whose reader goes away.
        HANDLE output_read_end = nullptr;
        HANDLE output_write_end = nullptr;
        const bool output_pipe_wanted = options.output_reader_takes != 0 || options.output_reader_gone;
        if (output_pipe_wanted) {
            SECURITY_ATTRIBUTES inherited {sizeof inherited, nullptr, TRUE};
            // Only the write end is inherited; the read end stays in this process, so once the
            // program exits ReadFile fails with a broken pipe instead of waiting.
            if (!::CreatePipe(&output_read_end, &output_write_end, &inherited, 65536) ||
                !::SetHandleInformation(output_read_end, HANDLE_FLAG_INHERIT, 0))
                throw std::runtime_error("cannot make a pipe");
        }
        handle_closer reader {output_read_end};
        // With the read end closed before start, the program's writes to standard output fail at
        // once.
        if (options.output_reader_gone) {
            ::CloseHandle(reader.handle);
            reader.handle = nullptr;
        }
        handle_closer out {output_pipe_wanted ? output_write_end
                                              : open_inherited(streams / "out", GENERIC_WRITE, CREATE_ALWAYS)};
        // FILE_APPEND_DATA without write access sends every write to the end, and OPEN_ALWAYS
        // creates the file when absent, as `2>>` does.
        const handle_closer err {options.errors_to.empty()
                                     ? open_inherited(streams / "err", GENERIC_WRITE, CREATE_ALWAYS)
                                     : open_inherited(folder / path_of(options.errors_to), FILE_APPEND_DATA,
                                                      OPEN_ALWAYS)};

        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        // A null handle leaves the stream closed in the program; the handle itself is still
        // inherited, since inheritance is on for every inheritable handle.
        startup.hStdInput = options.input_closed ? nullptr : in.handle;
        startup.hStdOutput = options.output_closed ? nullptr : out.handle;
        startup.hStdError = options.errors_closed ? nullptr : err.handle;
        // CreateProcessW may modify the command line it is given, so it must be a writable buffer.
        std::wstring command = command_line(program, options.arguments);
        PROCESS_INFORMATION process {};
        // Without a console, as when the answers are piped in.
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                              folder.c_str(), &startup, &process))
            throw std::runtime_error("cannot start " + program);
        const handle_closer thread {process.hThread};
        const handle_closer child {process.hProcess};
        if (output_pipe_wanted) {
            // Only the program holds the write end now: the pipe ends with it.
            ::CloseHandle(out.handle);
            out.handle = nullptr;
        }
        // Each read asks only for what is still wanted; ReadFile fails or returns 0 once the
        // program has closed its end.
        if (options.output_reader_takes != 0) {
            char bytes[4096];
            while (result.out.size() < options.output_reader_takes) {
                DWORD count = 0;
                const auto wanted =
                    static_cast<DWORD>(std::min(sizeof bytes, options.output_reader_takes - result.out.size()));
                if (!::ReadFile(reader.handle, bytes, wanted, &count, nullptr) || count == 0)
                    break;
                result.out.append(bytes, count);
            }
            // The reader goes away, with the rest of the output unread.
            ::CloseHandle(reader.handle);
            reader.handle = nullptr;
        }
        DWORD status = 0;
        // The exit code is what the program returned or passed to exit; no signal exists here, so
        // `signal` stays 0.
        if (::WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
            !::GetExitCodeProcess(process.hProcess, &status))
            throw std::runtime_error("cannot wait for " + program);
        result.status = static_cast<int>(status);
    }
    // With standard output on a pipe no "out" file was made; `out` stays empty or holds what the
    // reader took.
    if (!options.output_reader_gone && options.output_reader_takes == 0)
        result.out = read_file(streams / "out");
    if (options.errors_to.empty())
        result.err = read_file(streams / "err");
    return result;
}

// The folder is not used: a named pipe lives in the system's pipe namespace, not on disk.
std::string read_pipe_while(const fs::path&, std::size_t limit,
                            const std::function<void(const std::string& name)>& run)
{
    std::random_device seed;
    // A random number from the system's source makes a clash between tests running at once
    // unlikely.
    const std::string name = "\\\\.\\pipe\\xyzlabel-" + std::to_string(seed());
    // Inbound with one instance: the program writes and this process reads, through an input
    // buffer of 65536 bytes.
    const HANDLE pipe = ::CreateNamedPipeW(path_of(name).c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                           1, 0, 65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make the pipe " + name);
    std::string received;
    std::thread reader([pipe, &received, limit] {
        // ConnectNamedPipe waits for the program to open the name; ERROR_PIPE_CONNECTED means it
        // opened between creation and this call, which also counts as connected.
        if (::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
            char bytes[4096];
            while (received.size() < limit) {
                DWORD count = 0;
                const auto wanted = static_cast<DWORD>(std::min(sizeof bytes, limit - received.size()));
                if (!::ReadFile(pipe, bytes, wanted, &count, nullptr) || count == 0)
                    break;
                received.append(bytes, count);
            }
        }
        ::CloseHandle(pipe);
    });
    run(name);
    // Should the program never have opened the pipe, this lets the reader go.
    {
        // A write open connects to a reader still waiting, which then reads end of file when the
        // handle closes at the end of this block; when the one instance is already taken it fails
        // instead.
        const handle_closer unblock {::CreateFileW(path_of(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    }
    reader.join();
    return received;
}

void write_pipes_while(const fs::path&, const std::string& xyz, const std::string& pdb,
                       const std::function<void(const std::string& base)>& run)
{
    std::random_device seed;
    const std::string base = "\\\\.\\pipe\\xyzlabel-" + std::to_string(seed());
    const std::pair<std::string, const std::string*> pipes[] = {{base + ".xyz", &xyz}, {base + ".pdb", &pdb}};
    std::vector<std::thread> writers;
    for (const auto& [name, bytes] : pipes) {
        // Outbound with one instance per name and a 65536-byte output buffer; the program opens
        // the names base.xyz and base.pdb for reading.
        const HANDLE pipe = ::CreateNamedPipeW(path_of(name).c_str(), PIPE_ACCESS_OUTBOUND,
                                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 0, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot make the pipe " + name);
        writers.emplace_back([pipe, bytes = bytes] {
            if (::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED) {
                for (std::string_view rest = *bytes; !rest.empty();) {
                    DWORD count = 0;
                    // At most 65536 bytes per write, which also keeps the size within a DWORD.
                    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 65536));
                    if (!::WriteFile(pipe, rest.data(), wanted, &count, nullptr) || count == 0)
                        break;
                    rest.remove_prefix(count);
                }
                // Until the reader has taken every byte or gone away.
                ::FlushFileBuffers(pipe);
            }
            ::CloseHandle(pipe);
        });
    }
    run(base);
    // Should the program never have opened a pipe, this lets its writer go.
    for (const auto& pipe : pipes) {
        // A read open connects a writer still waiting, whose writes then fail, or whose flush
        // returns, once this handle closes at the end of the statement.
        const handle_closer unblock {::CreateFileW(path_of(pipe.first).c_str(), GENERIC_READ, 0, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    }
    for (std::thread& writer : writers)
        writer.join();
}

// Named pipes take their place, in read_pipe_while and write_pipes_while.
bool make_fifo(const fs::path&) { return false; }

// Windows reports a write to a pipe without a reader as an error, not a signal.
int closed_pipe_signal() { return 0; }

bool running_on_windows() { return true; }

// Line feeds become CR LF, as text reaches files and messages on Windows.
std::string as_written(std::string_view text) { return with_crlf(text); }

std::string short_name_of(const fs::path& path)
{
    wchar_t name[MAX_PATH];
    const DWORD size = ::GetShortPathNameW(path.c_str(), name, MAX_PATH);
    // GetShortPathNameW returns 0 on failure and the size it needs when the buffer is too small;
    // either way the long name is returned.
    if (size == 0 || size >= MAX_PATH)
        return name_of(path.filename());
    return name_of(fs::path(std::wstring(name, size)).filename());
}

std::shared_ptr<void> hold_without_sharing(const fs::path& path)
{
    // Share mode 0 makes any other open of the file, the program's included, fail with a sharing
    // violation while the handle lives.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot hold " + name_of(path));
    // The shared_ptr holds the HANDLE as its pointer and closes it when the last copy goes.
    return std::shared_ptr<void>(handle, [](void* held) { ::CloseHandle(held); });
}

std::shared_ptr<void> lock_every_byte(const fs::path& path)
{
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + name_of(path));
    OVERLAPPED from_the_start {};
    // Offset 0 from the OVERLAPPED and MAXDWORD for both halves of the length lock every byte the
    // file could hold, past its end too; LOCKFILE_FAIL_IMMEDIATELY refuses instead of waiting.
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                      &from_the_start)) {
        ::CloseHandle(handle);
        throw std::runtime_error("cannot lock " + name_of(path));
    }
    // Closing the handle releases the lock.
    std::shared_ptr<void> held(handle, [](void* held) { ::CloseHandle(held); });
    // Windows stops every other handle's read of a locked byte; Wine does not.
    const handle_closer other {::CreateFileW(path.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    char byte = 0;
    DWORD count = 0;
    // When a read through a second handle still succeeds, the lock does not stop reads; the empty
    // pointer is returned and `held` releases the lock as it goes out of scope, as on POSIX.
    if (::ReadFile(other.handle, &byte, 1, &count, nullptr) && count == 1)
        return nullptr;
    return held;
}

}  // namespace xyzlabel::testing
