/*
 * Checks that a path ends in a usable file name, then hands the bytes to files::replace_file.
 * Failures, whether returned or thrown as std::exception, come back as false with a text in
 * `error`.
 */
#include "analysis/atomic_file.h"

#include <exception>
#include <filesystem>
#include <string_view>

#include "platform/file_replace.h"
#include "platform/path_text.h"

namespace sc {

bool write_file_atomically(const std::string& path, const void* data, std::size_t size, std::string& error) {
    try {
        const std::filesystem::path target = path_from_utf8(path);
        const std::string name = path_to_utf8(target.filename());
        // "out/" has an empty last part, and "." and ".." name folders, so none of them can be
        // replaced by a file.
        if (name.empty() || name == "." || name == "..") {
            error = "ファイル名がありません: " + path;
            return false;
        }
        // Only a view: `data` must stay valid until replace_file returns.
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
