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

// The images of a run: the single existing regular file as typed, otherwise the depth-first walk of
// the folder (a folder's own files, sorted by code point, before its subfolders), otherwise nothing.
std::vector<std::string> collect_targets(const std::string& file_text, const std::string& folder_text,
                                         const std::vector<std::string>& valid_exts);

}  // namespace sc
