/*
 * Finds the image files a run works on and derives names from their paths. find_targets() takes a
 * single file if one is given, and otherwise has walk_folder() descend through the folder, adding
 * to one CollectedTargets. Folders that cannot be listed are recorded there beside the targets,
 * and the walk goes on with the rest.
 */
#include "batch/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/conventions.h"
#include "platform/folder_listing.h"
#include "platform/path_text.h"
#include "text/text_rules.h"

namespace sc {
namespace fs = std::filesystem;

namespace {

// Only the name is lowered, so the entries of `valid_exts` must be lower case and carry their dot:
// "A.JPG" matches ".jpg".
bool has_valid_ext(const std::string& name, const std::vector<std::string>& valid_exts) {
    const std::string lower = ascii_lower(name);
    return std::any_of(valid_exts.begin(), valid_exts.end(),
                       [&](const std::string& ext) { return lower.ends_with(ext); });
}

void walk_folder(const std::string& folder, const std::vector<std::string>& valid_exts, CollectedTargets& out) {
    const Result<std::vector<FolderEntry>> listed = list_folder(path_from_utf8(folder));
    if (!listed) {
        out.unlisted.push_back({folder, listed.error()});
        return;
    }
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    for (const FolderEntry& entry : listed.value()) {
        switch (entry.kind) {
            case FolderEntry::Kind::File: files.push_back(entry.name); break;
            case FolderEntry::Kind::Folder: subfolders.push_back(entry.name); break;
            // Following links could lead back to a folder above and make the recursion endless.
            case FolderEntry::Kind::LinkToFolder: break;  // a folder, but not walked into
        }
    }
    // UTF-8 byte order is code point order.
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        if (has_valid_ext(name, valid_exts)) out.targets.push_back(join_path(folder, name));
    }
    // A folder's own files come before those of its subfolders.
    for (const std::string& name : subfolders) walk_folder(join_path(folder, name), valid_exts, out);
}

}  // namespace

const std::vector<std::string>& default_valid_exts() {
    static const std::vector<std::string> exts{".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp"};
    return exts;
}

std::string final_component(const std::string& path) {
    std::size_t pos = path.size();
    while (pos > 0 && !is_path_separator(path[pos - 1])) {
        // Stops behind a drive prefix that has no separator: where "C:" counts as a bare drive,
        // "C:a.png" gives "a.png". A path ending in a separator gives an empty string.
        if (pos == 2 && is_bare_drive(std::string_view(path).substr(0, 2))) break;
        --pos;
    }
    return path.substr(pos);
}

// The suffix goes before the extension, so "a.tif" becomes "a_Output.tif"; with no extension it
// ends the name.
std::string output_image_name(const std::string& orig_filename) {
    const std::string ext = extension_of_name(orig_filename);
    return orig_filename.substr(0, orig_filename.size() - ext.size()) + "_Output" + ext;
}

CollectedTargets find_targets(const std::string& file_text, const std::string& folder_text,
                              const std::vector<std::string>& valid_exts) {
    std::error_code ec;
    // An existing file wins over the folder, and its extension is not checked. With `ec`, a failed
    // query counts as "no such file" instead of throwing.
    if (!file_text.empty() && fs::is_regular_file(path_from_utf8(file_text), ec)) return {{file_text}, {}};
    CollectedTargets out;
    if (!folder_text.empty() && fs::is_directory(path_from_utf8(folder_text), ec)) {
        walk_folder(folder_text, valid_exts, out);
    }
    return out;
}

// Drops the list of unreadable folders; a caller that must report them needs find_targets().
std::vector<std::string> collect_targets(const std::string& file_text, const std::string& folder_text,
                                         const std::vector<std::string>& valid_exts) {
    return find_targets(file_text, folder_text, valid_exts).targets;
}

}  // namespace sc
