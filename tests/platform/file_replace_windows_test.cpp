// What Windows keeps of a replaced file: ReplaceFileW leaves the old file's attributes on the new one.
// Windows only.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace sc::testing {
namespace {

namespace fs = std::filesystem;

// Checks on real files which attributes a replacement carries over, which it does not add, and
// that a read-only file is refused. Each test works in a temporary folder of its own, calls
// replace_file and looks at the result through attributes_of or the file's bytes.
// GetFileAttributesW answers a failure with all bits set, so the flags are tested only after an
// assertion that the step before succeeded.
DWORD attributes_of(const fs::path& file) { return GetFileAttributesW(file.c_str()); }

TEST(FileReplaceWindows, HiddenAndArchiveAttributesSurviveAReplace) {
    const TempFolder folder("file-replace-windows");
    const fs::path file = folder / "config.json";
    write_bytes(file, "old");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    // Shows that the flag was really in place, without which its presence after the replacement
    // would prove nothing.
    ASSERT_NE(attributes_of(file) & FILE_ATTRIBUTE_HIDDEN, 0u);

    const Status replaced = replace_file(file, "new");
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(read_bytes(file), "new");
    const DWORD after = attributes_of(file);
    EXPECT_NE(after & FILE_ATTRIBUTE_HIDDEN, 0u) << std::hex << after;
    EXPECT_NE(after & FILE_ATTRIBUTE_ARCHIVE, 0u) << std::hex << after;
    // The single name shows that no temporary file stays beside the replaced one.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"config.json"}));
}

TEST(FileReplaceWindows, NewFileIsNotHidden) {
    const TempFolder folder("file-replace-windows");
    const fs::path file = folder / "table.csv";
    const Status replaced = replace_file(file, "a\r\n");
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(attributes_of(file) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(FileReplaceWindows, ReadOnlyAttributeIsRefused) {
    const TempFolder folder("file-replace-windows");
    const fs::path file = folder / "locked.csv";
    write_bytes(file, "kept");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    const Status replaced = replace_file(file, "new");
    const std::string kept = read_bytes(file);
    // Clears the read-only attribute before the assertions, since a failed ASSERT leaves the test
    // at once and Windows does not delete a read-only file, which would keep the folder from being
    // removed.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_FALSE(replaced.ok());
    EXPECT_NE(replaced.error().find("読み取り専用のファイルです"), std::string::npos) << replaced.error();
    EXPECT_EQ(kept, "kept");
}

}  // namespace
}  // namespace sc::testing
