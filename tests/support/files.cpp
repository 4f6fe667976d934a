/*
 * Moves whole files between disk and memory in binary mode and lists folders one level deep, with
 * names as UTF-8 strings. Reading is lenient and yields an empty string on failure, while writing
 * throws.
 */
#include "support/files.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sc::testing {

namespace fs = std::filesystem;

namespace {

// u8string gives UTF-8 on every platform, where string() would follow the native narrow encoding
// on Windows.
std::string utf8_name(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

}  // namespace

std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_bytes(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    write_bytes(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(utf8_name(entry.path()));
    // The iterator's order is unspecified, so sorting is what makes the result comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::map<std::string, std::string> files_in(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[utf8_name(entry.path())] = read_bytes(entry.path());
    return files;
}

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace sc::testing
