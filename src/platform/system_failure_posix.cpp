// System failures in the user's words on POSIX systems, where every code is an errno value.

#include <cerrno>

#include "platform/system_failure.h"
#include "text/failure_reasons.h"

namespace sc {

std::string system_failure_text(const std::error_code& error) {
    std::optional<FailureCause> cause = cause_of_error(error);
    // Not among the portable conditions, but to the user the same as a full disk.
    if (!cause && error.default_error_condition() == std::error_condition(EDQUOT, std::generic_category()))
        cause = FailureCause::DiskFull;
    return system_failure_text(cause, error.message());
}

}  // namespace sc
