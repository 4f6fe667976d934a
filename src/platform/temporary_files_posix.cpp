// Temporary files and processes on POSIX systems.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/path_text.h"
#include "platform/pending_files.h"
#include "platform/system_failure.h"
#include "platform/temporary_files.h"

namespace sc {

// Makes temporary files and looks up processes through POSIX calls. The id from current_process_id
// goes into each new temporary name, and the stale-file clean-up hands the id it reads from a name
// to process_is_running. Creation runs inside the pending-files registry, and failures come back
// as text made from errno.
std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

bool process_is_running(std::uint32_t id) {
    // To kill, 0 and negative ids mean groups of processes: ffffffff read from a file name would
    // become -1.
    if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    // Signal 0 only asks; EPERM means the process is there but another user's.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

Result<std::filesystem::path> create_temporary_file(const std::filesystem::path& folder,
                                                    const std::filesystem::path& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temp = folder / new_temporary_name();
        int open_error = 0;
        const bool allowed = pending_temporary_files().create(temp, [&] {
            // O_EXCL refuses a name that exists, so another writer's file is never taken over.
            const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                open_error = errno;
                return false;
            }
            ::close(fd);
            return true;
        });
        if (!allowed) return fail(path_to_utf8(target) + ": " + errno_failure_text(ECANCELED));  // the program ends
        if (open_error == 0) return temp;
        if (open_error != EEXIST) return fail(path_to_utf8(target) + ": " + errno_failure_text(open_error));
    }
    return fail(path_to_utf8(target) + ": " + errno_failure_text(EEXIST));
}

Status probe_file_write(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno_failure_text(errno));
    const off_t size = ::lseek(fd, 0, SEEK_END);
    static const char zeros[64 * 1024] = {};
    int failure = 0;
    const ssize_t written = ::write(fd, zeros, sizeof zeros);
    if (written < 0) failure = errno;
    // Some file systems report a full disk only when the data is flushed.
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    // Runs after a failed write too, as part may have landed: 1000 bytes grow to 66536 at most,
    // then return to 1000. The first failure is the one kept.
    if (size >= 0 && ::ftruncate(fd, size) != 0 && failure == 0) failure = errno;
    ::close(fd);
    if (failure != 0) return fail(errno_failure_text(failure));
    return {};
}

}  // namespace sc
