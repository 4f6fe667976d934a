// What every platform shares of the file replacement: the UTF-8 path and the user's wording.

#include <exception>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/path_text.h"
#include "text/messages.h"

namespace sc {

std::filesystem::path replaced_file(const std::filesystem::path& target) {
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error)) return target;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
    return error ? target : resolved;
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

Status replace_file_utf8(const std::string& path, std::string_view bytes) {
    try {
        const std::filesystem::path target = path_from_utf8(path);
        const std::string name = path_to_utf8(target.filename());
        if (name.empty() || name == "." || name == "..") return fail(messages::no_file_name(path));
        if (const Status replaced = replace_file(target, bytes); !replaced) {
            return fail(messages::cannot_write_file(replaced.error()));
        }
        return {};
    } catch (const std::exception& e) {
        return fail(messages::cannot_write_file(path, e.what()));
    }
}

}  // namespace sc
