// The temporary files of the one-step writes: names that always fit beside the final name, and the
// removal of those that a killed writer left behind.

#include "platform/temporary_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/system.h"
#include "support/temp_folder.h"

namespace sc::testing {
namespace {

namespace fs = std::filesystem;

// No process has this id: POSIX systems stay far below it, and Windows' ids are multiples of 4.
constexpr std::uint32_t kNoProcess = 0x7ffffff1;

std::string name_of(std::uint32_t writer, std::uint32_t number) {
    char text[32];
    std::snprintf(text, sizeof text, ".sc-%08x-%08x.tmp", static_cast<unsigned>(writer), static_cast<unsigned>(number));
    return text;
}

TEST(TemporaryName, IsShortOfOneLengthAndNamesItsWriter) {
    const std::string first = new_temporary_name();
    const std::string second = new_temporary_name();
    EXPECT_EQ(first.size(), 25u);
    EXPECT_EQ(second.size(), 25u);
    EXPECT_NE(first, second);
    EXPECT_EQ(temporary_name_writer(first), sc::current_process_id());
    EXPECT_EQ(sc::current_process_id(), static_cast<std::uint32_t>(sc::testing::current_process_id()));
}

TEST(TemporaryName, OtherNamesAreNotTakenForOnes) {
    for (const char* name :
         {".a.png.tmp-1-0", ".sc-0000001-000000001.tmp", ".sc-0000000g-00000001.tmp", ".sc-00000001_00000001.tmp",
          ".sc-00000001-00000001.tmp.png", "sc-00000001-00000001.tmp", ".sc-0000000A-00000001.tmp", ""}) {
        EXPECT_FALSE(temporary_name_writer(name).has_value()) << name;
    }
    EXPECT_EQ(temporary_name_writer(".sc-0000abcd-00000001.tmp"), 0xabcdu);
}

TEST(ProcessIsRunning, ThisOneIsAndAnImpossibleOneIsNot) {
    EXPECT_TRUE(process_is_running(sc::current_process_id()));
    EXPECT_FALSE(process_is_running(kNoProcess));
    EXPECT_FALSE(process_is_running(0));
}

// Removed: the files of a writer that is gone, and any untouched for more than a day. Kept: those
// of a running writer (this process), every other name, and a folder with such a name.
TEST(StaleTemporaryFiles, OnlyThoseOfWritersNoLongerRunningOrLongUntouchedGo) {
    const TempFolder folder("stale");
    const std::string gone = name_of(kNoProcess, 1);
    const std::string running = name_of(sc::current_process_id(), 2);
    const std::string running_but_old = name_of(sc::current_process_id(), 3);
    const std::string folder_named_so = name_of(kNoProcess, 4);
    for (const std::string& name :
         {gone, running, running_but_old, std::string("a_Output.png"), std::string(".a_Output.png.tmp-12-0")}) {
        write_bytes(folder / name, "partial");
    }
    fs::create_directory(folder / folder_named_so);
    fs::last_write_time(folder / running_but_old, fs::file_time_type::clock::now() - std::chrono::hours(25));

    EXPECT_EQ(remove_stale_temporary_files(folder.path()), 2u);
    EXPECT_EQ(names_in(folder.path()),
              (std::vector<std::string>{".a_Output.png.tmp-12-0", running, folder_named_so, "a_Output.png"}));
    EXPECT_EQ(remove_stale_temporary_files(folder / "missing"), 0u);
}

}  // namespace
}  // namespace sc::testing
