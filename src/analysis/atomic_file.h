#pragma once
// Replacing a file in one step, so that a crash, a killed process or a full disk never leaves a
// truncated file under the final name.

#include <cstddef>
#include <string>

namespace sc {

// Writes `size` bytes to a temporary file in the folder of `path` (UTF-8), flushes it to disk and
// renames it over `path` (the settings file goes the same way). On failure returns false with a
// readable `error` that names `path` and the system's reason; the temporary file is removed and an
// existing `path` is left as it was.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error);

}  // namespace sc
