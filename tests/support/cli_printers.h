#pragma once
// Printers for the command-line program's records (see printers.h), apart because their header
// brings in the settings and JSON, which most test programs do without.

#include <iosfwd>

#include "cli/cli_options.h"

namespace sc {

void PrintTo(CliRequest::Action action, std::ostream* os);

}  // namespace sc
