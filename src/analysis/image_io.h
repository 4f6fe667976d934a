#pragma once
// Decoding and encoding of image files (libvips underneath). Nothing here throws or prints.

#include <cstdint>
#include <string>

#include "analysis/types.h"

namespace sc {

// Pictures above this many pixels are refused as unreadable before any pixel is decoded.
inline constexpr std::uint64_t kMaxPixels = 256ull * 1000 * 1000;

// Sets up the image library once per process; safe to call from any thread, any number of times.
void init_image_library();

// Reads and decodes the file into `out` (its buffer is reused). Returns false, with a short
// reason in `error` when given, for anything that cannot be read: missing, damaged,
// unsupported, above `max_pixels`, out of memory.
bool decode_image_file(const std::string& path, RgbImage& out, std::string* error = nullptr,
                       std::uint64_t max_pixels = kMaxPixels);
// The same for bytes already in memory.
bool decode_image_bytes(const void* data, std::size_t size, RgbImage& out, std::string* error = nullptr,
                        std::uint64_t max_pixels = kMaxPixels);

// Encodes the picture in the format its extension names (case-insensitive) and replaces `path`
// in one step through a temporary file in the same folder. On failure returns false and a readable
// `error`; no file is left behind.
bool write_image_file(const std::string& path, const RgbImage& image, std::string& error);

}  // namespace sc
