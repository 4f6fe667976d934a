// What every platform shares of the temporary files: their names and the removal of stale ones.

#include "platform/temporary_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/path_text.h"

namespace sc {

namespace {

constexpr std::string_view kPrefix = ".sc-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kNameLength = kPrefix.size() + 8 + 1 + 8 + kSuffix.size();

// A file untouched for this long belongs to no writer, whatever its name says: process ids are reused.
constexpr auto kStaleAge = std::chrono::hours(24);

std::optional<std::uint32_t> hex_number(std::string_view digits) {
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string new_temporary_name() {
    // A random start per process, then steps by an odd number: every number of the 2^32 comes once
    // before any comes again, and two processes seldom start near each other.
    static const std::uint32_t start = [] {
        std::random_device device;
        return static_cast<std::uint32_t>(device());
    }();
    static std::atomic<std::uint32_t> count{0};
    const std::uint32_t number = start + count.fetch_add(1) * 0x9E3779B9u;
    char text[kNameLength + 1];
    std::snprintf(text, sizeof text, ".sc-%08x-%08x.tmp", static_cast<unsigned>(current_process_id()),
                  static_cast<unsigned>(number));
    return text;
}

std::optional<std::uint32_t> temporary_name_writer(std::string_view name) {
    if (name.size() != kNameLength || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    const std::size_t writer_at = kPrefix.size();
    if (name[writer_at + 8] != '-' || !hex_number(name.substr(writer_at + 9, 8))) return std::nullopt;
    return hex_number(name.substr(writer_at, 8));
}

std::size_t remove_stale_temporary_files(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    try {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return 0;
        const auto now = fs::file_time_type::clock::now();
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const std::optional<std::uint32_t> writer = temporary_name_writer(path_to_utf8(it->path().filename()));
            if (!writer) continue;
            std::error_code file_ec;
            if (!it->is_regular_file(file_ec) || it->is_symlink(file_ec)) continue;
            const auto changed = it->last_write_time(file_ec);
            const bool old = !file_ec && now - changed > kStaleAge;
            // This process's own files are being written by one of its threads.
            const bool writer_gone = *writer != current_process_id() && !process_is_running(*writer);
            if ((old || writer_gone) && fs::remove(it->path(), file_ec)) ++removed;
        }
    } catch (...) {
        // Out of memory while listing: what was removed stays removed.
    }
    return removed;
}

}  // namespace sc
