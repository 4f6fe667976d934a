#pragma once
// The temporary files that the one-step writes (replace_file, the streamed copies) make beside the
// file they replace. Their names are short and of one length, so that any name the file system takes
// for the final file can be written: ".sc-<writer's process id>-<number>.tmp", both parts 8 hex
// digits. The writer's id in the name lets a later run tell the files of a writer that was killed
// (or lost its power) from those that a running writer is still writing
// (temporary_files_<platform>.cpp for what asks the system).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sc {

// A new name, with this process's id and a number that no other name of this process has.
std::string new_temporary_name();

// The id of the process that made a name new_temporary_name gave; none for any other name.
std::optional<std::uint32_t> temporary_name_writer(std::string_view name);

// The system's id of this process.
std::uint32_t current_process_id();

// Whether a process with this id is running now (one that this process may not look at counts).
bool process_is_running(std::uint32_t id);

// Makes a new, empty temporary file in `folder` for `target` and keeps it in the list of files
// being written (pending_temporary_files), so that an abrupt end removes it. The caller writes it,
// then puts it in place or removes it, and forgets it in the list. Fails with "<target>: <reason>".
Result<std::filesystem::path> create_temporary_file(const std::filesystem::path& folder,
                                                    const std::filesystem::path& target);

// Whether `file` (a temporary file whose encoder failed for a reason it did not name) can take more
// bytes now: appends some and takes them away again. The system's reason when it cannot
// ("<reason>", such as a full disk), else success.
Status probe_file_write(const std::filesystem::path& file);

// Removes the files in `folder` with names that new_temporary_name gives whose writer is no longer
// running, or that nobody has changed for a day (the id may belong to another program by now).
// Returns how many were removed; a folder that cannot be listed has none. Never throws.
std::size_t remove_stale_temporary_files(const std::filesystem::path& folder);

}  // namespace sc
