#pragma once
// What only the Windows tests ask of the system (system_windows.cpp).

#include <filesystem>
#include <string>

#include "support/system.h"

namespace sc::testing {

// Runs `program` with `arguments` as the rest of its command line, unquoted: the program splits it
// itself, as every Windows program does with what a user typed in cmd or a shortcut holds.
ProgramRun run_command_line(const std::filesystem::path& program, const std::string& arguments,
                            const std::filesystem::path& scratch_folder);

}  // namespace sc::testing
