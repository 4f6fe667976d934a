#pragma once
// What a JPEG or PNG file's own structure tells before any pixel is decoded: the size it claims, the
// fewest bytes a file of that size can take, what the decoder will keep of the whole picture, and
// (JPEG) where the coded picture ends and whether its scans bring every coefficient to full
// precision. Plain C++ and the standard library only; nothing here throws or prints.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace sc {

// Bytes of a file, read at any offset; fewer than asked at its end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read_at(std::uint64_t offset, void* out, std::size_t count) const = 0;
};

class MemoryBytes final : public ByteSource {
public:
    MemoryBytes(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    std::size_t read_at(std::uint64_t offset, void* out, std::size_t count) const override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

class FileBytes final : public ByteSource {
public:
    explicit FileBytes(const std::filesystem::path& file) : in_(file, std::ios::binary) {}
    bool is_open() const { return in_.is_open(); }
    std::size_t read_at(std::uint64_t offset, void* out, std::size_t count) const override;

private:
    static constexpr std::uint64_t kNowhere = ~std::uint64_t{0};
    mutable std::ifstream in_;
    mutable std::uint64_t next_ = kNowhere;  // where the stream stands
};

struct PictureLayout {
    enum class Kind { Other, Jpeg, Png };
    Kind kind = Kind::Other;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // The fewest bytes any file coding a picture of this size can have; 0 when the format sets no
    // such bound (arithmetic-coded JPEG, whose coder can spend less than a bit on a block).
    std::uint64_t least_file_bytes = 0;
    // Bytes the decoder holds for the whole picture whatever is asked of it: the coefficients of a
    // progressive JPEG (2 bytes each), the decoded rows of an interlaced PNG.
    std::uint64_t held_bytes = 0;
    // JPEG, once its scans were walked (walk_scans):
    bool progressive = false;
    bool arithmetic = false;
    // Where the coded picture ends: just past its end marker (0: no end marker was found).
    std::uint64_t image_end = 0;
    // The scans were walked to the end marker or the end of the file.
    bool walked = false;
    // Progressive: every coefficient of every component reaches full precision in some scan.
    bool scans_complete = true;
    // The decoder will warn of something harmless that the file holds: a JFIF version other than
    // 1.x, an unknown Adobe colour transform, scan parameters that a sequential file has no use for.
    bool harmless_oddity = false;
};

// The layout of the file's picture; Kind::Other when it is neither a JPEG nor a PNG whose header
// could be read. `walk_scans` reads a JPEG through to its end marker (a pass over the file's bytes,
// no decoding); otherwise only the headers up to the first scan's are read.
PictureLayout read_picture_layout(const ByteSource& bytes, bool walk_scans);

}  // namespace sc
