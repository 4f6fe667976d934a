// Interrupted runs lose nothing: the command-line program and the settings saver are killed at
// random moments, and a full disk (or a write limit) makes writes fail part-way. Every file found
// under its final name must be complete; only temporary files (".sc-<pid>-<n>.tmp") may be left over.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/paths.h"
#include "batch/run.h"
#include "fixtures.h"
#include "imageio/image_io.h"
#include "settings_pair.h"
#include "support/temp_folder.h"

extern char** environ;

namespace reliability {
namespace {

using Clock = std::chrono::steady_clock;

// Starts `program` with its standard output going to `out_file` (thrown away by default) and its
// standard error thrown away.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& out_file = "/dev/null") {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A dark noisy picture (which compresses badly, so that writes take a while) with filled squares of
// the target colours on a grid aligned with JPEG's blocks.
sc::RgbImage noisy_picture(int width, int height, SquareSet squares, std::mt19937& rng) {
    sc::RgbImage image = sc::testing::make_image(width, height);
    std::uniform_int_distribution<int> noise(0, 90);
    for (std::uint8_t& v : image.pixels) v = static_cast<std::uint8_t>(noise(rng));
    int slot = 0;
    const auto draw = [&](int count, sc::Rgb c) {
        for (int k = 0; k < count; ++k, ++slot) fill_rect(image, 32 + 48 * (slot % 6), 32 + 48 * (slot / 6), 16, 16, c);
    };
    draw(squares.gray, kGray);
    draw(squares.red, kRed);
    draw(squares.pink, kPink);
    return image;
}

using sc::testing::names_in;

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override { sc::init_image_library(); }

    // Writes `count` noisy pictures of growing size in the four formats a folder run takes and
    // returns the table lines they must give, in the order of the folder walk.
    std::map<std::string, SquareSet> make_inputs(const fs::path& folder, int count, int base_width) {
        fs::create_directories(folder);
        std::mt19937 rng(12345);
        std::map<std::string, SquareSet> expected;
        const char* const exts[] = {".png", ".jpg", ".tif", ".bmp"};
        for (int i = 0; i < count; ++i) {
            const SquareSet squares{i % 3, (i / 3) % 3, 1 + i % 2};
            char name[32];
            std::snprintf(name, sizeof name, "img%02d%s", i, exts[i % 4]);
            const sc::RgbImage picture = noisy_picture(base_width + 12 * i, 200 + 8 * i, squares, rng);
            const sc::Status written = sc::write_image_file((folder / name).string(), picture);
            if (!written) throw std::runtime_error(written.error());
            expected[name] = squares;
        }
        return expected;
    }

    sc::testing::TempFolder scratch{"interrupt"};
    fs::path root = scratch.path();
};

std::string table_text(const std::map<std::string, SquareSet>& rows) {
    std::string text = std::string("\xEF\xBB\xBF") + kTableHeader + "\n";
    for (const auto& [name, squares] : rows) {
        const sc::SquareCounts c = squares.counts();
        text += name + "," + std::to_string(c.gray) + "," + std::to_string(c.red) + "," + std::to_string(c.pink) + "," +
                std::to_string(c.total) + "\n";
    }
    return text;
}

using InterruptedCli = ScratchFolder;

TEST_F(InterruptedCli, KilledAtRandomMomentsLeavesOnlyCompleteFiles) {
    const fs::path in = root / "in";
    const std::map<std::string, SquareSet> inputs = make_inputs(in, 30, 260);

    // One complete run: what every file must be, byte for byte, whenever it is present.
    const fs::path reference = root / "reference";
    const auto started = Clock::now();
    const int status = wait_for(spawn(SC_CLI_PATH, {"-j", "2", "-q", "-o", reference.string(), in.string()}));
    const auto full_run = Clock::now() - started;
    ASSERT_TRUE(WIFEXITED(status));
    const std::string expected_table = table_text(inputs);
    ASSERT_EQ(read_bytes(reference / kTableName), expected_table);
    std::map<std::string, std::string> complete;
    for (const std::string& name : names_in(reference)) complete[name] = read_bytes(reference / name);
    ASSERT_EQ(complete.size(), inputs.size() + 1);

    // Kill moments spread over a whole run, the closing table write included; at most 50 seconds.
    const auto run_ms = std::chrono::duration_cast<std::chrono::milliseconds>(full_run).count();
    std::mt19937 rng(2024);
    std::uniform_int_distribution<long> moment(0, run_ms + run_ms / 10 + 5);
    const fs::path out = root / "out";
    const auto deadline = Clock::now() + std::chrono::seconds(50);
    int kills = 0, landed = 0, temporaries = 0, finals_checked = 0;
    while (kills < 40 && Clock::now() < deadline) {
        // Every fifth round starts from an empty folder, the others replace what earlier rounds left.
        if (kills % 5 == 0) fs::remove_all(out);
        const pid_t pid = spawn(SC_CLI_PATH, {"-j", "2", "-q", "-o", out.string(), in.string()});
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(rng)));
        ::kill(pid, SIGKILL);
        const int killed = wait_for(pid);
        ++kills;
        if (WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) ++landed;
        if (!fs::exists(out)) continue;

