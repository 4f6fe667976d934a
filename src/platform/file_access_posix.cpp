// Whether a file may be written, on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_access.h"
#include "platform/file_replace.h"

namespace sc {

namespace {

// The effective ids decide, as they do for the write itself.
bool may_access(const std::filesystem::path& path, int mode) {
    return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

bool read_only(const std::filesystem::path& file, const struct stat& state) {
    return (state.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || !may_access(file, W_OK);
}

}  // namespace

bool is_read_only_file(const std::filesystem::path& file) {
    struct stat state {};
    // A folder in the place is no file to protect; writing there fails on its own.
    if (::stat(file.c_str(), &state) != 0 || S_ISDIR(state.st_mode)) return false;
    return read_only(file, state);
}

bool can_replace_file(const std::filesystem::path& target_path) {
    // The same file replace_file would write: the target of a symbolic link, in that target's folder.
    const std::filesystem::path target = replaced_file(target_path);
    const std::filesystem::path folder = folder_of(target);

    struct stat folder_state {};
    if (::stat(folder.c_str(), &folder_state) != 0 || !S_ISDIR(folder_state.st_mode)) return false;
    // Creating the temporary file and renaming it both need write and search rights on the folder.
    if (!may_access(folder, W_OK | X_OK)) return false;

    struct stat state {};
    if (::stat(target.c_str(), &state) != 0) return errno == ENOENT;
    if (!S_ISREG(state.st_mode) || read_only(target, state)) return false;
    // In a sticky folder (/tmp and the like) only the owner of the file or of the folder may rename
    // over it.
    const uid_t self = ::geteuid();
    if ((folder_state.st_mode & S_ISVTX) != 0 && self != 0 && state.st_uid != self && folder_state.st_uid != self) {
        return false;
    }
    return true;
}

}  // namespace sc
