#include "platform/pending_files.h"

#include <system_error>

namespace sc {

bool PendingFiles::create(const std::filesystem::path& temp, const std::function<bool()>& make) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ending_) return false;
    // Kept before it is made: should keeping it fail (out of memory), nothing has been made yet.
    const auto [kept, inserted] = files_.insert(temp);
    if (!make() && inserted) files_.erase(kept);
    return true;
}

void PendingFiles::forget(const std::filesystem::path& temp) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.erase(temp);
}

void PendingFiles::remove_all() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    for (const std::filesystem::path& file : files_) {
        std::error_code ignored;  // a file its writer renamed or removed meanwhile is already gone
        std::filesystem::remove(file, ignored);
    }
    files_.clear();
}

PendingFiles& pending_temporary_files() {
    static PendingFiles* const registry = new PendingFiles;
    return *registry;
}

void remove_pending_temporary_files() noexcept { pending_temporary_files().remove_all(); }

}  // namespace sc
