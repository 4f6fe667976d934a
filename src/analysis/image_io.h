#pragma once
// Decoding and encoding of image files: libvips underneath, BMP through stb (bmp_io.h) on every
// platform. Nothing here throws or prints.

#include <cstdint>
#include <string>

#include "analysis/types.h"
#include "base/result.h"

namespace sc {

// Pictures above this many pixels are refused as unreadable before any pixel is decoded.
inline constexpr std::uint64_t kMaxPixels = 256ull * 1000 * 1000;

// Sets up the image library once per process; safe to call from any thread, any number of times.
void init_image_library();

// Reads and decodes the file into `out` (its buffer is reused). The pixels are as stored, never
// turned by the file's EXIF orientation; that goes into `out.orientation` alone. Fails with a short
// reason for anything that cannot be read: missing, damaged, unsupported, above `max_pixels`, out of
// memory; `out` is then left empty.
Status decode_image_file(const std::string& path, RgbImage& out, std::uint64_t max_pixels = kMaxPixels);
// The same for bytes already in memory.
Status decode_image_bytes(const void* data, std::size_t size, RgbImage& out, std::uint64_t max_pixels = kMaxPixels);

// A picture's size as its file's header gives it, and the file's size in bytes.
struct ImageHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t file_bytes = 0;
};

// Reads only the header of the file (no pixel is decoded), to tell how much memory decoding it will
// take. Fails with a short reason when the file cannot be opened or its format is not known; its
// decode will then fail too.
Result<ImageHeader> probe_image_file(const std::string& path);

// Encodes the picture in the format its extension names (case-insensitive) and replaces `path`
// in one step through a temporary file in the same folder. An orientation other than 1 is written
// where the format has a place for it (JPEG, PNG, TIFF, WebP), so that viewers turn the picture
// like the file it was read from. Fails with a readable reason; no file is then left behind.
Status write_image_file(const std::string& path, const RgbImage& image);

}  // namespace sc
