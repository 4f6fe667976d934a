#pragma once
// Decoding and encoding of image files: libvips underneath; BMP (bmp_io.h), binary PNM, TGA and PSD
// (stb_formats.h) through stb_image on every platform. Nothing here throws or prints.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/stop_token.h"
#include "pixels/types.h"

namespace sc {

// Pictures decoded whole (decode_image_file) above this many pixels are refused as unreadable
// before any pixel is decoded.
inline constexpr std::uint64_t kMaxPixels = 256ull * 1000 * 1000;

// The same limit for pictures read strip by strip (StripReader, write_image_copy), which hold a few
// rows at a time.
inline constexpr std::uint64_t kMaxStripPixels = 4000ull * 1000 * 1000;

// Sets up the image library once per process; safe to call from any thread, any number of times.
void init_image_library();

// Reads and decodes the file into `out` (its buffer is reused). The pixels are as stored, never
// turned by the file's EXIF orientation; that goes into `out.orientation` alone. Fails with a short
// reason for anything that cannot be read: missing, damaged, unsupported, above `max_pixels`, out of
// memory; `out` is then left empty. A stop asked through `stop` ends the decoding within a few rows
// and fails it the same way.
Status decode_image_file(const std::string& path, RgbImage& out, std::uint64_t max_pixels = kMaxPixels,
                         const StopToken& stop = {});
// The same for bytes already in memory.
Status decode_image_bytes(const void* data, std::size_t size, RgbImage& out, std::uint64_t max_pixels = kMaxPixels,
                          const StopToken& stop = {});

// The kind of file as its contents (not its name) tell.
enum class ImageFormat { Other, Jpeg, Png, Tiff, Webp, Bmp };

// A picture's size as its file's header gives it, the file's size in bytes and its format.
struct ImageHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t file_bytes = 0;
    ImageFormat format = ImageFormat::Other;
    // Progressive JPEG, interlaced PNG: the decoder keeps the whole picture (or its coefficients)
    // even when read strip by strip.
    bool interlaced = false;
    // The bytes it keeps then: 2 per coefficient of every component of a progressive JPEG (6 per
    // pixel for 4:4:4 colour, 4 for 4:2:2, 3 for 4:2:0, 2 for grey, the blocks rounded up to whole
    // units), every decoded sample of an interlaced PNG; 0 when it keeps nothing of the whole.
    std::uint64_t held_bytes = 0;
    // The file is too small for the size it claims (or, a progressive JPEG, lacks scans): its decode
    // is refused before any pixel memory is taken.
    bool size_implausible = false;
};

// Whether files of the format can be read strip by strip (StripReader); the others are decoded whole.
bool reads_in_strips(ImageFormat format);

// Reads only the header of the file (no pixel is decoded), to tell how much memory decoding it will
// take. Fails with a short reason when the file cannot be opened or its format is not known; its
// decode will then fail too.
Result<ImageHeader> probe_image_file(const std::string& path);

// Encodes the picture in the format its extension names (case-insensitive) and replaces `path`
// in one step through a temporary file in the same folder. An orientation other than 1 is written
// where the format has a place for it (JPEG, PNG, TIFF, WebP), so that viewers turn the picture
// like the file it was read from. Fails with a readable reason; no file is then left behind. A stop
// asked through `stop` ends the encoding within a few rows and fails it the same way (a BMP file is
// encoded in one go and only refused when the stop came before).
Status write_image_file(const std::string& path, const RgbImage& image, const StopToken& stop = {});

// Decodes a picture from the top down a strip of rows at a time, holding only what the strip in hand
// needs: the same pixels and the same refusals as decode_image_file, with its own pixel limit. A
// file found damaged partway fails the read of the strip that reaches the damage. Not for BMP files
// (reads_in_strips).
class StripReader {
public:
    StripReader();
    ~StripReader();
    StripReader(const StripReader&) = delete;
    StripReader& operator=(const StripReader&) = delete;

    // Opens the file and reads its header; nothing is decoded yet. Fails like decode_image_file.
    // `stop` is asked before each strip is decoded and while read waits for one: a stop fails the read.
    // (A progressive JPEG or interlaced PNG decodes its whole picture for the first strip; that
    // cannot be stopped.)
    Status open(const std::string& path, std::uint64_t max_pixels = kMaxStripPixels, const StopToken& stop = {});
    int width() const { return width_; }
    int height() const { return height_; }
    // As RgbImage::orientation.
    int orientation() const { return orientation_; }

    // Decodes rows [y, y + rows), which must follow the rows read before; every strip but the last
    // must have as many rows as the first. The next strip is decoded ahead on a thread of the
    // reader's own while the caller works on this one. On success `pixels` points at row y's first
    // pixel (3 bytes per pixel) and each row lies `stride` bytes after the one above; they stay
    // valid until the next read or close. A failure closes the reader.
    Status read(int y, int rows, const std::uint8_t*& pixels, std::size_t& stride);

    // Lets go of the file and every buffer.
    void close();

private:
    struct State;
    std::unique_ptr<State> state_;
    int width_ = 0;
    int height_ = 0;
    int orientation_ = 1;
};

// Writes a changed copy of the picture in `source` to `path` without holding the whole picture: the
// source is decoded strip by strip once more, `paint` changes each part in place (the parts come
// top to bottom and do not overlap; it may run on another thread than the caller's, never on two at
// once), and the encoder writes as the parts come to a temporary file in the folder of `path`,
// which then replaces `path` in one step. Formats and orientation as write_image_file. Fails with a
// readable reason (also when the source turns out damaged, or `paint` returns false to give the
// copy up, or `stop`, asked before each part, asks to stop); no file is then left behind.
Status write_image_copy(const std::string& source, const std::string& path,
                        const std::function<bool(const PixelStrip&)>& paint, std::uint64_t max_pixels = kMaxStripPixels,
                        const StopToken& stop = {});

}  // namespace sc
