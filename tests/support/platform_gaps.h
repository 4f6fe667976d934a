#pragma once
// What a platform's build cannot do yet, for the tests that need it to skip with the reason.

#include <string_view>

namespace sc::testing {

// The Windows libvips has no BMP reader or writer (it reads BMP through ImageMagick, which it lacks
// there); BMP comes to Windows with the program's own stb reader and writer.
#ifdef _WIN32
inline constexpr bool kBmpMissing = true;
#else
inline constexpr bool kBmpMissing = false;
#endif
inline constexpr char kBmpNeedsStb[] = "BMP needs the stb reader";

// Whether a file with this extension is a BMP that this build cannot handle.
constexpr bool missing_bmp(std::string_view extension) {
    return kBmpMissing && (extension == ".bmp" || extension == ".BMP");
}

}  // namespace sc::testing
