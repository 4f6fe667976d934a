// The registry of temporary files being written, which the program's abrupt end empties.

#include "platform/pending_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_replace.h"
#include "support/files.h"
#include "support/temp_folder.h"

// POSIX only: the system calls that hold a file open and remove it under its writer.
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sc::testing {
namespace {

namespace fs = std::filesystem;

// What replace_file's `make` does: creates the file, here with a few bytes in it.
bool make_file(const fs::path& file) {
    write_bytes(file, "partial");
    return true;
}

TEST(PendingFiles, KeptFileIsRemoved) {
    const TempFolder folder("pending");
    const fs::path temp = folder / ".a.png.tmp-1-0";
    PendingFiles pending;
    ASSERT_TRUE(pending.create(temp, [&] { return make_file(temp); }));
    ASSERT_TRUE(fs::exists(temp));
    pending.remove_all();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST(PendingFiles, FinishedOrUnmadeFilesAreLeftAlone) {
    const TempFolder folder("pending");
    const fs::path finished = folder / ".a.png.tmp-1-0";
    const fs::path unmade = folder / ".b.png.tmp-1-1";
    PendingFiles pending;
    ASSERT_TRUE(pending.create(finished, [&] { return make_file(finished); }));
    pending.forget(finished);
    bool ran = false;
    ASSERT_TRUE(pending.create(unmade, [&] { return !(ran = true); }));
    EXPECT_TRUE(ran);
    // Names that are no longer the registry's: whatever stands there now belongs to someone else.
    write_bytes(unmade, "someone else's");
    pending.remove_all();
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{".a.png.tmp-1-0", ".b.png.tmp-1-1"}));
}

TEST(PendingFiles, NothingIsMadeOnceTheFilesAreRemoved) {
    const TempFolder folder("pending");
    const fs::path temp = folder / ".a.png.tmp-1-0";
    PendingFiles pending;
    pending.remove_all();
    bool ran = false;
    EXPECT_FALSE(pending.create(temp, [&] { return ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(fs::exists(temp));
}

TEST(PendingFiles, MissingFilesAreNoTrouble) {
    const TempFolder folder("pending");
    const fs::path temp = folder / ".a.png.tmp-1-0";
    PendingFiles pending;
    ASSERT_TRUE(pending.create(temp, [&] { return make_file(temp); }));
    fs::remove(temp);  // the writer's own clean-up came first
    pending.remove_all();
    EXPECT_TRUE(names_in(folder.path()).empty());
}

// POSIX only: removing a file that a writer holds open (Windows defers the removal to the close).
#ifndef _WIN32
TEST(PendingFiles, FileStillOpenForWritingIsRemovedAndTheWriterCarriesOn) {
    const TempFolder folder("pending");
    const fs::path temp = folder / ".a.png.tmp-1-0";
    PendingFiles pending;
    int fd = -1;
    ASSERT_TRUE(pending.create(temp, [&] {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    }));
    ASSERT_GE(fd, 0);
    pending.remove_all();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(::write(fd, "more", 4), 4);
    EXPECT_EQ(::close(fd), 0);
    EXPECT_TRUE(names_in(folder.path()).empty());
}
#endif

// POSIX only: the death tests below hand the child process this test's temporary folder, which a
// forked child shares; on Windows gtest starts the test program anew, and its child makes a folder
// of its own.
#ifndef _WIN32
// replace_file goes through the process's registry: a finished replacement is no longer in it, and
// once the registry has been emptied for the program's end, replace_file writes nothing more. Run
// in a child process, since the emptied registry stays so for the rest of the process.
void replace_then_end_then_replace(const fs::path& folder) {
    const Status first = replace_file(folder / "a.png", "first");
    remove_pending_temporary_files();
    const Status second = replace_file(folder / "b.png", "second");
    std::fprintf(stderr, "first=%d a=%s second=%d\n", first.ok() ? 1 : 0, read_bytes(folder / "a.png").c_str(),
                 second.ok() ? 1 : 0);
    std::fflush(stderr);
    std::_Exit(0);
}

TEST(PendingFilesDeathTest, ReplaceFileUsesTheProcessRegistry) {
    const TempFolder folder("pending");
    EXPECT_EXIT(replace_then_end_then_replace(folder.path()), ::testing::ExitedWithCode(0), "first=1 a=first second=0");
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"a.png"}));
}

// Threads replace their files over and over, and the process ends at a moment that nothing
// coordinates with them, right after emptying the registry, as the window's end does.
void end_while_threads_write(const fs::path& folder) {
    constexpr int kThreads = 4;
    const std::string bytes(1 << 20, 'x');
    std::atomic<int> writing{0};  // threads with their first file written, now writing it again
    for (int t = 0; t < kThreads; ++t) {
        std::thread([&, t] {
            const fs::path target = folder / ("out" + std::to_string(t) + ".png");
            (void)replace_file(target, bytes);  // a failure shows as a missing file
            ++writing;
            for (;;) (void)replace_file(target, bytes);  // until the process ends
        }).detach();
    }
    while (writing < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // into the middle of the next writes
    remove_pending_temporary_files();
    std::_Exit(0);
}

TEST(PendingFilesDeathTest, EndingWhileThreadsWriteLeavesOnlyWholeFiles) {
    const TempFolder folder("pending");
    EXPECT_EXIT(end_while_threads_write(folder.path()), ::testing::ExitedWithCode(0), "");
    const std::map<std::string, std::string> left = files_in(folder.path());
    EXPECT_EQ(left.size(), 4u);
    for (const auto& [name, bytes] : left) {
        EXPECT_EQ(name.rfind("out", 0), 0u) << name;
        EXPECT_EQ(bytes.size(), std::size_t{1} << 20) << name;
    }
}
#endif

}  // namespace
}  // namespace sc::testing
