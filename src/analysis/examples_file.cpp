/*
 * Builds the JSON text for a list of marked examples and replaces the examples file with it. Each
 * entry gets a picture path, a class key and a box, in the form that read_examples_file accepts.
 */
#include "analysis/examples_file.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/file_replace.h"
#include "platform/path_text.h"

namespace sc {

const char* example_class_key(ColorClass color) {
    switch (color) {
        case ColorClass::Gray: return "gray";
        case ColorClass::Red: return "red";
        case ColorClass::Pink: return "pink";
        case ColorClass::Unmatched: break;
    }
    return "none";
}

std::string examples_json(const std::string& file, const std::vector<LearningExample>& examples) {
    namespace fs = std::filesystem;
    // Both paths are made absolute first, so that a relative one is compared from the same
    // starting point.
    const fs::path folder = fs::absolute(path_from_utf8(file)).parent_path();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const LearningExample& e : examples) {
        const fs::path image = fs::absolute(path_from_utf8(e.image));
        // Relative while the picture lies in the file's folder or below it, so that the two can move
        // together; absolute otherwise.
        const fs::path relative = image.lexically_relative(folder);
        // For a file in /a/b, /a/b/img/x.png gives img/x.png and is kept relative, while
        // /a/c/x.png gives ../c/x.png and is written absolute. The relative path is empty when
        // none exists, as between two Windows drives.
        const bool below = !relative.empty() && *relative.begin() != "..";
        nlohmann::ordered_json item;
        std::string text = path_to_utf8(below ? relative : image);
        // Forward slashes read on every platform.
        if (below && fs::path::preferred_separator == '\\') std::replace(text.begin(), text.end(), '\\', '/');
        item["image"] = std::move(text);
        item["class"] = example_class_key(e.color);
        // Left, top, right, bottom, with the last column and row included.
        item["box"] = {e.min_x, e.min_y, e.max_x, e.max_y};
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json json;
    json["examples"] = std::move(list);
    return json.dump(2) + "\n";
}

// The whole text is built before replace_file is called, so an exception while building it leaves
// the old file untouched.
Status write_examples_file(const std::string& file, const std::vector<LearningExample>& examples) {
    return replace_file(path_from_utf8(file), examples_json(file, examples));
}

}  // namespace sc