        for (const std::string& name : names_in(out)) {
            SCOPED_TRACE("kill " + std::to_string(kills) + ": " + name);
            if (is_temporary_name(name)) {
                ++temporaries;
                continue;
            }
            ++finals_checked;
            const auto it = complete.find(name);
            ASSERT_NE(it, complete.end()) << "a file that no complete run writes";
            const std::string bytes = read_bytes(out / name);
            if (name == kTableName) {
                const ResultsTable table = read_results_table(bytes);
                EXPECT_TRUE(table.ok) << table.problem;
                EXPECT_EQ(table.rows.size(), inputs.size());
            } else if (bytes != it->second) {
                sc::RgbImage image;
                const sc::Status decoded = sc::decode_image_file((out / name).string(), image);
                EXPECT_TRUE(decoded.ok()) << decoded.error();
            }
            EXPECT_EQ(bytes, it->second) << "differs from the complete file (" << bytes.size() << " of "
                                         << it->second.size() << " bytes)";
        }
    }
    std::printf(
        "[ kills    ] %d kills in %lld ms runs, %d during a run; %d final files checked, "
        "%d temporary files left\n",
        kills, static_cast<long long>(run_ms), landed, finals_checked, temporaries);
    EXPECT_GE(kills, 10);
    EXPECT_GE(landed, kills / 4) << "too few kills landed while the program ran";

    // The next run removes what the last killed one left, since its writer no longer runs, and says so.
    std::size_t left = 0;
    for (const std::string& name : names_in(out)) left += is_temporary_name(name) ? 1 : 0;
    const fs::path log = root / "after-kills.txt";
    ASSERT_TRUE(WIFEXITED(wait_for(spawn(SC_CLI_PATH, {"-j", "2", "-o", out.string(), in.string()}, log))));
    for (const std::string& name : names_in(out)) EXPECT_FALSE(is_temporary_name(name)) << name << " stayed";
    const std::string said = read_bytes(log);
    const std::string line = "古い一時ファイルを " + std::to_string(left) + " 件削除しました。";
    EXPECT_EQ(said.find(line) != std::string::npos, left > 0) << said;
    std::printf("[ cleanup  ] %zu temporary files left by the last kill, removed by the next run\n", left);
}

using InterruptedSettingsSave = ScratchFolder;

TEST_F(InterruptedSettingsSave, FileIsAlwaysTheOldOrTheNewText) {
    const fs::path config = root / "config.json";
    ASSERT_TRUE(sc::write_settings_file(config, settings_first()).ok());
    const std::string first = sc::serialize_settings(settings_first(), sc::kSettingsFileCrlf);
    const std::string second = sc::serialize_settings(settings_second(), sc::kSettingsFileCrlf);
    ASSERT_EQ(read_bytes(config), first);

    // How long the saver takes to start and finish its first save here (sanitizer builds start
    // slowly); the kills are spread over that time and a little more, so that they land both
    // before and during later saves.
    const auto started = Clock::now();
    const pid_t probe = spawn(SC_SETTINGS_SAVER_PATH, {config.string()});
    while (read_bytes(config) != second && Clock::now() - started < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto first_save_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    ::kill(probe, SIGKILL);
    wait_for(probe);
    ASSERT_TRUE(sc::write_settings_file(config, settings_first()).ok());

    std::mt19937 rng(7);
    std::uniform_int_distribution<long> moment(0, first_save_ms + 40);
    int landed = 0, saw_first = 0, saw_second = 0;
    for (int kill_round = 0; kill_round < 40; ++kill_round) {
        const pid_t pid = spawn(SC_SETTINGS_SAVER_PATH, {config.string()});
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(rng)));
        ::kill(pid, SIGKILL);
        const int status = wait_for(pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++landed;
        const std::string text = read_bytes(config);
        if (text == first) {
            ++saw_first;
        } else if (text == second) {
            ++saw_second;
        } else {
            ADD_FAILURE() << "round " << kill_round << ": config.json is neither text (" << text.size() << " bytes)";
        }
    }
    std::printf("[ kills    ] 40 kills, %d during saves; old/new text found %d/%d times\n", landed, saw_first,
                saw_second);
    EXPECT_EQ(landed, 40);
    EXPECT_GT(saw_second, 0) << "no save completed before a kill: the kills did not test anything";
}

