#pragma once
// Binary PNM (PPM and PGM), TGA and PSD files (the composite picture), read by stb_image like BMP
// (bmp_io.h) and so alike on every platform; and the formats told by their first bytes that no
// reader of the program takes, refused with a reason that names them. Plain C++ and the standard
// library only. Nothing here throws or prints.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/result.h"
#include "pixels/types.h"
#include "text/failure_reasons.h"

namespace sc {

// Bytes a caller should read from the start of a file to hand to read_stb_header: enough for a PNM
// header with a few comments; the other headers are shorter.
inline constexpr std::size_t kStbHeaderBytes = 4096;

enum class StbFormat { None, Pnm, Tga, Psd };

// The format by its signature: "P5"/"P6" (PNM), "8BPS" (PSD). TGA has none and is only told by
// its header's values, which other bytes may happen to have: its test is asked for separately, and
// only of bytes that no other reader takes (is_tga).
StbFormat signed_stb_format(const void* data, std::size_t size);
bool is_tga(const void* data, std::size_t size);

// The cause for a file whose signature names a format that is refused whatever its contents: ICO,
// and the kinds of PNM that stb_image does not read (PBM, the text forms, PAM, PFM).
std::optional<FailureCause> refused_format(const void* data, std::size_t size);

struct StbHeader {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // The fewest bytes a file with this header holds: the file is refused below it, before any
    // pixel memory is taken.
    std::uint64_t least_bytes = 0;
};

// The picture's size from the header alone (the first kStbHeaderBytes of the file, or the whole file
// when shorter). Fails for a damaged header or a kind that decode_stb cannot read.
Result<StbHeader> read_stb_header(StbFormat format, const void* data, std::size_t size);

// Decodes the whole file into 8-bit RGB (grey repeated, alpha dropped, PNM samples scaled from their
// maximum to 255). Size, pixel limit and file length are checked before stb_image is asked. On
// failure `out` may have been changed; the caller empties it.
Status decode_stb(StbFormat format, const void* data, std::size_t size, RgbImage& out, std::uint64_t max_pixels);

}  // namespace sc
