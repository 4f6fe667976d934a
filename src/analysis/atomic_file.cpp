#include "analysis/atomic_file.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sc {

namespace fs = std::filesystem;

std::string extension_of_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    if (std::string_view(name).substr(0, dot).find_first_not_of('.') == std::string_view::npos) return {};
    return name.substr(dot);
}

namespace {

fs::path path_from_utf8(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string utf8_from_path(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// Several threads of one process may replace files in the same folder at once.
std::atomic<std::uint64_t> temp_counter{0};

#ifdef _WIN32

std::uint64_t process_id() { return GetCurrentProcessId(); }

std::string last_error_text() {
    const DWORD code = GetLastError();
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text;
    if (length > 0 && message) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), nullptr, 0, nullptr,
                                              nullptr);
        text.resize(bytes > 0 ? bytes : 0);
        if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), text.data(), bytes,
                                           nullptr, nullptr);
    }
    if (message) LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

// Writes, flushes and closes the new file; false with `reason` set on the first failure.
bool write_new_file(const fs::path& temp, const void* data, std::size_t size, bool& created, std::string& stage,
                    std::string& reason) {
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        stage = "create";
        reason = last_error_text();
        return false;
    }
    created = true;
    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    while (ok && size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) {
            stage = "write";
            ok = false;
            break;
        }
        bytes += written;
        size -= written;
    }
    if (ok && !FlushFileBuffers(file)) {
        stage = "write";
        ok = false;
    }
    if (!ok) reason = last_error_text();
    if (!CloseHandle(file) && ok) {
        stage = "write";
        reason = last_error_text();
        ok = false;
    }
    return ok;
}

bool replace_file(const fs::path& temp, const fs::path& target, std::string& reason) {
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    reason = last_error_text();
    return false;
}

void remove_file(const fs::path& temp) { DeleteFileW(temp.c_str()); }

#else

std::uint64_t process_id() { return static_cast<std::uint64_t>(getpid()); }

std::string errno_text(int code) { return std::strerror(code); }

bool write_new_file(const fs::path& temp, const void* data, std::size_t size, bool& created, std::string& stage,
                    std::string& reason) {
    int fd;
    do {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        stage = "create";
        reason = errno_text(errno);
        return false;
    }
    created = true;
    const char* bytes = static_cast<const char*>(data);
    int failure = 0;
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    // The rename must never expose a file whose data is still only in the page cache.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0) {
        stage = "write";
        reason = errno_text(failure);
        return false;
    }
    return true;
}

bool replace_file(const fs::path& temp, const fs::path& target, std::string& reason) {
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        reason = errno_text(errno);
        return false;
    }
    // Make the new directory entry itself durable; a folder that cannot be opened or synced
    // (some network file systems) still holds the complete file, so this is best effort.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

void remove_file(const fs::path& temp) { ::unlink(temp.c_str()); }

#endif

}  // namespace

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error) {
    try {
        const fs::path target = path_from_utf8(path);
        const std::string name = utf8_from_path(target.filename());
        if (name.empty() || name == "." || name == "..") {
            error = "ファイル名がありません: " + path;
            return false;
        }
        const std::string temp_name = "." + name + ".tmp-" + std::to_string(process_id()) + "-" +
                                      std::to_string(temp_counter.fetch_add(1) + 1) + extension_of_name(name);
        const fs::path temp = target.parent_path() / path_from_utf8(temp_name);

        bool created = false;
        std::string stage;
        std::string reason;
        if (!write_new_file(temp, data, size, created, stage, reason)) {
            if (created) remove_file(temp);
            error = (stage == "create" ? "ファイルを作成できません (" : "ファイルに書き込めません (") + path +
                    "): " + reason;
            return false;
        }
        if (!replace_file(temp, target, reason)) {
            remove_file(temp);
            error = "ファイルを置き換えられません (" + path + "): " + reason;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = "ファイルを書き込めません (" + path + "): " + e.what();
        return false;
    }
}

}  // namespace sc
