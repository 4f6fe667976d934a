// The system on POSIX systems: programs run through the shell, each argument single-quoted.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "support/files.h"
#include "support/system.h"

namespace sc::testing {

long current_process_id() { return static_cast<long>(::getpid()); }

// Builds one shell command, blocks in std::system until it ends, then reads the two files back.
// The scratch folder must exist: if a redirection fails, the shell reports an error without
// starting the program.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& scratch_folder) {
    const std::filesystem::path out = scratch_folder / "stdout";
    const std::filesystem::path err = scratch_folder / "stderr";
    std::string command = shell_quote(program.string());
    for (const std::string& arg : args) command += " " + shell_quote(arg);
    command += " </dev/null >" + shell_quote(out.string()) + " 2>" + shell_quote(err.string());
    ProgramRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so it has to be unpacked; -1 means no
    // child could be run. A program the shell cannot find gives 127.
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_bytes(out);
    run.err = read_bytes(err);
    return run;
}

bool make_file_symlink(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why) {
    std::error_code error;
    std::filesystem::create_symlink(target, link, error);
    // On success the caller's text in why is left untouched.
    if (error) why = error.message();
    return !error;
}

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link, std::string& why) {
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    if (error) why = error.message();
    return !error;
}

bool remove_folder_link(const std::filesystem::path& link) {
    std::error_code error;
    // Removes the link without following it. The result is false both on an error and when nothing
    // was there.
    return std::filesystem::remove(link, error);
}

bool is_file_symlink(const std::filesystem::path& path) {
    std::error_code error;
    // A missing path gives false, not an exception.
    return std::filesystem::is_symlink(path, error);
}

}  // namespace sc::testing
