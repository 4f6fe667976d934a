// What every platform shares of the system's failures in the user's words.

#include <new>

#include "platform/system_failure.h"
#include "text/failure_reasons.h"

namespace sc {

std::string exception_failure_text(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return std::string(failure_text(FailureCause::OutOfMemory));
    } catch (const std::system_error& e) {
        return system_failure_text(e.code());
    } catch (const std::exception& e) {
        return std::string(failure_text(FailureCause::Unknown)) + " (" + e.what() + ")";
    } catch (...) {
    }
    return std::string(failure_text(FailureCause::Unknown));
}

}  // namespace sc
