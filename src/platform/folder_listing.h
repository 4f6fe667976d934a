#pragma once
// The entries of one folder, as a walk needs them: each entry's name and whether it is a file, a
// folder, or a link to a folder (a symbolic link, or on Windows a junction), which a walk must not
// enter. std::filesystem cannot tell the last everywhere (MinGW's C++ library reports no link on
// Windows), nor list folders whose paths pass MAX_PATH there; folder_listing_<platform>.cpp asks the
// system itself.

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace sc {

struct FolderEntry {
    enum class Kind { File, Folder, LinkToFolder };
    std::string name;  // UTF-8, the name alone
    Kind kind = Kind::File;
};

// The folder's entries in the order the system lists them, "." and ".." left out. Anything that is
// not a folder or a link to one (a file, a link to a file, a broken link, a device) is a File. A
// folder that cannot be listed, or whose listing breaks off, fails with the system's reason in the
// user's words.
Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

}  // namespace sc
