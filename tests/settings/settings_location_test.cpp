// Where the settings file lives when the program's folder or the file itself cannot be written, what
// happens to a file that cannot be read, and the per-user folder. POSIX only: the cases are made of
// file modes, FIFOs and users.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/user_config_folder.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/param_names.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

namespace sc {
namespace {

namespace fs = std::filesystem;
using sc::testing::read_bytes;
using sc::testing::write_bytes;

// The paths of one case. root is kept so that the report can replace it with "<root>"; beside()
// and per_user() are the two places where config.json may live.
struct Places {
    fs::path root;     // the temporary folder
    fs::path program;  // the program's folder
    fs::path user;     // the per-user folder; made by the first save unless a case makes it
    fs::path beside() const { return program / "config.json"; }
    fs::path per_user() const { return user / "config.json"; }
};

// chmod sets the mode exactly, whatever the umask is. A failure throws, so no case goes on with
// permissions other than the ones it names.
void set_mode(const fs::path& path, mode_t mode) {
    if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("chmod failed: " + path.string());
}

// The test's own user creates these folders but the saver may run as another user, so both
// square-counter and its parent .config are opened to everyone. The home folder above them is
// opened by the test body.
void make_user_folder(const Places& places) {
    fs::create_directories(places.user);
    set_mode(places.user.parent_path(), 0777);
    set_mode(places.user, 0777);
}

std::string min_area_of(const Settings& values) { return field_text(values["min_area"]); }

// Loads as start-up does. Should the load open a FIFO and wait for a writer, the FIFO is given one
// after a second, so that the test reports the wait instead of hanging.
LoadedSettings load_watched(const SettingsLocation& where, const Settings& defaults, bool& quick) {
    // The explicit async policy matters: a deferred task would never become ready and the loop
    // below would not end. The captured references stay valid because get() is reached before this
    // function returns.
    std::future<LoadedSettings> loading =
        std::async(std::launch::async, [&] { return load_settings(where, defaults); });
    // Measured once, before any FIFO is given a writer, so a load that had to be released still
    // counts as having waited.
    quick = loading.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    while (loading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        // The load may be waiting on either path. With O_NONBLOCK, opening a FIFO that has no
        // reader fails at once instead of hanging here too; if a reader is waiting, the open and
        // close give it an end of file. Without O_CREAT and O_TRUNC, missing and regular files
        // stay as they are.
        for (const fs::path& file : {where.file, where.first_read}) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    return loading.get();
}

// A first start, a save of min_area 7 the way the window saves, and a second start, told as text
// (paths below the temporary folder start with "<root>").
std::string first_start_save_and_restart(const Places& places) {
    const Settings defaults = build_defaults("/home/tester");
    // The temporary folder's path is replaced just at the start of the text. That also suits error
    // messages that begin with a path, such as "<root>/home/.config/square-counter/config.json:
    // ...".
    const auto shown = [&](const fs::path& path) {
        std::string text = path.string();
        if (text.rfind(places.root.string(), 0) == 0) text.replace(0, places.root.string().size(), "<root>");
        return text;
    };
    std::string report;

    const SettingsLocation where = choose_settings_location(places.program, places.user);
    bool quick = false;
    const LoadedSettings first = load_watched(where, defaults, quick);
    report += "saves go to: " + shown(where.file) + "\n";
    report += std::string("load: ") + (quick ? "quick" : "waited") + "\n";
    report += "first start min_area: " + min_area_of(first.values) + "\n";

    Settings config = first.values;
    config["min_area"] = 7;
    // Starts as success, so that the save below goes ahead unless moving the old file aside fails.
    Status saved = {};
    report += "moved aside: ";
    // An unusable file is moved away before the save, which would otherwise replace its content.
    if (first.unusable) {
        const Result<fs::path> moved = move_settings_aside(where.file);
        if (moved) {
            report += shown(moved.value());
        } else {
            // A failed move stands as the result of the save: the save is skipped, the file stays
            // where it is and the error appears on the "save:" line.
            saved = fail(moved.error());
        }
    }
    report += "\n";
    if (saved) saved = save_settings(where, config);
    report += "save: " + (saved ? std::string("ok") : "failed: " + shown(saved.error())) + "\n";

    // The location is chosen afresh, as a new process would do, because the save may have created
    // a per-user file that now has to be found.
    const SettingsLocation again = choose_settings_location(places.program, places.user);
    report += "restart min_area: " + min_area_of(load_settings(again, defaults).values) + "\n";
    return report;
}

// One row of the table: arrange prepares the files, the report is compared as a whole, and check
// looks at what is left on disk.
struct LocationCase {
    std::string name;
    std::function<void(const Places&)> arrange;                       // files and modes, made by the test's own user
    std::string report;                                               // as first_start_save_and_restart tells it
    std::function<void(const Places&)> check = [](const Places&) {};  // the files afterwards
};

const std::string kBeside = "<root>/program/config.json";
const std::string kPerUser = "<root>/home/.config/square-counter/config.json";
// The 3 differs from the default 15 and the saved 7, so each min_area in a report shows whether it
// came from this old file, the defaults or the save.
const std::string kOld = R"({"min_area": 3})";

// Builds the expected text, which must match first_start_save_and_restart character for character.
// "load: quick" is fixed, so every case also requires the load to end within a second. An empty
// `moved` means that nothing was set aside.
std::string report(const std::string& file, const std::string& first, const std::string& moved, const std::string& save,
                   const std::string& restart) {
    return "saves go to: " + file + "\nload: quick\nfirst start min_area: " + first + "\nmoved aside: " + moved +
           "\nsave: " + save + "\nrestart min_area: " + restart + "\n";
}

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the raw
// bytes of the struct.
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class SettingsLocationTable : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocationTable, FirstStartSaveAndRestart) {
    // Root passes permission checks regardless of modes such as 0555 or 0444, so the cases mean
    // something only when run as an ordinary user.
    if (!sc::testing::can_run_unprivileged()) GTEST_SKIP() << "no unprivileged user to run as";
    sc::testing::TempFolder temp("location");
    const Places places{temp.path(), temp / "program", temp / "home" / ".config" / "square-counter"};
    // Open to every user: the case may run as "nobody".
    set_mode(temp.path(), 0777);
    fs::create_directories(places.program);
    // Home must be writable for the other user, since the first save may have to create .config
    // and square-counter below it.
    fs::create_directories(temp / "home");
    set_mode(temp / "home", 0777);
    set_mode(places.program, 0777);
    // Runs after the folders are opened, so that a mode set by the case, such as 0555 on the
    // program folder, is not overwritten.
    GetParam().arrange(places);

    EXPECT_EQ(sc::testing::run_unprivileged([&] { return first_start_save_and_restart(places); }), GetParam().report);
    // Makes the program folder writable again; otherwise an ordinary user could not delete the
    // files in it when the temporary folder is cleaned up.
    set_mode(places.program, 0777);
    GetParam().check(places);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsLocationTable,
    ::testing::Values(
        LocationCase{"WritableProgramFolder", [](const Places&) {}, report(kBeside, "15", "", "ok", "7"),
                     [](const Places& p) { EXPECT_FALSE(fs::exists(p.user)); }},
        LocationCase{"UnwritableProgramFolder", [](const Places& p) { set_mode(p.program, 0555); },
                     report(kPerUser, "15", "", "ok", "7"),
                     [](const Places& p) { EXPECT_FALSE(fs::exists(p.beside())); }},
        LocationCase{"WritableFileInUnwritableFolder",
                     [](const Places& p) {
                         // The file has to be written before the folder becomes read-only, since
                         // creating it needs write permission on the folder. Its own mode 0666
                         // leaves the folder as the sole obstacle: the 3 is read from here, but
                         // saves go to the per-user file.
                         write_bytes(p.beside(), kOld);
                         set_mode(p.beside(), 0666);
                         set_mode(p.program, 0555);
                     },
                     report(kPerUser, "3", "", "ok", "7"),
                     [](const Places& p) { EXPECT_EQ(read_bytes(p.beside()), kOld); }},
        LocationCase{"ReadOnlyFileBeside",
                     [](const Places& p) {
                         write_bytes(p.beside(), kOld);
                         // The folder stays writable, so a rename could still replace this file.
                         // The case expects its read-only mode to be respected: the 3 is read and
                         // the 7 goes to the per-user file.
                         set_mode(p.beside(), 0444);
                     },
                     report(kPerUser, "3", "", "ok", "7"),
                     [](const Places& p) {
                         EXPECT_EQ(read_bytes(p.beside()), kOld);
                         EXPECT_FALSE(fs::exists(p.program / "config.json.bak"));
                     }},
        LocationCase{"ReadOnlyPerUserFile",
                     [](const Places& p) {
                         set_mode(p.program, 0555);
                         // The folder must exist before the file can be put in it. With the file
                         // read-only, the save is expected to fail and the restart to find 3
                         // again.
                         make_user_folder(p);
                         write_bytes(p.per_user(), kOld);
                         set_mode(p.per_user(), 0444);
                     },
                     report(kPerUser, "3", "", "failed: " + kPerUser + ": 読み取り専用のファイルです", "3"),
                     [](const Places& p) { EXPECT_EQ(read_bytes(p.per_user()), kOld); }},
        LocationCase{"UnreadablePerUserFile",
                     [](const Places& p) {
                         set_mode(p.program, 0555);
                         make_user_folder(p);
                         write_bytes(p.per_user(), kOld);
                         // Renaming needs permission on the folder, not on the file, so even a
                         // file with mode 0000 can be moved to config.json.bak and a new one saved
                         // in its place.
                         set_mode(p.per_user(), 0000);
                     },
                     report(kPerUser, "15", kPerUser + ".bak", "ok", "7"),
                     [](const Places& p) { EXPECT_EQ(read_bytes(p.user / "config.json.bak"), kOld); }},
        LocationCase{"UnreadableFileBeside",
                     [](const Places& p) {
                         write_bytes(p.beside(), kOld);
                         // Unlike the unreadable per-user file, this one is not where saves go, so
                         // it is neither moved nor changed; the first start falls back to 15.
                         set_mode(p.beside(), 0000);
                     },
                     report(kPerUser, "15", "", "ok", "7"),
                     [](const Places& p) {
                         EXPECT_EQ(read_bytes(p.beside()), kOld);
                         EXPECT_FALSE(fs::exists(p.program / "config.json.bak"));
                     }},
        LocationCase{"InvalidJsonBeside",
                     [](const Places& p) {
                         // Not valid JSON: the key is unquoted and the closing brace is missing.
                         // As the file is writable, saves stay beside the program and the broken
                         // text is kept as .bak.
                         write_bytes(p.beside(), "{min_area: 5");
                         set_mode(p.beside(), 0666);
                     },
                     report(kBeside, "15", kBeside + ".bak", "ok", "7"),
                     [](const Places& p) {
                         EXPECT_EQ(read_bytes(p.program / "config.json.bak"), "{min_area: 5");
                         // Loaded with an empty object as defaults, so the 7 must come from the
                         // file itself.
                         EXPECT_EQ(load_settings(p.beside(), Settings::object())["min_area"], 7);
                     }},
        LocationCase{"FifoBeside",
                     [](const Places& p) {
                         // Opening a FIFO for reading blocks until a writer appears; the "load:
                         // quick" line of the report catches a load that tries it.
                         if (::mkfifo(p.beside().c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
                     },
                     report(kPerUser, "15", "", "ok", "7"),
                     [](const Places& p) { EXPECT_EQ(fs::symlink_status(p.beside()).type(), fs::file_type::fifo); }},
        LocationCase{"FolderBeside", [](const Places& p) { fs::create_directory(p.beside()); },
                     report(kPerUser, "15", "", "ok", "7"),
                     [](const Places& p) { EXPECT_TRUE(fs::is_directory(p.beside())); }}),
    sc::testing::NameField());

// ---- the per-user folder ------------------------------------------------------------------------

class EnvironmentVariable {
public:
    explicit EnvironmentVariable(const char* name) : name_(name) {
        // The value is copied because a later setenv may invalidate getenv's pointer. An unset
        // variable leaves saved_ empty, which keeps it apart from one set to "".
        if (const char* value = std::getenv(name)) saved_ = value;
    }
    ~EnvironmentVariable() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Null removes the variable while "" sets it to an empty value; the table of XDG cases below
    // needs both.
    void set(const char* value) {
        if (value) {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // The pointer is kept without a copy, so the name must outlive the object, as a string literal
    // does.
    const char* name_;
    std::optional<std::string> saved_;
};

#ifndef __APPLE__
TEST(UserConfigFolder, FollowsXdgConfigHomeWhenItIsAbsolute) {
    EnvironmentVariable home("HOME");
    EnvironmentVariable xdg("XDG_CONFIG_HOME");
    home.set("/home/テスト");
    // Each pair holds a value of XDG_CONFIG_HOME and the folder expected for it. Unset, empty and
    // relative values all fall back to .config under HOME.
    const std::pair<const char*, fs::path> cases[] = {
        {"/xdg/config", "/xdg/config/square-counter"},
        {nullptr, "/home/テスト/.config/square-counter"},
        {"", "/home/テスト/.config/square-counter"},
        {"relative/config", "/home/テスト/.config/square-counter"},
    };
    for (const auto& [value, expected] : cases) {
        xdg.set(value);
        EXPECT_EQ(user_config_folder(), expected) << (value ? value : "(unset)");
    }
}
#else
TEST(UserConfigFolder, IsInApplicationSupport) {
    EnvironmentVariable home("HOME");
    home.set("/Users/tester");
    EXPECT_EQ(user_config_folder(), fs::path("/Users/tester/Library/Application Support/SquareCounter"));
}
#endif

}  // namespace
}  // namespace sc
