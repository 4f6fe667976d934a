/*
 * Converts paths to UTF-8 text and back, and builds comparison keys and joined names from that
 * text alone, without asking the file system.
 */
#include "platform/path_text.h"

#include "platform/conventions.h"
#include "text/text_rules.h"

namespace sc {

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

std::string path_key(const std::filesystem::path& path) {
    const std::string text = path_to_utf8(path);
    return kCaseInsensitiveNames ? fold_name_case(text) : text;
}

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // A separator after "D:" would turn the drive's current folder into its root, so "D:" and "a"
    // give "D:a".
    if (is_path_separator(folder.back()) || is_bare_drive(folder)) return folder + name;
    return folder + kPathSeparator + name;
}

}  // namespace sc
