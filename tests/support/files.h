#pragma once
// Whole files in and out, and what a folder holds.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sc::testing {

// The bytes of a file; empty when it is missing or cannot be read.
std::string read_bytes(const std::filesystem::path& file);
// The same as a byte vector: read_bytes<std::vector<std::uint8_t>>(file).
template <typename Bytes>
Bytes read_bytes(const std::filesystem::path& file) {
    const std::string bytes = read_bytes(file);
    return Bytes(bytes.begin(), bytes.end());
}

// Creates or truncates the file and writes the bytes; throws std::runtime_error when that fails.
void write_bytes(const std::filesystem::path& file, std::string_view bytes);
void write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// The names (UTF-8) of everything in a folder, sorted by their bytes.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// Every entry of a folder by name, with its bytes.
std::map<std::string, std::string> files_in(const std::filesystem::path& folder);

// The text in single quotes for a POSIX shell, inner single quotes escaped.
std::string shell_quote(const std::string& text);

}  // namespace sc::testing
