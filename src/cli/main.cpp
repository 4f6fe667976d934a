// square-counter-cli: the window's run without the window, for scripts and large folders.

#include <cstdio>
#include <iostream>
#include <thread>

#include "batch/paths.h"
#include "batch/results_table.h"
#include "batch/run.h"
#include "cli_options.h"
#include "platform/command_line.h"
#include "platform/conventions.h"
#include "platform/file_replace.h"
#include "platform/folder_create.h"
#include "platform/path_text.h"
#include "platform/stop_signals.h"
#include "settings/settings.h"
#include "text/messages.h"

namespace {

// Without -q the whole log goes to standard output, the failure lines in their place among the
// others (also sending them to standard error would show them twice on a terminal). With -q standard
// output stays silent, but the failure lines go to standard error: a quiet run must not hide them.
class ConsoleReporter : public sc::RunReporter {
public:
    ConsoleReporter(bool quiet, bool keep_details) : quiet_(quiet), keep_details_(keep_details) {}

    void log(const std::string& line) override {
        if (!quiet_) std::cout << line << '\n' << std::flush;
    }
    void log_failure(const std::string& line) override {
        if (quiet_) {
            std::cerr << line << '\n' << std::flush;
        } else {
            log(line);
        }
    }
    void progress(std::size_t) override {}
    void image_analysed(std::size_t, const std::string& orig_filename, const sc::SquareCounts&,
                        const std::vector<sc::SquareBox>& boxes) override {
        if (!keep_details_) return;
        for (const sc::SquareBox& box : boxes) details.push_back({orig_filename, box});
    }

    std::vector<sc::DetailRow> details;

private:
    bool quiet_;
    bool keep_details_;
};

// Exit statuses besides 0 (everything read and written) and 2 (invalid input, nothing run).
constexpr int kNoTable = 1;       // nothing readable, or a table (or --save-config's file) could not be written
constexpr int kSomeFailures = 3;  // the table is written, but images were not read or copies not written

int run_status(const sc::RunOutcome& outcome) {
    if (outcome.table != sc::TableStatus::Written) return kNoTable;
    if (outcome.unreadable > 0 || outcome.not_saved > 0) return kSomeFailures;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that every thread leaves the requests to the listener. The source
    // is never destroyed: the listener may still use it while the program ends.
    static sc::StopSource& stop = *new sc::StopSource;
    sc::listen_for_stop_requests(stop);
    sc::use_utf8_console_output();

    const std::vector<std::string> args = sc::utf8_arguments(argc, argv);
    const sc::Settings defaults = sc::build_defaults(sc::home_folder());
    const sc::Result<sc::CliRequest> parsed =
        sc::parse_command_line(args, defaults, std::thread::hardware_concurrency(), sc::default_memory_budget());
    if (!parsed) {
        std::cerr << parsed.error() << '\n';
        return 2;
    }
    const sc::CliRequest& request = parsed.value();
    if (request.action == sc::CliRequest::Action::Help) {
        std::cout << sc::cli_help_text();
        return 0;
    }
    if (request.action == sc::CliRequest::Action::Version) {
        std::cout << sc::cli_version_text();
        return 0;
    }

    if (!request.save_config_file.empty()) {
        const sc::Status saved =
            sc::write_settings_file(sc::path_from_utf8(request.save_config_file), request.settings_to_save);
        if (!saved) {
            std::cerr << sc::messages::settings_not_saved(saved.error()) << '\n';
            return kNoTable;
        }
    }
    if (request.action == sc::CliRequest::Action::SaveConfig) return 0;

    sc::RunParams run = request.run;
    run.stop = stop.token();
    if (const sc::Status created = sc::create_folders(sc::path_from_utf8(run.out_dir)); !created) {
        std::cerr << sc::messages::cannot_create_output_folder(run.out_dir, created.error()) << '\n';
        return 2;
    }

    ConsoleReporter reporter(request.quiet, !request.details_file.empty());
    for (const std::string& line : sc::run_header_lines(run.targets.size(), run.out_dir, run.analysis.t_gray,
                                                        run.analysis.t_red, run.analysis.t_pink)) {
        reporter.log(line);
    }
    const sc::RunOutcome outcome = sc::run_batch(run, reporter);

    int status = run_status(outcome);
    if (!request.details_file.empty()) {
        const std::string text = sc::details_table_text(reporter.details, sc::platform_line_end());
        if (const sc::Status written = sc::replace_file_utf8(request.details_file, text); !written) {
            std::cerr << sc::messages::details_not_saved(written.error()) << '\n';
            status = kNoTable;
        }
    }
    std::cout << std::flush;
    // A stopped run has written what it did; the status says that it was stopped, as a shell expects
    // of a program ended by the request.
    if (const int requested = sc::stop_request_status(); requested != 0) return requested;
    return status;
}
