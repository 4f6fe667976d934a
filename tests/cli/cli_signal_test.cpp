// Ctrl+C and termination requests sent to the real square-counter-cli program in the middle of a
// run: the first stops it like the window's stop button, a second ends it at once. POSIX only.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "imageio/image_io.h"
#include "platform/temporary_files.h"
#include "support/files.h"
#include "support/images.h"
#include "support/temp_folder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using sc::testing::names_in;
using sc::testing::read_bytes;

constexpr int kImages = 40;

struct Finished {
    int status = -1;  // the exit status, -1 when the program did not exit by itself
    std::string out;
};

class CliSignal : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(in);
        // Noisy pictures, slow enough to encode that the run is far from done after its first line.
        std::uint32_t seed = 7;
        for (int i = 0; i < kImages; ++i) {
            sc::RgbImage img = sc::testing::make_image(480, 360);
            for (std::uint8_t& v : img.pixels) {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<std::uint8_t>(seed >> 26);
            }
            sc::testing::fill_rect(img, 10, 10, 8, 8, sc::testing::kGray);
            char name[32];
            std::snprintf(name, sizeof name, "img%02d.png", i);
            const sc::Status written = sc::write_image_file((in / name).string(), img);
            ASSERT_TRUE(written.ok()) << written.error();
        }
    }

    // Starts the program on the folder, waits for its first image line on standard output, sends
    // the signals one after another, and reads the rest until the program ends.
    Finished run_and_signal(const std::vector<int>& signals) {
        int pipe_ends[2];
        if (::pipe(pipe_ends) != 0) throw std::runtime_error(std::strerror(errno));
        const std::string program = SC_CLI_PATH;
        const std::string in_text = in.string();
        const std::string out_text = out.string();
        std::vector<const char*> argv{program.c_str(), "-j", "2", "-o", out_text.c_str(), in_text.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int error =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        if (error != 0) {
            ::close(pipe_ends[0]);
            throw std::runtime_error(std::strerror(error));
        }
        Finished finished;
        bool sent = false;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            finished.out.append(buffer, static_cast<std::size_t>(got));
            if (!sent && finished.out.find("\n[1/") != std::string::npos) {
                for (int s : signals) ::kill(pid, s);
                sent = true;
            }
        }
        ::close(pipe_ends[0]);
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(sent) << "the run ended before its first image line";
        finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return finished;
    }

    // No temporary file is left, and every file under a final name is whole.
    void expect_only_whole_files() {
        for (const std::string& name : names_in(out)) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(sc::temporary_name_writer(name).has_value());
            if (name.ends_with(".png")) {
                sc::RgbImage copy;
                const sc::Status decoded = sc::decode_image_file((out / name).string(), copy);
                EXPECT_TRUE(decoded.ok()) << decoded.error();
                EXPECT_EQ(copy.width, 480);
            }
        }
    }

    // The stopped run's report: "[中止] k/n", k image lines and k table rows and copies.
    void expect_stopped_run(const Finished& run) {
        const std::regex stopped_line("\n\\[中止\\] (\\d+)/" + std::to_string(kImages) + " 件で中止しました\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.out, match, stopped_line)) << run.out;
        const std::size_t k = std::stoul(match[1].str());
        EXPECT_GE(k, 1u);
        EXPECT_LT(k, static_cast<std::size_t>(kImages));
        std::size_t image_lines = 0;
        const std::string image_mark = "/" + std::to_string(kImages) + "] img";
        for (std::size_t pos = 0; (pos = run.out.find(image_mark, pos)) != std::string::npos; ++pos) ++image_lines;
        EXPECT_EQ(image_lines, k);
        const std::string table = read_bytes(out / "square_results.csv");
        EXPECT_EQ(static_cast<std::size_t>(std::count(table.begin(), table.end(), '\n')), k + 1);
        EXPECT_NE(run.out.find("[完了] 解析結果CSVを保存しました"), std::string::npos);
        std::size_t copies = 0;
        for (const std::string& name : names_in(out)) copies += name.ends_with("_Output.png") ? 1 : 0;
        EXPECT_EQ(copies, k);
        expect_only_whole_files();
    }

    sc::testing::TempFolder folder{"cli-signal"};
    fs::path in = folder.path() / "in";
    fs::path out = folder.path() / "out";
};

TEST_F(CliSignal, InterruptStopsTheRunTabulatesTheImagesDoneAndExits130) {
    const Finished run = run_and_signal({SIGINT});
    EXPECT_EQ(run.status, 130) << run.out;
    expect_stopped_run(run);
}

TEST_F(CliSignal, TerminationRequestStopsTheRunLikeAnInterruptAndExits143) {
    const Finished run = run_and_signal({SIGTERM});
    EXPECT_EQ(run.status, 143) << run.out;
    expect_stopped_run(run);
}

TEST_F(CliSignal, SecondRequestEndsTheProgramAtOnceLeavingNoPartialFile) {
    // Two different signals: a second SIGINT sent before the first is taken would merge with it.
    const Finished run = run_and_signal({SIGINT, SIGTERM});
    EXPECT_EQ(run.status, 130) << run.out;
    // Ended before the table: the run's closing lines never came.
    EXPECT_EQ(run.out.find("[完了]"), std::string::npos) << run.out;
    expect_only_whole_files();
}

}  // namespace
