// One-step file replacement on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/devices.h"
#include "platform/file_replace.h"
#include "platform/path_text.h"
#include "platform/pending_files.h"
#include "platform/system_failure.h"
#include "platform/temporary_files.h"

namespace sc {

namespace {

std::string failure_text(const std::filesystem::path& path, int error_number) {
    return path_to_utf8(path) + ": " + errno_failure_text(error_number);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced (some file systems refuse) costs
// nothing but that guarantee.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A link in the target's place is replaced itself, whatever it points to; a read-only file is not.
Status refuse_read_only_unless_link(const std::filesystem::path& target) {
    struct stat state {};
    if (::lstat(target.c_str(), &state) == 0 && S_ISLNK(state.st_mode)) return {};
    return refuse_read_only(target);
}

}  // namespace

std::filesystem::path replaced_file(const std::filesystem::path& target) {
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error)) return target;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    return error ? target : resolved;
}

Status put_file_in_place(const std::filesystem::path& temp, const std::filesystem::path& target) {
    if (Status writable = refuse_read_only_unless_link(target); !writable) return writable;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(failure_text(target, errno));
    int failure = 0;
    struct stat old_state {};
    if (::lstat(target.c_str(), &old_state) == 0 && S_ISREG(old_state.st_mode)) ::fchmod(fd, old_state.st_mode & 07777);
    if (::fsync(fd) != 0) failure = errno;
    ::close(fd);
    if (failure == 0 && ::rename(temp.c_str(), target.c_str()) != 0) failure = errno;
    if (failure != 0) return fail(failure_text(target, failure));
    sync_folder(folder_of(target));
    return {};
}

Status replace_file(const std::filesystem::path& target_path, std::string_view bytes, LinkAtTarget link) {
    // The null device keeps nothing that is written to it, so there is nothing to write; and a rename
    // over it (by the superuser) would put a plain file in the place of the system's /dev/null.
    if (is_null_device(target_path)) return {};
    const std::filesystem::path target = link == LinkAtTarget::WriteThrough ? replaced_file(target_path) : target_path;
    const std::filesystem::path folder = folder_of(target);
    if (Status writable = refuse_read_only_unless_link(target); !writable) return writable;

    // The temporary file keeps the permissions of the file it replaces; a new file gets the usual ones.
    struct stat old_state {};
    const bool had_old = ::lstat(target.c_str(), &old_state) == 0 && S_ISREG(old_state.st_mode);

    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / new_temporary_name();
        int open_error = 0;
        const bool allowed = pending_temporary_files().create(temp, [&] {
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            open_error = errno;
            return fd >= 0;
        });
        if (!allowed) return fail(failure_text(target, ECANCELED));  // the program is ending
        if (fd < 0 && open_error != EEXIST) return fail(failure_text(target, open_error));
    }
    if (fd < 0) return fail(failure_text(target, EEXIST));

    int failure = 0;
    if (had_old) ::fchmod(fd, old_state.st_mode & 07777);
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temp.c_str(), target.c_str()) != 0) failure = errno;
    if (failure != 0) ::unlink(temp.c_str());
    pending_temporary_files().forget(temp);
    if (failure != 0) return fail(failure_text(target, failure));
    sync_folder(folder);
    return {};
}

}  // namespace sc
