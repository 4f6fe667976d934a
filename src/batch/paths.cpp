#include "batch/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/conventions.h"
#include "platform/path_text.h"
#include "text/text_rules.h"

namespace sc {
namespace fs = std::filesystem;

namespace {

bool has_valid_ext(const std::string& name, const std::vector<std::string>& valid_exts) {
    const std::string lower = ascii_lower(name);
    return std::any_of(valid_exts.begin(), valid_exts.end(),
                       [&](const std::string& ext) { return lower.ends_with(ext); });
}

void walk_folder(const std::string& folder, const std::vector<std::string>& valid_exts, std::vector<std::string>& out) {
    std::error_code ec;
    fs::directory_iterator it(path_from_utf8(folder), ec);
    if (ec) return;  // a folder that cannot be listed is skipped
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        const std::string name = path_to_utf8(entry.path().filename());
        std::error_code type_ec;
        if (entry.is_directory(type_ec)) {
            // A link to a folder counts as a folder, but is not walked into.
            std::error_code link_ec;
            if (!entry.is_symlink(link_ec)) subfolders.push_back(name);
        } else {
            files.push_back(name);
        }
    }
    if (ec) return;
    // UTF-8 byte order is code point order.
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
        if (has_valid_ext(name, valid_exts)) out.push_back(join_path(folder, name));
    }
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
        if (pos == 2 && is_bare_drive(std::string_view(path).substr(0, 2))) break;
        --pos;
    }
    return path.substr(pos);
}

std::string output_image_name(const std::string& orig_filename) {
    const std::string ext = extension_of_name(orig_filename);
    return orig_filename.substr(0, orig_filename.size() - ext.size()) + "_Output" + ext;
}

std::vector<std::string> collect_targets(const std::string& file_text, const std::string& folder_text,
                                         const std::vector<std::string>& valid_exts) {
    std::error_code ec;
    if (!file_text.empty() && fs::is_regular_file(path_from_utf8(file_text), ec)) return {file_text};
    std::vector<std::string> out;
    if (!folder_text.empty() && fs::is_directory(path_from_utf8(folder_text), ec)) {
        walk_folder(folder_text, valid_exts, out);
    }
    return out;
}

}  // namespace sc
