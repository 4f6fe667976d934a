#pragma once
// Path and name rules of a run: the final component, the output name, and which files a run takes.
// Joining a folder and a name is the platform's rule (platform/path_text.h).

#include <string>
#include <vector>

namespace sc {

// Extensions taken in folder scans, lower case with the dot.
const std::vector<std::string>& default_valid_exts();

// The final component of a path: "a/b/c.png" -> "c.png".
std::string final_component(const std::string& path);

// stem + "_Output" + extension; a name without a dot, or with only dots before its last dot,
// has no extension: "a.png" -> "a_Output.png", "README" -> "README_Output", ".png" -> ".png_Output".
std::string output_image_name(const std::string& orig_filename);

// A folder that the walk could not list, and why (the system's reason in the user's words). Its
// images are missing from the targets; the front ends say so (messages::folder_unlisted).
struct UnlistedFolder {
    std::string path;  // the folder's path as the walk joined it
    std::string reason;
    bool operator==(const UnlistedFolder&) const = default;
};

struct CollectedTargets {
    std::vector<std::string> targets;
    std::vector<UnlistedFolder> unlisted;  // in walk order
};

// The images of a run: the single existing regular file as typed, otherwise the depth-first walk of
// the folder (a folder's own files, sorted by code point, before its subfolders), otherwise nothing.
// Links to folders (symbolic links, junctions) are not walked into; a folder that cannot be listed,
// or whose listing breaks off, gives none of its entries and is named among `unlisted`.
CollectedTargets find_targets(const std::string& file_text, const std::string& folder_text,
                              const std::vector<std::string>& valid_exts);

// find_targets' images alone, for callers that only show them.
std::vector<std::string> collect_targets(const std::string& file_text, const std::string& folder_text,
                                         const std::vector<std::string>& valid_exts);

}  // namespace sc
