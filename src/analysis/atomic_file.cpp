#include "analysis/atomic_file.h"

#include <exception>
#include <filesystem>
#include <string_view>

#include "platform/file_replace.h"
#include "platform/path_text.h"

namespace sc {

std::string extension_of_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    if (std::string_view(name).substr(0, dot).find_first_not_of('.') == std::string_view::npos) return {};
    return name.substr(dot);
}

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error) {
    try {
        const std::filesystem::path target(std::u8string(path.begin(), path.end()));
        const std::string name = path_to_utf8(target.filename());
        if (name.empty() || name == "." || name == "..") {
            error = "ファイル名がありません: " + path;
            return false;
        }
        const std::string_view bytes(static_cast<const char*>(data), size);
        if (const auto failure = files::replace_file(target, bytes)) {
            error = "ファイルを書き込めません (" + *failure + ")";
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = "ファイルを書き込めません (" + path + "): " + e.what();
        return false;
    }
}

}  // namespace sc
