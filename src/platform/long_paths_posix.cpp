// Paths of any length on POSIX systems: the system takes them as they are.

#include "platform/long_paths.h"

namespace sc {

std::filesystem::path long_path_form(const std::filesystem::path& path) { return path; }

std::string long_path_text(std::string_view utf8_path) { return std::string(utf8_path); }

}  // namespace sc
