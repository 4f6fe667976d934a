// The system on Windows: programs run by CreateProcessW with a command line quoted as the C runtime's
// (and CommandLineToArgvW's) reading expects, their output in inherited file handles; symbolic links
// made and seen through the Win32 calls.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

#include <cstring>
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

namespace {

bool is_reparse_point(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A junction (mount point) at the new folder `link` to the absolute folder `target`: what Windows lets
// every user make. The reparse data's layout is the system's (REPARSE_DATA_BUFFER, a driver header).
bool make_junction(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) {
        why += "; CreateDirectoryW failed, error " + std::to_string(GetLastError());
        return false;
    }
    std::wstring name = L"\\??\\" + target.wstring();
    while (name.size() > 7 && name.back() == L'\\') name.pop_back();
    const auto name_bytes = static_cast<WORD>(name.size() * sizeof(wchar_t));
    struct Header {
        DWORD tag;
        WORD data_length;
        WORD reserved;
        WORD substitute_offset, substitute_length, print_offset, print_length;
    };
    std::vector<char> buffer(sizeof(Header) + name_bytes + 2 * sizeof(wchar_t), '\0');
    Header header{IO_REPARSE_TAG_MOUNT_POINT, 0, 0, 0, name_bytes, static_cast<WORD>(name_bytes + sizeof(wchar_t)), 0};
    header.data_length = static_cast<WORD>(buffer.size() - 8);
    std::memcpy(buffer.data(), &header, sizeof header);
    std::memcpy(buffer.data() + sizeof header, name.data(), name_bytes);
    const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool made = folder != INVALID_HANDLE_VALUE &&
                      DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                      nullptr, 0, &returned, nullptr);
    const DWORD error = GetLastError();
    if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
    if (made) return true;
    RemoveDirectoryW(link.c_str());
    why += "; no junction, error " + std::to_string(error);
    return false;
}

// The Unix path of a path under wine; empty elsewhere.
std::string unix_name(const std::filesystem::path& path) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return {};
    char* name = convert(path.c_str());
    const std::string text = name != nullptr ? name : "";
    if (name != nullptr) HeapFree(GetProcessHeap(), 0, name);
    return text;
}

// Under wine: a Unix symbolic link made by the Unix `ln`, which wine starts like a program of its own.
bool make_unix_link(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why) {
    const std::string link_text = unix_name(link);
    const std::string target_text = target.is_absolute() ? unix_name(target) : target.generic_string();
    if (link_text.empty() || target_text.empty()) {
        why += "; not wine";
        return false;
    }
    // Wine neither waits for a Unix program nor passes on its exit status: the link itself is looked
    // for, a while.
    const ProgramRun run =
        run_program(L"Z:\\bin\\ln", {"-s", target_text, link_text}, std::filesystem::temp_directory_path());
    for (int wait = 0; wait < 100 && !is_reparse_point(link); ++wait) Sleep(50);
    if (!is_reparse_point(link)) why += "; ln made no link: " + run.err;
    return is_reparse_point(link);
}

}  // namespace

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why) {
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // Wine's CreateSymbolicLinkW says it made the link and makes nothing: what is there is asked.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged) &&
        is_reparse_point(link))
        return true;
    why = "CreateSymbolicLinkW failed, error " + std::to_string(GetLastError());
    const std::filesystem::path absolute = (std::filesystem::absolute(link).parent_path() / target).lexically_normal();
    if (make_junction(absolute, link, why) && is_reparse_point(link)) return true;
    return make_unix_link(target, link, why) && is_reparse_point(link);
}

bool remove_folder_link(const std::filesystem::path& link) {
    // Junctions and links to folders are folders to Windows; wine's Unix links only the Unix `rm`
    // removes (waited for as `ln` is).
    if (RemoveDirectoryW(link.c_str()) || DeleteFileW(link.c_str())) return true;
    const std::string unix_link = unix_name(link);
    if (unix_link.empty()) return false;
    run_program(L"Z:\\bin\\rm", {unix_link}, std::filesystem::temp_directory_path());
    for (int wait = 0; wait < 100 && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++wait) Sleep(50);
    return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool is_file_symlink(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace sc::testing
