#pragma once
// Whether this process may put a file in a place, asked before writing rather than learnt from a
// failed write, so that the settings can go elsewhere in time (file_access_<platform>.cpp).

#include <filesystem>

namespace sc {

// True when `file` exists, is not a folder, and must be left as it is: this process may not write it,
// or no one may (no write permission bit at all on POSIX systems, which would not stop the superuser;
// the read-only attribute on Windows). A rename over such a file would still succeed, so replace_file
// asks first and refuses it.
bool is_read_only_file(const std::filesystem::path& file);

// Whether replace_file could put a file at `target`, as far as permissions tell: its folder exists and
// lets this process create the temporary file and rename it over `target`, and `target` is missing or a
// regular file (through a symbolic link) that is not read-only. A folder, a FIFO or a device in the
// place counts as not replaceable.
bool can_replace_file(const std::filesystem::path& target);

}  // namespace sc
