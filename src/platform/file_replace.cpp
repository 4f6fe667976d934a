// What every platform shares of the file replacement: the UTF-8 path, the refusal of a read-only
// target and the user's wording.

#include <exception>
#include <system_error>

#include "platform/file_access.h"
#include "platform/file_replace.h"
#include "platform/path_text.h"
#include "platform/system_failure.h"
#include "text/failure_reasons.h"
#include "text/messages.h"

namespace sc {

// Text paths enter through replace_file_utf8, which converts and checks them before the platform's
// replace_file writes; failures come back as a Status.
Status refuse_read_only(const std::filesystem::path& file) {
    if (is_read_only_file(file))
        return fail(path_to_utf8(file) + ": " + std::string(failure_text(FailureCause::ReadOnlyFile)));
    return {};
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    // A bare "a.csv" has an empty parent, which names no directory to the system, so "." stands
    // in; "out/a.csv" gives "out".
    return folder.empty() ? std::filesystem::path(".") : folder;
}

Status replace_file_utf8(const std::string& path, std::string_view bytes) {
    try {
        const std::filesystem::path target = path_from_utf8(path);
        const std::string name = path_to_utf8(target.filename());
        // "out/" has an empty last part, while "." and ".." are their own; each stops here before
        // anything is written.
        if (name.empty() || name == "." || name == "..") return fail(messages::no_file_name(path));
        if (const Status replaced = replace_file(target, bytes, LinkAtTarget::Replace); !replaced) {
            // This error already starts with the path, unlike the exception text below, which gets
            // it added.
            return fail(messages::cannot_write_file(replaced.error()));
        }
        return {};
    } catch (const std::exception& e) {
        return fail(messages::cannot_write_file(path, exception_failure_text(std::current_exception())));
    }
}

}  // namespace sc
