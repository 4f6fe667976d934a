#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end of
// its lifetime. The name holds the process id and a count, so that tests running at the same time
// (ctest -j, several build folders) never share a folder: "sc-<label>-<pid>-<n>".

#include <filesystem>
#include <string_view>

namespace sc::testing {

class TempFolder {
public:
    // Throws std::filesystem::filesystem_error when the folder cannot be made.
    explicit TempFolder(std::string_view label);
    // Gives folders inside that a test made unreadable or unwritable their owner's rights back
    // first, so that they can go too. Never throws.
    ~TempFolder();

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace sc::testing
