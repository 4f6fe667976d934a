/*
 * Turns a filesystem path into UTF-8 bytes held in a std::string.
 */
#include "settings/file_replace.h"

namespace sc::files {

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace sc::files
