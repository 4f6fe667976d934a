// The system on Windows: programs run by CreateProcessW with a command line quoted as the C runtime's
// (and CommandLineToArgvW's) reading expects, their output in inherited file handles; symbolic links
// made and seen through the Win32 calls.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <string>

#include "support/files.h"
#include "support/system.h"
#include "support/system_windows.h"

namespace sc::testing {

namespace {

std::wstring wide_from_utf8(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) throw std::runtime_error("not UTF-8: " + text);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Quotes when needed; backslashes count only before a quote, where they are doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

HANDLE inheritable_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{};
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
    return file;
}

}  // namespace

long current_process_id() { return static_cast<long>(GetCurrentProcessId()); }

// Runs `program` with the whole command line `line` (its own name first).
static ProgramRun run_line(const std::filesystem::path& program, std::wstring line,
                           const std::filesystem::path& scratch_folder) {
    const std::filesystem::path out = scratch_folder / "stdout";
    const std::filesystem::path err = scratch_folder / "stderr";

    const HANDLE input = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = inheritable_file(out, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE error = inheritable_file(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
    ProgramRun run;
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    run.out = read_bytes(out);
    run.err = read_bytes(err);
    return run;
}

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& scratch_folder) {
    std::wstring line;
    append_argument(line, program.wstring());
    for (const std::string& arg : args) append_argument(line, wide_from_utf8(arg));
    return run_line(program, std::move(line), scratch_folder);
}

ProgramRun run_command_line(const std::filesystem::path& program, const std::string& arguments,
                            const std::filesystem::path& scratch_folder) {
    std::wstring line;
    append_argument(line, program.wstring());
    return run_line(program, line + L' ' + wide_from_utf8(arguments), scratch_folder);
}

bool make_file_symlink(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why) {
    // Unprivileged links need developer mode on Windows 10 and later; older systems refuse the flag.
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), kUnprivileged)) return true;
    if (GetLastError() == ERROR_INVALID_PARAMETER && CreateSymbolicLinkW(link.c_str(), target.c_str(), 0)) return true;
    why = "CreateSymbolicLinkW failed, error " + std::to_string(GetLastError());
    return false;
}

bool is_file_symlink(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace sc::testing
