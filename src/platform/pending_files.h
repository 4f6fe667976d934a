#pragma once
// The temporary files that replace_file is writing at this moment. A program that ends at once
// (std::_Exit while a worker is still writing an output file) removes them first, so that no hidden
// ".sc-<pid>-<n>.tmp" file (temporary_files.h) outlives it. Shared by every platform's replace_file.

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

namespace sc {

class PendingFiles {
public:
    // Runs `make`, which creates the temporary file `temp` and returns whether it did, and keeps
    // `temp` when it did. Both happen under the registry's lock, so that remove_all never misses a
    // file that exists. Once remove_all has run, `make` is not run and false is returned: the
    // program is ending and nothing new may be left behind.
    bool create(const std::filesystem::path& temp, const std::function<bool()>& make);

    // The writer is done with `temp`: renamed over its target or removed by the writer itself.
    void forget(const std::filesystem::path& temp);

    // Removes every file kept and refuses every later create. Safe from any thread while others
    // are in the middle of writing their files: on POSIX an open file's name goes at once; on
    // Windows the writer's file is opened to allow this and goes when the writer's handle closes,
    // at the latest when the process ends. Never throws.
    void remove_all() noexcept;

private:
    std::mutex mutex_;
    std::set<std::filesystem::path> files_;
    bool ending_ = false;
};

// The one registry of the process, which replace_file uses. Never destroyed, so that a worker
// still writing while the process ends never meets a destroyed registry.
PendingFiles& pending_temporary_files();

// pending_temporary_files().remove_all(): for the program's very end, right before it ends the
// process without waiting for the threads that may still be writing.
void remove_pending_temporary_files() noexcept;

}  // namespace sc
