#pragma once
// Creating a folder with its parents (folder_create_<platform>.cpp): the output folder of a run.

#include <filesystem>

#include "base/result.h"

namespace sc {

// Creates `folder` and every missing folder above it; a folder already there is fine. On failure the
// text is the reason in the user's words (text/failure_reasons.h): a file in the place of a folder,
// no permission, a drive that is not there (Windows), ... On Windows a bare drive such as "D:" is
// that drive's current folder, as everywhere on Windows, and so is "D:name" relative to it.
Status create_folders(const std::filesystem::path& folder);

}  // namespace sc
