#pragma once
// Command-line options of square-counter-cli, read into a run request. Pure: touches no file
// except a settings file named with --config, an examples file named with --learn and its pictures,
// and the folder tree of INPUT (to collect targets); writes none.

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "batch/run.h"
#include "settings/settings.h"

namespace sc {

struct CliRequest {
    // SaveConfig: --save-config without INPUT; only the settings file is written.
    enum class Action { Run, Help, Version, SaveConfig };
    Action action = Action::Run;
    RunParams run;
    std::string details_file;  // empty: no per-square table
    bool quiet = false;
    // --save-config FILE: the settings in effect (learned ones with --learn), as config.json holds
    // them, to be written there before the run.
    std::string save_config_file;  // empty: none
    Settings settings_to_save;
};

// `args` without the program name. `default_memory_budget` is the run's memory budget unless
// --max-memory sets one (0: none). `defaults` gives the values of options not given (and the
// default output folder); --config FILE replaces them with that file's values (a file that is missing
// or cannot be used is refused, naming the reason). Every option that names a file reads it as INPUT is
// read (path_text). "--" ends the options: what follows is INPUT. A refusal's text is
// the message for standard error; the program then exits with status 2. With --learn FILE the examples
// file and the pictures it names are read and the settings learned from them (over the others given)
// are the run's.
Result<CliRequest> parse_command_line(const std::vector<std::string>& args, const Settings& defaults,
                                      unsigned default_jobs, std::uint64_t default_memory_budget = 0);

std::string cli_help_text();
std::string cli_version_text();

}  // namespace sc
