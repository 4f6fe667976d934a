// Replacing a file in one step, as every file the program writes is replaced: on every platform.

#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "support/files.h"
#include "support/system.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

// POSIX only: /dev/null, and the unprivileged user that keeps a failing replacement from renaming
// over it (Windows' NUL is in tests/cli/cli_windows_test.cpp).
#ifndef _WIN32
#include <sys/stat.h>

#include "platform/devices.h"
#include "support/unprivileged.h"
#endif

namespace sc::testing {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

class FileReplace : public ::testing::Test {
protected:
    const TempFolder folder_{"file-replace"};
};

TEST_F(FileReplace, NewAndExistingFilesGetTheNewBytesAndNothingElseIsLeft) {
    const fs::path existing = folder_ / "existing.csv";
    write_bytes(existing, "old text, longer than the new one");
    for (const fs::path& file : {existing, folder_ / "new.csv"}) {
        const Status replaced = replace_file(file, "a,b\r\n");
        ASSERT_TRUE(replaced.ok()) << replaced.error();
        EXPECT_EQ(read_bytes(file), "a,b\r\n");
    }
    EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"existing.csv", "new.csv"}));
}

// What the system says goes to the user in the user's words (the settings file's save, the annotated
// copies and the table all come this way), after the file's path.
TEST_F(FileReplace, TheSystemsReasonIsInTheUsersWords) {
    const fs::path file = folder_ / "no such folder" / "config.json";
    const Status replaced = replace_file(file, "{}");
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error(), path_to_utf8(file) + ": " + std::string(failure_text(FailureCause::NotFound)));
    EXPECT_FALSE(fs::exists(folder_ / "no such folder"));
}

// A rename would replace a file without write permission (the read-only attribute on Windows) just
// the same; the user meant it to stay, so it is refused, with the reason, and left as it was.
TEST_F(FileReplace, ReadOnlyFileIsRefusedAndKept) {
    const fs::path file = folder_ / path_from_utf8("読み取り専用.json");
    write_bytes(file, "kept");
    fs::permissions(file, kWriteBits, fs::perm_options::remove);

    const Status replaced = replace_file(file, "new");
    const Status replaced_utf8 = replace_file_utf8(path_to_utf8(file), "new");
    const std::string kept = read_bytes(file);
    const std::vector<std::string> names = names_in(folder_.path());
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);  // so that the folder can go

    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error(), path_to_utf8(file) + ": 読み取り専用のファイルです");
    ASSERT_FALSE(replaced_utf8.ok());
    EXPECT_EQ(replaced_utf8.error(),
              "ファイルを書き込めません (" + path_to_utf8(file) + ": 読み取り専用のファイルです)");
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(names, (std::vector<std::string>{"読み取り専用.json"}));
}

// A save through a link updates the linked file; the link stays a link.
TEST_F(FileReplace, WritesThroughASymbolicLink) {
    const fs::path real = folder_ / "real.json";
    const fs::path link = folder_ / "link.json";
    write_bytes(real, "old");
    std::string why;
    if (!make_file_symlink("real.json", link, why)) GTEST_SKIP() << "no symbolic links here: " << why;
    // wine makes a link of the host's file system, which it then shows to programs as a plain file.
    if (!is_file_symlink(link)) GTEST_SKIP() << "the link made is not seen as one (wine)";

    const Status replaced = replace_file(link, "new");
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(read_bytes(real), "new");
    EXPECT_TRUE(is_file_symlink(link));
    EXPECT_FALSE(is_file_symlink(real));
    EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"link.json", "real.json"}));
}

// The link's target is read-only: refused like the file itself.
TEST_F(FileReplace, ReadOnlyFileBehindALinkIsRefused) {
    const fs::path real = folder_ / "real.json";
    const fs::path link = folder_ / "link.json";
    write_bytes(real, "kept");
    std::string why;
    if (!make_file_symlink("real.json", link, why)) GTEST_SKIP() << "no symbolic links here: " << why;
    if (!is_file_symlink(link)) GTEST_SKIP() << "the link made is not seen as one (wine)";
    fs::permissions(real, kWriteBits, fs::perm_options::remove);

    const Status replaced = replace_file(link, "new");
    const std::string kept = read_bytes(real);
    fs::permissions(real, fs::perms::owner_write, fs::perm_options::add);

    ASSERT_FALSE(replaced.ok());
    EXPECT_NE(replaced.error().find(": 読み取り専用のファイルです"), std::string::npos) << replaced.error();
    EXPECT_EQ(kept, "kept");
    EXPECT_TRUE(is_file_symlink(link));
}

#ifndef _WIN32
// "--details /dev/null": the null device takes the bytes and keeps none; it is never renamed over,
// which the superuser could do, leaving a plain file as the system's /dev/null.
TEST_F(FileReplace, NullDeviceTakesTheBytesAndStaysTheDevice) {
    EXPECT_TRUE(sc::is_null_device("/dev/null"));
    EXPECT_FALSE(sc::is_null_device("/dev/zero"));
    write_bytes(folder_ / "plain", "x");
    EXPECT_FALSE(sc::is_null_device(folder_ / "plain"));
    EXPECT_FALSE(sc::is_null_device(folder_ / "missing"));

    // As an unprivileged user, so that a replacement gone wrong is refused rather than done.
    if (!can_run_unprivileged()) GTEST_SKIP() << "no unprivileged user to write as";
    const std::string written = run_unprivileged([] {
        const Status replaced = replace_file("/dev/null", "a,b\n");
        return replaced.ok() ? std::string("ok") : replaced.error();
    });
    EXPECT_EQ(written, "ok");
    struct stat state {};
    ASSERT_EQ(::stat("/dev/null", &state), 0);
    EXPECT_TRUE(S_ISCHR(state.st_mode));
}
#endif

}  // namespace
}  // namespace sc::testing
