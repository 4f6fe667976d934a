#include "support/temp_folder.h"

#include <atomic>
#include <string>
#include <system_error>

#include "support/system.h"

namespace sc::testing {

namespace fs = std::filesystem;

namespace {

// Owner's rights back on every folder below `folder` (symbolic links are not followed).
void make_removable(const fs::path& folder) {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->symlink_status(ignored).type() == fs::file_type::directory) make_removable(it->path());
    }
}

}  // namespace

TempFolder::TempFolder(std::string_view label) {
    static std::atomic<int> count{0};
    path_ = fs::temp_directory_path() /
            ("sc-" + std::string(label) + "-" + std::to_string(current_process_id()) + "-" + std::to_string(count++));
    make_removable(path_);  // left over from an earlier process with the same id
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    make_removable(path_);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

}  // namespace sc::testing
