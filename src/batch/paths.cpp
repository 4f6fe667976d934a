#include "batch/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sc {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
bool is_separator(char c) { return c == '\\' || c == '/'; }
#else
constexpr char kSeparator = '/';
bool is_separator(char c) { return c == '/'; }
#endif

// Names and paths travel through the program as UTF-8 text.
fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string to_utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Only ASCII letters matter for the extensions we compare against: no other character
// lower-cases to one of them.
std::string ascii_lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool has_valid_ext(const std::string& name, const std::vector<std::string>& valid_exts) {
    const std::string lower = ascii_lower(name);
    return std::any_of(valid_exts.begin(), valid_exts.end(),
                       [&](const std::string& ext) { return lower.ends_with(ext); });
}

void walk_folder(const std::string& folder, const std::vector<std::string>& valid_exts,
                 std::vector<std::string>& out) {
    std::error_code ec;
    fs::directory_iterator it(to_path(folder), ec);
    if (ec) return;  // a folder that cannot be listed is skipped
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        const std::string name = to_utf8(entry.path().filename());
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

std::string join_path(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const bool ends_with_separator = is_separator(folder.back());
#ifdef _WIN32
    const bool bare_drive = folder.size() == 2 && folder[1] == ':';
#else
    const bool bare_drive = false;
#endif
    if (ends_with_separator || bare_drive) return folder + name;
    return folder + kSeparator + name;
}

std::string final_component(const std::string& path) {
    std::size_t pos = path.size();
    while (pos > 0 && !is_separator(path[pos - 1])) {
#ifdef _WIN32
        if (path[pos - 1] == ':' && pos == 2) break;
#endif
        --pos;
    }
    return path.substr(pos);
}

std::string output_image_name(const std::string& orig_filename) {
    const std::size_t dot = orig_filename.rfind('.');
    const bool has_ext = dot != std::string::npos &&
                         orig_filename.find_first_not_of('.') < dot;
    if (!has_ext) return orig_filename + "_Output";
    return orig_filename.substr(0, dot) + "_Output" + orig_filename.substr(dot);
}

std::vector<std::string> collect_targets(const std::string& file_text, const std::string& folder_text,
                                         const std::vector<std::string>& valid_exts) {
    std::error_code ec;
    if (!file_text.empty() && fs::is_regular_file(to_path(file_text), ec)) return {file_text};
    std::vector<std::string> out;
    if (!folder_text.empty() && fs::is_directory(to_path(folder_text), ec)) {
        walk_folder(folder_text, valid_exts, out);
    }
    return out;
}

}  // namespace sc
