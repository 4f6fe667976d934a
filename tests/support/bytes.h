#pragma once
// Building files byte by byte: integers in either byte order, checksums, zlib streams without
// compression and PNG chunks. `Bytes` is std::string or std::vector<std::uint8_t>.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sc::testing {

template <typename Bytes>
void put_be16(Bytes& out, std::uint32_t v) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>((v >> 8) & 0xFF));
    out.push_back(static_cast<Byte>(v & 0xFF));
}
template <typename Bytes>
void put_be32(Bytes& out, std::uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}
template <typename Bytes>
void put_le16(Bytes& out, std::uint32_t v) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(v & 0xFF));
    out.push_back(static_cast<Byte>((v >> 8) & 0xFF));
}
template <typename Bytes>
void put_le32(Bytes& out, std::uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

// CRC-32 as PNG and zlib's gzip use it (reflected, polynomial 0xEDB88320).
std::uint32_t crc32(const void* data, std::size_t size);
inline std::uint32_t crc32(std::string_view bytes) { return crc32(bytes.data(), bytes.size()); }

// Adler-32, the checksum that ends a zlib stream.
std::uint32_t adler32(const void* data, std::size_t size);

// A zlib stream of stored (uncompressed) deflate blocks; an empty input gives one empty last block.
template <typename Bytes>
Bytes zlib_stored(const Bytes& raw) {
    Bytes out;
    out.push_back(0x78);
    out.push_back(0x01);
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        out.push_back(pos + n == raw.size() ? 1 : 0);
        put_le16(out, static_cast<std::uint32_t>(n));
        put_le16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
        out.insert(out.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    put_be32(out, adler32(raw.data(), raw.size()));
    return out;
}

// Appends a PNG chunk: length, type, data and the CRC of type and data.
template <typename Bytes>
void append_png_chunk(Bytes& png, std::string_view type, const Bytes& data) {
    put_be32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    put_be32(png, crc32(png.data() + start, png.size() - start));
}

}  // namespace sc::testing
