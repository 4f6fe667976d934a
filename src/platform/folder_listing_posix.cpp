// Folder listings on POSIX systems: std::filesystem sees symbolic links here.

#include <system_error>

#include "platform/folder_listing.h"
#include "platform/path_text.h"
#include "platform/system_failure.h"

namespace sc {

namespace fs = std::filesystem;

Result<std::vector<FolderEntry>> list_folder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(system_failure_text(ec));
    std::vector<FolderEntry> entries;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        FolderEntry found{path_to_utf8(entry.path().filename()), FolderEntry::Kind::File};
        std::error_code type_ec;
        // is_directory follows links, so a link to a folder gets in here and is_symlink tells it
        // apart; a broken link stays a File. Errors go to type_ec, not ec, so one unreadable entry
        // does not fail the listing.
        if (entry.is_directory(type_ec)) {
            std::error_code link_ec;
            found.kind = entry.is_symlink(link_ec) ? FolderEntry::Kind::LinkToFolder : FolderEntry::Kind::Folder;
        }
        entries.push_back(std::move(found));
    }
    // A failed increment ends the loop too, so only ec tells a listing that broke off from a
    // complete one.
    if (ec) return fail(system_failure_text(ec));
    return entries;
}

}  // namespace sc
