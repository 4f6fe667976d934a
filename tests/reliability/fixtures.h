#pragma once
// Pictures with known squares, and files in the awkward forms that users' folders contain, built at
// test time: by hand where the bytes matter (PNG chunks, BMP headers), through libvips where a
// format needs a real encoder (JPEG, TIFF, GIF, WebP).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pixels/types.h"
#include "support/files.h"
#include "support/images.h"

namespace reliability {

namespace fs = std::filesystem;

using sc::testing::fill_rect;
using sc::testing::kGray;
using sc::testing::kPink;
using sc::testing::kRed;
using sc::testing::read_bytes;
using sc::testing::write_bytes;

// Filled squares of the three default colours, counted with the default parameters.
struct SquareSet {
    int gray = 0;
    int red = 0;
    int pink = 0;
    sc::SquareCounts counts() const { return {gray, red, pink, gray + red + pink}; }
};

// The size of square_picture(); its squares are 16 x 16 on a grid aligned with JPEG's 16 x 16
// blocks, so that lossy formats keep them countable.
inline constexpr int kPictureWidth = 144;
inline constexpr int kPictureHeight = 80;
inline constexpr int kMaxSquares = 8;

// White, with the squares in slots left to right, top to bottom: gray first, then red, then pink.
sc::RgbImage square_picture(SquareSet squares);

// Top-left corner of slot `i` (0 .. kMaxSquares - 1).
int slot_x(int i);
int slot_y(int i);

// ---- By hand ------------------------------------------------------------------------------
// 8-bit RGB PNG of the picture (filter 0, zlib stored blocks).
std::string png_rgb(const sc::RgbImage& image);
// 8-bit palette PNG with a tRNS chunk: `alphas` per palette entry.
std::string png_palette(int width, int height, const std::vector<std::uint8_t>& indices,
                        const std::vector<sc::Rgb>& palette, const std::vector<std::uint8_t>& alphas);
// A PNG whose header claims the given size, followed by a few bytes of pixel data.
std::string png_claiming(std::uint32_t width, std::uint32_t height);
// BMP with 24 or 32 bits per pixel, bottom-up rows unless `top_down`.
std::string bmp_direct(const sc::RgbImage& image, int bits, bool top_down);
// BMP with 8-bit palette indices.
std::string bmp_palette(int width, int height, const std::vector<std::uint8_t>& indices,
                        const std::vector<sc::Rgb>& palette);

// ---- Through libvips ------------------------------------------------------------------------
// Encodes by the suffix (".png", ".jpg", ".tif", ".gif", ".webp"), with the encoder's defaults.
std::string encode(const sc::RgbImage& image, const std::string& suffix);
// 16 bits per channel.
std::string png16(const sc::RgbImage& image);
// 8-bit grey (one byte per pixel), optionally with an alpha band (one byte per pixel).
std::string png_grey(int width, int height, const std::vector<std::uint8_t>& grey,
                     const std::vector<std::uint8_t>* alpha);
// Four-band CMYK JPEG of `cmyk` (4 bytes per pixel).
std::string jpeg_cmyk(int width, int height, const std::vector<std::uint8_t>& cmyk);
// JPEG with an EXIF orientation tag.
std::string jpeg_with_orientation(const sc::RgbImage& image, int orientation);
// Several pages of equal size, as one multi-page TIFF or animated GIF (suffix ".tif" or ".gif").
std::string multi_page(const std::vector<sc::RgbImage>& pages, const std::string& suffix);

}  // namespace reliability

namespace reliability {

// square_results.csv read strictly: the byte-order mark, the header, and every line complete
// (ending in LF, five fields, quoting as written by the program). `problem` says what is wrong.
struct ResultsTable {
    bool ok = false;
    std::string problem;
    std::vector<std::vector<std::string>> rows;  // without the header
};
ResultsTable read_results_table(std::string_view bytes);

// The name of the table and its header line.
inline constexpr const char* kTableName = "square_results.csv";
inline constexpr const char* kTableHeader = "画像ファイル名,灰色四角数,赤色四角数,ピンク四角数,合計四角数";

// Temporary files of the one-step writes: ".sc-<pid>-<n>.tmp".
bool is_temporary_name(const std::string& name);

}  // namespace reliability
