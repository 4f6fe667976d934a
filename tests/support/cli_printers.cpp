/*
 * Writes an action as its bare enumerator name, and a value outside the four cases as its number,
 * so a failure message still identifies it.
 */
#include "support/cli_printers.h"

#include <ostream>

namespace sc {

void PrintTo(CliRequest::Action action, std::ostream* os) {
    switch (action) {
        case CliRequest::Action::Run: *os << "Run"; return;
        case CliRequest::Action::Help: *os << "Help"; return;
        case CliRequest::Action::Version: *os << "Version"; return;
        case CliRequest::Action::SaveConfig: *os << "SaveConfig"; return;
    }
    *os << "CliRequest::Action(" << static_cast<int>(action) << ")";
}

}  // namespace sc