// The failures of a run whose writes run out of space: for each image either a complete file or
// a summary line saying so with the failure line right after it, never a partial file or a leftover
// temporary.
void expect_clean_failures(const std::vector<std::string>& lines, const fs::path& out,
                           const std::vector<std::string>& names, int& failures) {
    failures = 0;
    const std::set<std::string> present = [&] {
        const auto v = names_in(out);
        return std::set<std::string>(v.begin(), v.end());
    }();
    for (const std::string& name : present) EXPECT_FALSE(is_temporary_name(name)) << name << " left behind";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        SCOPED_TRACE(name);
        const std::string output = sc::output_image_name(name);
        const std::string summary_start = "[" + std::to_string(i + 1) + "/" + std::to_string(names.size()) + "] " +
                                          name + ": ";
        std::size_t at = 0;
        while (at < lines.size() && lines[at].rfind(summary_start, 0) != 0) ++at;
        ASSERT_LT(at, lines.size()) << "no summary line";
        const bool failed = lines[at].ends_with(" -> " + output + " 保存失敗");
        if (failed) {
            ++failures;
            ASSERT_LT(at + 1, lines.size()) << "no failure line";
            EXPECT_EQ(lines[at + 1].rfind("  -> 画像保存失敗 (" + name + "): ", 0), 0u) << lines[at + 1];
            EXPECT_EQ(present.count(output), 0u) << "a failed write left a file under the final name";
        } else {
            ASSERT_EQ(present.count(output), 1u) << "neither the file nor a failure line";
            sc::RgbImage image;
            const sc::Status decoded = sc::decode_image_file((out / output).string(), image);
            EXPECT_TRUE(decoded.ok()) << decoded.error();
        }
    }
    if (present.count(kTableName)) {
        const ResultsTable table = read_results_table(read_bytes(out / kTableName));
        EXPECT_TRUE(table.ok) << table.problem;
        EXPECT_EQ(table.rows.size(), names.size());
    }
}

// Pictures of which the noisy ones are far larger than `limit` once encoded, the plain ones far smaller.
std::vector<std::string> mixed_sizes(const fs::path& in) {
    fs::create_directories(in);
    std::mt19937 rng(99);
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        const bool big = i % 2 == 1;
        const std::string name = std::string(big ? "big" : "small") + std::to_string(i) + ".png";
        const sc::RgbImage picture = big ? noisy_picture(400, 300, {1, 1, 0}, rng) : square_picture({1, 0, 1});
        const sc::Status written = sc::write_image_file((in / name).string(), picture);
        if (!written) throw std::runtime_error(written.error());
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());  // the order of a folder run
    return names;
}

using FullDisk = ScratchFolder;

class LineCollector : public sc::RunReporter {
public:
    void log(const std::string& line) override { lines.push_back(line); }
    void progress(std::size_t) override {}
    std::vector<std::string> lines;
};

TEST_F(FullDisk, SmallTmpfsGivesFailureLinesAndNoPartialFiles) {
    const fs::path in = root / "in";
    const std::vector<std::string> names = mixed_sizes(in);
    const fs::path disk = root / "disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                     << "); WriteLimitGivesFailureLinesAndNoPartialFiles covers failing writes";
    }
    struct Unmount {
        fs::path dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{disk};

    sc::RunParams params;
    for (const std::string& name : names) params.targets.push_back((in / name).string());
    params.out_dir = disk.string();
    params.jobs = 2;
    LineCollector reporter;
    sc::run_batch(params, reporter);

    int failures = 0;
    expect_clean_failures(reporter.lines, disk, names, failures);
    std::printf("[ disk     ] %d of %zu pictures did not fit\n", failures, names.size());
    EXPECT_GE(failures, 1) << "the disk never filled up";
}

TEST_F(FullDisk, WriteLimitGivesFailureLinesAndNoPartialFiles) {
    const fs::path in = root / "in";
    const std::vector<std::string> names = mixed_sizes(in);
    const fs::path out = root / "out";
    fs::create_directories(out);
    const fs::path log = root / "stdout.txt";

    // The command-line program with a file size limit: writes past it fail with EFBIG (SIGXFSZ is
    // ignored), as they would on a full disk with ENOSPC.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        const char* argv[] = {SC_CLI_PATH, "-j", "2", "-o", out.c_str(), in.c_str(), nullptr};
        ::execv(SC_CLI_PATH, const_cast<char**>(argv));
        ::_exit(127);
    }
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status));

    std::vector<std::string> lines;
    std::string text = read_bytes(log);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    int failures = 0;
    expect_clean_failures(lines, out, names, failures);
    EXPECT_EQ(failures, 3) << "each big picture fails, each small one is written";
    EXPECT_TRUE(fs::exists(out / kTableName));
}

}  // namespace
}  // namespace reliability
