// Creating folders on POSIX systems: the C++ library's own walk serves.

#include <system_error>

#include "platform/folder_create.h"
#include "platform/system_failure.h"
#include "text/failure_reasons.h"

namespace sc {

Status create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return fail(system_failure_text(error));
    if (!std::filesystem::is_directory(folder, error)) return fail(std::string(failure_text(FailureCause::NotAFolder)));
    return {};
}

}  // namespace sc
