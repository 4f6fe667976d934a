#pragma once
// What the tests ask of the system itself (system_<platform>.cpp): this process's id, running another
// program with its output caught, and symbolic links, which std::filesystem cannot make or see on
// every platform (not with MinGW's C++ library on Windows).

#include <filesystem>
#include <string>
#include <vector>

namespace sc::testing {

// The id the system gives this process (never 0: on Windows _getpid is not the system's id).
long current_process_id();

struct ProgramRun {
    int status = -1;  // the exit status; -1 when the program did not end normally
    std::string out;  // its standard output, byte for byte
    std::string err;  // its standard error
};

// Runs `program` with the UTF-8 `args`, each arriving as one argument whatever it holds (spaces,
// quotes, non-ASCII characters), and waits for it to end. Its standard input is empty; its output
// goes through files in `scratch_folder` ("stdout", "stderr"), which it replaces.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& scratch_folder);

// Makes `link` a symbolic link to the file `target` (a relative target is taken from the link's
// folder). False, with the system's reason in `why`, where this system or this user may not make one
// (Windows without developer mode or the right to make links).
bool make_file_symlink(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why);

// Makes `link` a link to the folder `target` (a relative target is taken from the link's folder): a
// symbolic link where the system lets this user make one, else on Windows a junction, else under
// wine (whose links are stubs) a Unix symbolic link, which wine shows as a reparse point. False,
// with the reasons in `why`, when none could be made.
bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why);

// Removes a link that make_folder_link made, not what it points to (MinGW's remove_all, not seeing
// the link, would empty its target, and loop for ever in a link to its own folder).
bool remove_folder_link(const std::filesystem::path& link);

// Whether `path` is a symbolic link itself (not what it points to).
bool is_file_symlink(const std::filesystem::path& path);

}  // namespace sc::testing
