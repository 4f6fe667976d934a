// Settings file text -> load -> save -> load.
//
// Whatever a file holds, what the program saves from it must read back as the same settings, and
// saving those again must give the same bytes: otherwise a user's settings drift a little with
// every start of the program.
//
// The same text is also read under limits small enough for the fuzzer's inputs to cross them, so
// that the refusals of files too large or too deeply nested are reached: such a read refuses exactly
// what is over its limits, for that reason, and otherwise reads what the usual limits read.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "settings/settings.h"
#include "text/messages.h"

namespace {

// The settings code reads files by name; an in-memory file keeps the fuzzer off the disk.
class ScratchFile {
public:
    ScratchFile() {
        fd_ = ::memfd_create("sc-fuzz-settings", MFD_CLOEXEC);
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
        } else {
            path_ = std::filesystem::temp_directory_path() /
                    ("sc-fuzz-settings-" + std::to_string(::getpid()) + ".json");
        }
    }

    const std::filesystem::path& path() const { return path_; }

    void set(std::string_view bytes) {
        if (fd_ >= 0) {
            FUZZ_CHECK(::ftruncate(fd_, 0) == 0, "ftruncate");
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, done);
                FUZZ_CHECK(n > 0, "pwrite");
                done += static_cast<std::size_t>(n);
            }
            return;
        }
        std::FILE* file = std::fopen(path_.c_str(), "wb");
        FUZZ_CHECK(file != nullptr, "cannot write %s", path_.c_str());
        FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(), "short write");
        std::fclose(file);
    }

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// JSON cannot hold infinities (a huge exponent reads as one), and the file writes them as null.
void nulls_for_non_finite(sc::Settings& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        value = nullptr;
    } else if (value.is_structured()) {
        for (auto& child : value) nulls_for_non_finite(child);
    }
}

std::string shown(const sc::Settings& value) {
    std::string text = value.dump(-1, ' ', false, sc::Settings::error_handler_t::replace);
    if (text.size() > 400) text = text.substr(0, 400) + "...";
    return text;
}

// Levels of arrays and objects in a JSON text, the outermost counting as the first, by its brackets
// outside texts: exact for a text that reads as JSON, whatever the reader keeps of it (of a key given
// twice it keeps the last value).
std::size_t nesting_of(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_text = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_text) {
            if (c == '\\') ++i;
            if (c == '"') in_text = false;
        } else if (c == '"') {
            in_text = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

constexpr sc::SettingsFileLimits kSmallLimits{.max_bytes = 200, .max_nesting = 4};

ScratchFile& scratch_file() {
    static ScratchFile scratch;
    return scratch;
}

const sc::Settings& default_settings() {
    static const sc::Settings values = sc::build_defaults("/home/fuzz");
    return values;
}

}  // namespace

// A scratch file that the settings code cannot read would make every input load the defaults and
// every check pass.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch_file().set("{\"min_area\": 99}");
    const sc::Settings loaded = sc::load_settings(scratch_file().path(), default_settings());
    FUZZ_CHECK(loaded["min_area"] == 99, "cannot read settings back from %s", scratch_file().path().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScratchFile& scratch = scratch_file();
    const sc::Settings& defaults = default_settings();

    scratch.set(std::string_view(reinterpret_cast<const char*>(data), size));
    const sc::SettingsFileRead usual = sc::read_settings_file(scratch.path(), defaults);
    const sc::SettingsFileRead small = sc::read_settings_file(scratch.path(), defaults, kSmallLimits);
    FUZZ_CHECK((usual.state == sc::SettingsFileState::Read) == usual.reason.empty(), "reason %s", usual.reason.c_str());
    FUZZ_CHECK(usual.state == sc::SettingsFileState::Read || usual.values == defaults, "unusable but not the defaults");
    if (size > kSmallLimits.max_bytes) {
        FUZZ_CHECK(small.state == sc::SettingsFileState::Unusable &&
                       small.reason == sc::messages::settings_too_large(kSmallLimits.max_bytes),
                   "%zu bytes read under a limit of %ju: %s", size, kSmallLimits.max_bytes, small.reason.c_str());
    } else if (usual.state == sc::SettingsFileState::Read) {
        const std::size_t levels = nesting_of(std::string_view(reinterpret_cast<const char*>(data), size));
        if (levels > kSmallLimits.max_nesting) {
            FUZZ_CHECK(small.reason == sc::messages::settings_too_deep(kSmallLimits.max_nesting),
                       "%zu levels read under a limit of %zu: %s", levels, kSmallLimits.max_nesting,
                       small.reason.c_str());
        } else {
            FUZZ_CHECK(small.state == sc::SettingsFileState::Read && small.values == usual.values,
                       "within the small limits but read differently: %s", small.reason.c_str());
        }
    } else {
        // Refused anyway: the small limits may only find their own reason first.
        FUZZ_CHECK(small.state == sc::SettingsFileState::Unusable, "refused only under the usual limits");
    }
    sc::Settings loaded = usual.values;

    FUZZ_CHECK(loaded.is_object() && loaded.size() >= defaults.size(), "loaded %s", shown(loaded).c_str());
    auto known = defaults.begin();
    for (auto member = loaded.begin(); known != defaults.end(); ++member, ++known)
        FUZZ_CHECK(member.key() == known.key(), "key %s where %s belongs", member.key().c_str(), known.key().c_str());

    const std::string saved = sc::serialize_settings(loaded, false);
    scratch.set(saved);
    const sc::Settings reloaded = sc::load_settings(scratch.path(), defaults);
    nulls_for_non_finite(loaded);
    FUZZ_CHECK(reloaded == loaded, "saved %s\nread back %s", shown(loaded).c_str(), shown(reloaded).c_str());

    const std::string saved_again = sc::serialize_settings(reloaded, false);
    FUZZ_CHECK(saved_again == saved, "the second save differs from the first");

    // The Windows line ends read back the same.
    scratch.set(sc::serialize_settings(loaded, true));
    FUZZ_CHECK(sc::load_settings(scratch.path(), defaults) == reloaded, "CR LF text read back differently");
    return 0;
}
