#pragma once
// BMP files, read by stb_image and written here instead of by the main image library, so that they
// behave alike on every platform whatever that library was built with. Plain C++ and the
// standard library only. Nothing here throws or prints.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "pixels/types.h"

namespace sc {

// Bytes a caller should read from the start of a file to hand to read_bmp_header: the file header
// and the largest information header.
inline constexpr std::size_t kBmpHeaderBytes = 14 + 124;

// True when the bytes start with the BMP signature "BM", whatever the file is called.
bool is_bmp(const void* data, std::size_t size);

struct BmpSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// The picture's size from the headers alone (the first kBmpHeaderBytes of the file, or the whole
// file when shorter). Fails for a damaged header or a kind of BMP that decode_bmp cannot read.
Result<BmpSize> read_bmp_header(const void* data, std::size_t size);

// Decodes a whole BMP file into 8-bit RGB (alpha dropped, as for the other formats). The size is
// checked against `max_pixels` and the file's length before any pixel memory is taken. On failure
// `out` may have been changed; the caller empties it.
Status decode_bmp(const void* data, std::size_t size, RgbImage& out, std::uint64_t max_pixels);

// The picture as a 24-bit, bottom-up, uncompressed BMP file: bmp_file_header, then the rows from
// the bottom one up, each as put_bmp_row writes it.
Result<std::string> encode_bmp(const RgbImage& image);

// The 54 bytes in front of the rows of the file encode_bmp makes of a picture this size (the same
// header as stb_image_write's), for a copy written a part at a time. Fails for a picture too large
// for the file's sizes, with the reason encode_bmp gives.
Result<std::string> bmp_file_header(int width, int height);

// The bytes of one row in that file: three per pixel, padded with zeros to a multiple of four.
std::size_t bmp_row_bytes(int width);

// One row of 8-bit RGB pixels as that file holds it (blue, green, red, then the padding) into the
// bmp_row_bytes(width) bytes at `out`.
void put_bmp_row(const std::uint8_t* rgb, int width, char* out);

}  // namespace sc
