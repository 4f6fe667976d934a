#include "imageio/image_io.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include <vips/vips8>

#include "imageio/bmp_io.h"
#include "imageio/picture_layout.h"
#include "imageio/stb_formats.h"
#include "platform/devices.h"
#include "platform/file_replace.h"
#include "platform/long_paths.h"
#include "platform/path_text.h"
#include "platform/pending_files.h"
#include "platform/system_failure.h"
#include "platform/temporary_files.h"
#include "text/failure_reasons.h"
#include "text/messages.h"
#include "text/text_rules.h"

namespace sc {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

std::once_flag init_flag;
std::atomic<bool> library_ready{false};

void discard_log_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void init_once() {
    // libvips and its loaders report damaged files through GLib warnings; the program's
    // channels for an unreadable image are the result and the log panel, never the terminal.
    // The handlers go in first so that warnings raised while the modules load are caught too.
    const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                    G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
    for (const char* domain : {"VIPS", "GLib", "GLib-GObject", "GLib-GIO", "GModule"})
        g_log_set_handler(domain, levels, discard_log_message, nullptr);

    if (VIPS_INIT("square-counter") != 0) {
        vips_error_clear();
        return;
    }
    // BMP files are read by bmp_io on every platform. The ImageMagick loader, which some builds of
    // libvips carry and others lack, would otherwise see every file that no other loader takes: no
    // file reaches it, so that what is readable does not depend on how libvips was built.
    vips_operation_block_set("VipsForeignLoadMagick", TRUE);
    // BMP files are written by bmp_io on both roads as well; the ImageMagick saver, the only one of
    // libvips' that writes BMP, would give the streamed copy a header of its own.
    vips_operation_block_set("VipsForeignSaveMagick", TRUE);
    // Binary PNM files are read by stb_formats on every platform, and libvips' own PNM loader and
    // saver, which some builds carry and others lack, are left out for the same reason: a PNM copy
    // is refused as a format the writer does not know, wherever the program runs.
    vips_operation_block_set("VipsForeignLoadPpm", TRUE);
    vips_operation_block_set("VipsForeignSavePpm", TRUE);
    // A bad PNG checksum was sometimes let through when several threads decoded one picture;
    // runs parallelise across pictures instead.
    vips_concurrency_set(1);
    // Decoded pictures must not linger in the operation cache between images.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    library_ready = true;
}

// The first line of libvips' error text, the one that names the trouble.
std::string_view first_line(std::string_view all) {
    std::string_view line;
    while (!all.empty()) {
        const auto end = all.find('\n');
        line = all.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (!line.empty() || end == std::string_view::npos) break;
        all.remove_prefix(end + 1);
    }
    return line;
}

// The domain under which this program's own failures go into libvips' error text (generate_copy).
constexpr char kOwnDomain[] = "square-counter";

// Why libvips could not decode a file, in the user's words. The whole text is sorted, since the
// system's reason ("unix error: Permission denied") comes on a later line; only an unsorted failure
// shows libvips' own first line.
//
// libvips keeps one error text for the whole process, so with several images decoded at once the text
// may hold another image's failure, or have been cleared by it. Only causes that cannot come from
// another picture's decoding are taken from it (memory); every caller has made sure that a loader
// knows the format, so anything else is a damaged file. The reason is then the same whichever images
// were decoded beside it, and a parallel run logs what a run one image at a time logs.
std::string vips_decode_failure(const char* text) {
    const std::string_view all = text ? text : "";
    const std::optional<FailureCause> cause = cause_of_library_text(all);
    vips_error_clear();
    return std::string(failure_text(cause == FailureCause::OutOfMemory ? *cause : FailureCause::Damaged));
}

// Whether the loader libvips found for a file (none: nullptr) is one it may use: the search also
// returns loaders that init_once blocked, whose load then fails as if the file were damaged.
bool loader_in_use(const char* loader) {
    if (loader == nullptr) return false;
    const GType type = g_type_from_name(loader);
    if (type == 0) return false;
    auto* operation = static_cast<VipsOperationClass*>(g_type_class_ref(type));
    const bool blocked = (operation->flags & VIPS_OPERATION_BLOCKED) != 0;
    g_type_class_unref(operation);
    return !blocked;
}

// Whether a loader of libvips knows the format of these bytes; the failure a loader would report
// otherwise is "not a known format", said here without reading libvips' shared error text.
bool known_format(const void* data, std::size_t size) {
    if (loader_in_use(vips_foreign_find_load_buffer(data, size))) return true;
    vips_error_clear();
    return false;
}

// The same for a failure while encoding or writing, to follow a text that already says what failed:
// the cause's text, or libvips' own first line (this program's own text without its domain).
std::string vips_write_failure(const char* text) {
    const std::string_view all = text ? text : "";
    const std::optional<FailureCause> cause = cause_of_library_text(all);
    std::string_view line = first_line(all);
    const std::string own_prefix = std::string(kOwnDomain) + ": ";
    if (line.substr(0, own_prefix.size()) == own_prefix) line.remove_prefix(own_prefix.size());
    std::string reason = cause          ? std::string(failure_text(*cause))
                         : line.empty() ? std::string(failure_text(FailureCause::Unknown))
                                        : std::string(line);
    vips_error_clear();
    return reason;
}

std::string reason_text(FailureCause cause) { return std::string(failure_text(cause)); }

// What keeps a path from being read as a file: missing, a folder, not a regular file, or the system's
// reason when it cannot even be looked at.
Status check_file_kind(const fs::path& file) {
    // Opening it would open the device (the console, a port) or fail as if the file were missing.
    if (names_device(file)) return fail(reason_text(FailureCause::ReservedName));
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) return fail(reason_text(FailureCause::NotFound));
    if (ec || status.type() == fs::file_type::none) return fail(system_failure_text(ec));
    if (fs::is_directory(status)) return fail(reason_text(FailureCause::IsAFolder));
    // Opening a FIFO waits for a writer that never comes, and a device never ends: a run over a
    // folder must not hang on either because its name looks like a picture.
    if (!fs::is_regular_file(status)) return fail(reason_text(FailureCause::NotRegularFile));
    return {};
}

// A read that failed with `error_number` (0: the system gave no reason).
std::string read_failure(int error_number) {
    return error_number != 0 ? errno_failure_text(error_number) : reason_text(FailureCause::Unknown);
}

// Bytes of the file in a buffer that the calling thread keeps: fresh memory costs more page
// faults than decoding saves, and one run reads many files of similar size on one thread.
Status read_whole_file(const std::string& path, std::vector<char>& bytes) {
    const fs::path file = path_from_utf8(path);
    if (Status kind = check_file_kind(file); !kind) return kind;
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(read_failure(errno));
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length < 0) return fail(read_failure(errno));
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(length));
    errno = 0;
    if (length > 0 && !in.read(bytes.data(), length)) return fail(read_failure(errno));
    return {};
}

// Buffers above this size are given back after use instead of being kept for the next file.
constexpr std::size_t kKeptReadBufferBytes = 64u << 20;

// 8-bit sRGB with exactly three bands, whatever the file stored: palettes arrive expanded from the
// loaders, grey and 16-bit pictures, CMYK (through its embedded or libvips' built-in profile), Lab
// and the like go through libvips' colour conversions. RGB pictures are left as stored, so an
// embedded RGB profile is not applied. Extra bands (alpha) are dropped, never blended: a
// transparent pixel keeps the colour it was stored with.
VImage to_rgb8(VImage image) {
    const VipsInterpretation space = vips_image_guess_interpretation(image.get_image());
    const bool plain_rgb = image.format() == VIPS_FORMAT_UCHAR &&
                           (space == VIPS_INTERPRETATION_sRGB || space == VIPS_INTERPRETATION_RGB);
    if (!plain_rgb) {
        // Alpha is dropped first so the conversion does not spend time on it.
        int colour_bands = 3;
        if (space == VIPS_INTERPRETATION_B_W || space == VIPS_INTERPRETATION_GREY16)
            colour_bands = 1;
        else if (space == VIPS_INTERPRETATION_CMYK)
            colour_bands = 4;
        if (image.bands() > colour_bands && (image.bands() == colour_bands + 1 || colour_bands == 1))
            image = image.extract_band(0, VImage::option()->set("n", colour_bands));
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
        if (image.format() == VIPS_FORMAT_USHORT) image = (image >> 8);
        if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    }
    if (image.bands() > 3) {
        image = image.extract_band(0, VImage::option()->set("n", 3));
    } else if (image.bands() == 2) {
        image = image.extract_band(0);
    }
    if (image.bands() == 1) image = image.bandjoin({image, image});
    return image;
}

// The EXIF orientation the loader found (libvips reads it from JPEG, PNG, WebP and TIFF files
// alike); 1, pictures shown as stored, when there is none or it is out of range.
int orientation_of(const VImage& image) {
    int orientation = 1;
    if (vips_image_get_typeof(image.get_image(), VIPS_META_ORIENTATION) != G_TYPE_INT ||
        vips_image_get_int(image.get_image(), VIPS_META_ORIENTATION, &orientation) != 0) {
        vips_error_clear();
        return 1;
    }
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// The checks every decode makes on the header, and the picture as 8-bit RGB (not yet decoded).
// Fails with the reason for the user.
Status rgb_picture(const VImage& image, std::uint64_t max_pixels, VImage& rgb) {
    const std::uint64_t width = static_cast<std::uint64_t>(std::max(image.width(), 0));
    const std::uint64_t height = static_cast<std::uint64_t>(std::max(image.height(), 0));
    if (width == 0 || height == 0) return fail(reason_text(FailureCause::Damaged));
    if (width * height > max_pixels) return fail(too_large_text(width, height, max_pixels));
    rgb = to_rgb8(image);
    if (static_cast<std::uint64_t>(rgb.width()) != width || static_cast<std::uint64_t>(rgb.height()) != height ||
        rgb.bands() != 3 || rgb.format() != VIPS_FORMAT_UCHAR)
        return fail(reason_text(FailureCause::UnsupportedFormat));
    return {};
}

// How much of a JPEG's coded data its decoder may leave unread. libjpeg tells of damage that it decodes
// through (a stretch of zeros decodes as valid codes) only when asked to read on to the end marker,
// which libvips never asks; but the source's position shows how far it read, and it never reads less
// than the decoder used. The last block of an intact file ends next to its end marker; the allowance
// covers the few padding bytes that careless encoders put before it.
constexpr std::uint64_t kUnreadTail = 256;

// JPEG's decoder reports corrupt coded data, an end marker in the middle of it and missing data only
// as warnings, and goes on with grey blocks: for JPEG every warning fails the decode. Bytes after
// the end marker are never read, so trailing data stays harmless. A file whose layout shows an oddity
// that the decoder warns of although every viewer shows the file (PictureLayout::harmless_oddity)
// keeps the lenient decode, in which only a cut file and coded data left unread (decoded_to_end) fail.
VipsFailOn fail_on_for(const PictureLayout& layout) {
    return layout.kind == PictureLayout::Kind::Jpeg && !layout.harmless_oddity ? VIPS_FAIL_ON_WARNING
                                                                               : VIPS_FAIL_ON_TRUNCATED;
}

// A JPEG's bytes as a libvips source that hands them over in small pieces near the end of the coded
// data, so that the source's position after the decode tells within a few bytes how far the decoder
// needed them (decoded_to_end). Elsewhere the pieces are as large as the loader asks.
struct MeteredBytes {
    std::unique_ptr<ByteSource> bytes;
    std::uint64_t size = 0;
    std::uint64_t tail_start = 0;  // pieces are small from here on
    std::uint64_t position = 0;
};

constexpr std::uint64_t kTailPiece = 16;

gint64 read_metered(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
    auto* m = static_cast<MeteredBytes*>(data);
    if (length <= 0) return 0;
    auto n = static_cast<std::uint64_t>(length);
    if (m->position < m->tail_start)
        n = std::min(n, m->tail_start - m->position);
    else
        n = std::min(n, kTailPiece);
    const std::size_t got = m->bytes->read_at(m->position, buffer, static_cast<std::size_t>(n));
    m->position += got;
    return static_cast<gint64>(got);
}

gint64 seek_metered(VipsSourceCustom*, gint64 offset, int whence, gpointer data) {
    auto* m = static_cast<MeteredBytes*>(data);
    const auto base = static_cast<gint64>(whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->size : 0);
    const gint64 target = base + offset;
    if (target < 0) return -1;
    m->position = static_cast<std::uint64_t>(target);
    return target;
}

vips::VSource metered_source(std::unique_ptr<ByteSource> bytes, std::uint64_t size, const PictureLayout& layout) {
    auto* metered = new MeteredBytes{std::move(bytes), size, 0, 0};
    const std::uint64_t end = layout.image_end != 0 ? layout.image_end : size;
    metered->tail_start = end > kUnreadTail * 4 ? end - kUnreadTail * 4 : 0;
    VipsSourceCustom* custom = vips_source_custom_new();
    g_object_set_data_full(G_OBJECT(custom), "sc-metered-bytes", metered,
                           [](gpointer data) { delete static_cast<MeteredBytes*>(data); });
    g_signal_connect(custom, "read", G_CALLBACK(read_metered), metered);
    g_signal_connect(custom, "seek", G_CALLBACK(seek_metered), metered);
    return vips::VSource(VIPS_SOURCE(custom));
}

// The source, decoded in order from the top; only the header is read here.
VImage open_sequential(const vips::VSource& source, const PictureLayout& layout) {
    return VImage::new_from_source(
        source, "", VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", fail_on_for(layout)));
}

// Through a source, not new_from_file: a name ending in "[...]" would be read as loader options. A JPEG
// through a metered source (decoded_to_end).
vips::VSource file_source(const std::string& path, const PictureLayout& layout) {
    if (layout.kind == PictureLayout::Kind::Jpeg) {
        auto bytes = std::make_unique<FileBytes>(path_from_utf8(path));
        std::error_code ec;
        const auto size = static_cast<std::uint64_t>(fs::file_size(path_from_utf8(path), ec));
        if (bytes->is_open() && !ec) return metered_source(std::move(bytes), size, layout);
    }
    return vips::VSource::new_from_file(long_path_text(path).c_str());
}

// What the layout alone refuses: a size the file is too small to hold, a progressive JPEG whose
// scans stop before every coefficient has its last bit. A size above `max_pixels` is left to the
// refusal that names the limit.
Status check_layout(const PictureLayout& layout, std::uint64_t file_bytes, std::uint64_t max_pixels) {
    const bool within_limit = layout.width <= max_pixels && layout.height <= max_pixels &&
                              layout.width * layout.height <= max_pixels;
    if (within_limit && layout.least_file_bytes > file_bytes) {
        // A JPEG cut off before its end marker is too short for its size too; that it was cut off is
        // what a user can act on.
        if (layout.walked && layout.image_end == 0) return fail(std::string(failure_text(FailureCause::Damaged)));
        return fail(implausible_size_text(layout.width, layout.height, file_bytes, layout.least_file_bytes));
    }
    if (!layout.scans_complete) return fail(std::string(failure_text(FailureCause::Damaged)));
    return {};
}

// The layout of a file's picture; `walk_scans` as read_picture_layout.
PictureLayout file_layout(const std::string& path, bool walk_scans) {
    const FileBytes bytes(path_from_utf8(path));
    return read_picture_layout(bytes, walk_scans);
}

// After the whole picture was decoded from `source`: whether the decoder read its coded data to the end.
bool decoded_to_end(const vips::VSource& source, const PictureLayout& layout) {
    if (layout.kind != PictureLayout::Kind::Jpeg || layout.image_end == 0) return true;
    const auto read = static_cast<std::uint64_t>(std::max<gint64>(source.get_source()->read_position, 0));
    return read + kUnreadTail >= layout.image_end;
}

// What stops a file from being opened for decoding, before libvips is asked; `layout` is then the
// file's (walk_scans as read_picture_layout).
Status check_readable_file(const std::string& path, bool walk_scans, std::uint64_t max_pixels, PictureLayout& layout) {
    const fs::path file = path_from_utf8(path);
    if (Status kind = check_file_kind(file); !kind) return kind;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (size == 0 && !ec) return fail(reason_text(FailureCause::EmptyFile));
    if (ec) return {};  // libvips will say why
    layout = file_layout(path, walk_scans);
    return check_layout(layout, static_cast<std::uint64_t>(size), max_pixels);
}

// Runs `body` (giving a Status or a Result), turning what libvips and the allocator throw into the
// failure's text.
template <typename Body>
auto guarded(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const vips::VError& e) {
        return fail(vips_decode_failure(e.what()));
    } catch (const std::bad_alloc&) {
        vips_error_clear();
        return fail(reason_text(FailureCause::OutOfMemory));
    } catch (const std::exception& e) {
        vips_error_clear();
        return fail(decode_failure_text(e.what()));
    } catch (...) {
        return fail(decode_failure_text(std::nullopt, {}));
    }
}

// The reason of a decode or encode given up because a stop was asked for. The caller knows why from
// its token and shows nothing of it.
constexpr char kStopped[] = "stopped";

// libvips' generate function of `unless_stopped`: the source's part as it is (no copy), unless the
// token asks to stop, which fails the part and so the whole evaluation.
int generate_unless_stopped(VipsRegion* out, void* sequence, void* /*source*/, void* token, gboolean* /*stop*/) {
    if (static_cast<const StopToken*>(token)->stop_requested()) {
        vips_error("square-counter", "%s", kStopped);
        return -1;
    }
    auto* in = static_cast<VipsRegion*>(sequence);
    if (vips_region_prepare(in, &out->valid) != 0) return -1;
    return vips_region_region(out, in, &out->valid, out->valid.left, out->valid.top);
}

// `image` as it is, with the token asked before each part (a strip or a tile) is computed from it: a
// decode or an encode that pulls its pixels through it ends within a part of the request. The
// result holds its own copy of the token.
VImage unless_stopped(const VImage& image, const StopToken& stop) {
    if (!stop.stop_possible()) return image;
    VipsImage* out = vips_image_new();
    auto* token = new StopToken(stop);
    g_object_set_data_full(G_OBJECT(out), "sc-stop-token", token,
                           [](gpointer data) { delete static_cast<StopToken*>(data); });
    if (vips_image_pipelinev(out, image.get_image()->dhint, image.get_image(), nullptr) != 0 ||
        vips_image_generate(out, vips_start_one, generate_unless_stopped, vips_stop_one, image.get_image(), token) !=
            0) {
        g_object_unref(out);
        throw vips::VError();
    }
    VImage checked(out);
    // The generated picture refers to `image`, which must live as long.
    vips_object_local(out, g_object_ref(image.get_image()));
    return checked;
}

// Leaves no picture behind in `out`.
Status refuse(RgbImage& out, std::string reason) {
    out.width = 0;
    out.height = 0;
    out.pixels.clear();
    out.orientation = 1;
    return fail(std::move(reason));
}

// A file of a format that stb_formats reads, decoded whole.
Status decode_through_stb(StbFormat format, const void* data, std::size_t size, RgbImage& out,
                          std::uint64_t max_pixels) {
    const Status decoded = decode_stb(format, data, size, out, max_pixels);
    if (!decoded) return refuse(out, decoded.error());
    return {};
}

// The format from the file's first bytes (BMP, whose reading does not go through libvips' own
// loaders) or else from the loader libvips picks for the source.
ImageFormat format_of(const fs::path& file, vips::VSource& source) {
    char magic[2] = {0, 0};
    std::ifstream in(file, std::ios::binary);
    if (in.read(magic, 2) && magic[0] == 'B' && magic[1] == 'M') return ImageFormat::Bmp;
    const char* loader = vips_foreign_find_load_source(source.get_source());
    if (loader == nullptr) {
        vips_error_clear();
        return ImageFormat::Other;
    }
    // The loader's class name, such as "VipsForeignLoadJpegSource" or "VipsForeignLoadSpngSource".
    const std::string name = ascii_lower(loader);
    if (name.find("jpeg") != std::string::npos) return ImageFormat::Jpeg;
    if (name.find("png") != std::string::npos) return ImageFormat::Png;
    if (name.find("tiff") != std::string::npos) return ImageFormat::Tiff;
    if (name.find("webp") != std::string::npos) return ImageFormat::Webp;
    return ImageFormat::Other;
}

}  // namespace

void init_image_library() { std::call_once(init_flag, init_once); }

bool reads_in_strips(ImageFormat format) {
    // The loaders of these decode from the top down as rows are asked for. BMP is decoded whole,
    // and so are the formats not named here, as far as this program knows them.
    return format == ImageFormat::Jpeg || format == ImageFormat::Png || format == ImageFormat::Tiff;
}

// ---- Strip by strip.

// The strips are decoded one ahead on a thread of their own, so that decoding the next strip and
// analysing this one take about as long as the slower of the two. Two regions take strips in turn:
// strip k goes into region k % 2 once the reader has moved on from strip k - 2 (asked for strip
// k - 1).
struct StripReader::State {
    std::optional<vips::VSource> source;
    PictureLayout layout;
    VImage rgb;
    StopToken stop;
    int width = 0;
    int height = 0;
    int strip_rows = 0;  // of every strip but the last, from the first read
    int next_row = 0;    // the reader's next row
    int strips_read = 0;

    std::thread decoder;
    bool synchronous = false;  // no thread could be had: strips are decoded by read itself
    std::optional<vips::VRegion> own_region;

    std::mutex mutex;
    std::condition_variable changed;
    struct Slot {
        int y = -1;
        const std::uint8_t* pixels = nullptr;
        std::size_t stride = 0;
    };
    Slot slots[2];
    bool stopping = false;
    bool failed = false;
    std::string failure;

    ~State() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (decoder.joinable()) decoder.join();
    }

    // The decoding thread. Regions belong to the thread that made them, so they are made here, and
    // they live until the reader closes: the reader may still be reading the last strip decoded.
    void decode_all() {
        std::optional<vips::VRegion> regions[2];
        std::string reason;
        try {
            regions[0].emplace(vips::VRegion::new_from_image(rgb));
            regions[1].emplace(vips::VRegion::new_from_image(rgb));
            for (int k = 0, y = 0; y < height; ++k, y += strip_rows) {
                Slot& slot = slots[k % 2];
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stopping || k < 2 || strips_read >= k; });
                    if (stopping) return;
                    slot.y = -1;
                }
                if (stop.stop_requested()) {
                    reason = kStopped;
                    break;
                }
                const vips::VRegion& region = *regions[k % 2];
                const int rows = std::min(strip_rows, height - y);
                region.prepare(0, y, width, rows);
                if (y + rows == height && !decoded_to_end(*source, layout)) {
                    reason = reason_text(FailureCause::Damaged);
                    break;
                }
                {
                    std::lock_guard lock(mutex);
                    slot.pixels = region.addr(0, y);
                    slot.stride = region.stride();
                    slot.y = y;
                }
                changed.notify_all();
            }
        } catch (const vips::VError& e) {
            reason = vips_decode_failure(e.what());
        } catch (const std::bad_alloc&) {
            vips_error_clear();
            reason = reason_text(FailureCause::OutOfMemory);
        } catch (...) {
            reason = decode_failure_text(std::nullopt, {});
        }
        std::unique_lock lock(mutex);
        if (!reason.empty()) {
            failed = true;
            failure.swap(reason);
            changed.notify_all();
        }
        changed.wait(lock, [&] { return stopping; });
    }
};

StripReader::StripReader() = default;
StripReader::~StripReader() = default;

void StripReader::close() {
    state_.reset();
    width_ = 0;
    height_ = 0;
    orientation_ = 1;
}

Status StripReader::open(const std::string& path, std::uint64_t max_pixels, const StopToken& stop) {
    close();
    const Status opened = guarded([&]() -> Status {
        init_image_library();
        if (!library_ready) return fail(reason_text(FailureCause::NoImageLibrary));
        auto state = std::make_unique<State>();
        if (Status readable = check_readable_file(path, true, max_pixels, state->layout); !readable) return readable;
        state->source.emplace(file_source(path, state->layout));
        const VImage image = open_sequential(*state->source, state->layout);
        state->stop = stop;
        if (Status checked = rgb_picture(image, max_pixels, state->rgb); !checked) return checked;
        width_ = state->rgb.width();
        height_ = state->rgb.height();
        state->width = width_;
        state->height = height_;
        orientation_ = orientation_of(image);
        state_ = std::move(state);
        return {};
    });
    if (!opened) close();
    return opened;
}

Status StripReader::read(int y, int rows, const std::uint8_t*& pixels, std::size_t& stride) {
    pixels = nullptr;
    stride = 0;
    if (!state_ || y != state_->next_row || rows <= 0 || rows > height_ - y)
        return fail(decode_failure_text(std::nullopt, {}));
    State& state = *state_;
    if (state.stop.stop_requested()) {
        close();
        return fail(kStopped);
    }
    if (state.strips_read == 0) {
        state.strip_rows = rows;
        try {
            state.decoder = std::thread([&state] { state.decode_all(); });
        } catch (...) {
            state.synchronous = true;
        }
    }
    // Every strip but the last has the first one's height: that is what the thread decodes ahead.
    if (rows != std::min(state.strip_rows, height_ - y)) {
        close();
        return fail(decode_failure_text(std::nullopt, {}));
    }
    Status done;
    if (state.synchronous) {
        done = guarded([&]() -> Status {
            if (!state.own_region) state.own_region.emplace(vips::VRegion::new_from_image(state.rgb));
            state.own_region->prepare(0, y, width_, rows);
            if (y + rows == height_ && !decoded_to_end(*state.source, state.layout))
                return fail(reason_text(FailureCause::Damaged));
            pixels = state.own_region->addr(0, y);
            stride = state.own_region->stride();
            return {};
        });
    } else {
        std::unique_lock lock(state.mutex);
        const State::Slot& slot = state.slots[state.strips_read % 2];
        ++state.strips_read;  // the strip before this one is free for the thread
        state.changed.notify_all();
        state.changed.wait(lock, [&] { return state.failed || slot.y == y; });
        if (slot.y == y) {
            pixels = slot.pixels;
            stride = slot.stride;
        } else {
            done = fail(state.failure.empty() ? decode_failure_text(std::nullopt, {}) : state.failure);
        }
    }
    if (!done) {
        close();
        return done;
    }
    if (state.synchronous) ++state.strips_read;
    state.next_row = y + rows;
    return done;
}

Status decode_image_bytes(const void* data, std::size_t size, RgbImage& out, std::uint64_t max_pixels,
                          const StopToken& stop) {
    try {
        if (stop.stop_requested()) return refuse(out, kStopped);
        if (size == 0) return refuse(out, reason_text(FailureCause::EmptyFile));
        // Recognised by content, like the formats libvips sniffs: a BMP named .png is still read.
        if (is_bmp(data, size)) {
            const Status decoded = decode_bmp(data, size, out, max_pixels);
            if (!decoded) return refuse(out, decoded.error());
            return {};
        }
        if (const std::optional<FailureCause> refused = refused_format(data, size))
            return refuse(out, reason_text(*refused));
        if (const StbFormat stb = signed_stb_format(data, size); stb != StbFormat::None)
            return decode_through_stb(stb, data, size, out, max_pixels);
        init_image_library();
        if (!library_ready) return refuse(out, reason_text(FailureCause::NoImageLibrary));
        if (!known_format(data, size)) {
            // TGA files have no signature: only bytes that no loader of libvips takes are tried as one.
            if (is_tga(data, size)) return decode_through_stb(StbFormat::Tga, data, size, out, max_pixels);
            return refuse(out, reason_text(FailureCause::UnsupportedFormat));
        }
        const PictureLayout layout = read_picture_layout(MemoryBytes(data, size), true);
        if (Status plausible = check_layout(layout, size, max_pixels); !plausible)
            return refuse(out, plausible.error());

        // The loader reads only the header here; pixels are decoded by the write below. JPEG through
        // a source whose position tells afterwards how far the decoder read.
        std::optional<vips::VSource> source;
        VImage image;
        if (layout.kind == PictureLayout::Kind::Jpeg) {
            source.emplace(metered_source(std::make_unique<MemoryBytes>(data, size), size, layout));
            image = open_sequential(*source, layout);
        } else {
            image = VImage::new_from_buffer(
                data, size, "",
                VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        }
        VImage rgb;
        if (Status checked = rgb_picture(image, max_pixels, rgb); !checked) return refuse(out, checked.error());
        const std::uint64_t width = static_cast<std::uint64_t>(rgb.width());
        const std::uint64_t height = static_cast<std::uint64_t>(rgb.height());

        // The last step of the pipeline writes straight into our buffer: one copy, no
        // intermediate picture in libvips' memory.
        const std::size_t bytes = static_cast<std::size_t>(width * height * 3);
        out.pixels.resize(bytes);
        VImage target = VImage::new_from_memory(out.pixels.data(), bytes, static_cast<int>(width),
                                                static_cast<int>(height), 3, VIPS_FORMAT_UCHAR);
        unless_stopped(rgb, stop).write(target);
        if (stop.stop_requested()) return refuse(out, kStopped);
        if (source && !decoded_to_end(*source, layout)) return refuse(out, reason_text(FailureCause::Damaged));
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        out.orientation = orientation_of(image);
        return {};
    } catch (const vips::VError& e) {
        return refuse(out, vips_decode_failure(e.what()));
    } catch (const std::bad_alloc&) {
        vips_error_clear();
        return refuse(out, reason_text(FailureCause::OutOfMemory));
    } catch (const std::exception& e) {
        vips_error_clear();
        return refuse(out, decode_failure_text(e.what()));
    } catch (...) {
        return refuse(out, decode_failure_text(std::nullopt, {}));
    }
}

Status decode_image_file(const std::string& path, RgbImage& out, std::uint64_t max_pixels, const StopToken& stop) {
    thread_local std::vector<char> file_bytes;
    try {
        Status decoded = read_whole_file(path, file_bytes);
        if (decoded) {
            decoded = decode_image_bytes(file_bytes.data(), file_bytes.size(), out, max_pixels, stop);
        } else {
            out.width = 0;
            out.height = 0;
            out.pixels.clear();
            out.orientation = 1;
        }
        if (file_bytes.capacity() > kKeptReadBufferBytes) std::vector<char>().swap(file_bytes);
        return decoded;
    } catch (...) {
        std::vector<char>().swap(file_bytes);
        return refuse(out, reason_text(FailureCause::OutOfMemory));
    }
}

namespace {

// The first bytes of a file, as many as there are up to `count`.
Result<std::string> read_file_start(const fs::path& file, std::size_t count) {
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(read_failure(errno));
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    if (in.bad()) return fail(read_failure(errno));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

Result<ImageHeader> probe_image_file(const std::string& path) {
    return guarded([&]() -> Result<ImageHeader> {
        const fs::path file = path_from_utf8(path);
        if (Status kind = check_file_kind(file); !kind) return fail(kind.error());
        std::error_code ec;
        ImageHeader header;
        header.file_bytes = static_cast<std::uint64_t>(fs::file_size(file, ec));
        if (ec) return fail(system_failure_text(ec));
        const Result<std::string> start = read_file_start(file, std::max(kBmpHeaderBytes, kStbHeaderBytes));
        if (!start) return fail(start.error());
        const std::string& first = start.value();
        if (is_bmp(first.data(), first.size())) {
            const Result<BmpSize> size = read_bmp_header(first.data(), first.size());
            if (!size) return fail(size.error());
            header.width = size.value().width;
            header.height = size.value().height;
            return header;
        }
        if (const std::optional<FailureCause> refused = refused_format(first.data(), first.size()))
            return fail(reason_text(*refused));
        // The formats read through stb_formats, decoded whole: their header tells the size, and a file
        // too short for it is refused by the decode before pixel memory is taken.
        const auto stb_header = [&](StbFormat format) -> Result<ImageHeader> {
            const Result<StbHeader> stb = read_stb_header(format, first.data(), first.size());
            if (!stb) return fail(stb.error());
            header.width = stb.value().width;
            header.height = stb.value().height;
            header.size_implausible = stb.value().least_bytes > header.file_bytes;
            return header;
        };
        if (const StbFormat stb = signed_stb_format(first.data(), first.size()); stb != StbFormat::None)
            return stb_header(stb);
        init_image_library();
        if (!library_ready) return fail(reason_text(FailureCause::NoImageLibrary));
        // Through a source, not new_from_file: a name ending in "[...]" would be read as loader options.
        // Sequential access makes the loader read the header alone.
        vips::VSource source = vips::VSource::new_from_file(long_path_text(path).c_str());
        if (!loader_in_use(vips_foreign_find_load_source(source.get_source()))) {
            vips_error_clear();
            if (is_tga(first.data(), first.size())) return stb_header(StbFormat::Tga);
            return fail(reason_text(FailureCause::UnsupportedFormat));
        }
        header.format = format_of(file, source);
        const PictureLayout layout = file_layout(path, false);
        header.held_bytes = layout.held_bytes;
        header.size_implausible = !check_layout(layout, header.file_bytes, kMaxStripPixels);
        const VImage image =
            VImage::new_from_source(source, "", VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        header.width = static_cast<std::uint64_t>(std::max(image.width(), 0));
        header.height = static_cast<std::uint64_t>(std::max(image.height(), 0));
        int interlaced = 0;
        if (vips_image_get_typeof(image.get_image(), "interlaced") == G_TYPE_INT &&
            vips_image_get_int(image.get_image(), "interlaced", &interlaced) == 0)
            header.interlaced = interlaced != 0;
        vips_error_clear();
        return header;
    });
}

namespace {

// libvips reads "[...]" after a suffix as saver options, so only plain letters and digits
// may name a format.
bool plain_extension(const std::string& ext) {
    return ext.size() >= 2 && std::all_of(ext.begin() + 1, ext.end(),
                                          [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// An encoded file held by libvips, released when done.
struct EncodedFile {
    void* buffer = nullptr;
    std::size_t size = 0;
    EncodedFile() = default;
    EncodedFile(const EncodedFile&) = delete;
    EncodedFile& operator=(const EncodedFile&) = delete;
    ~EncodedFile() { g_free(buffer); }
    const void* data() const { return buffer; }
};

// An Exif block ("Exif\0\0", then a little-endian TIFF header and one directory) whose only entry is
// the orientation tag; its value goes in at kOrientationValueAt.
constexpr std::array<std::uint8_t, 32> kOrientationExif{
    'E',  'x',  'i', 'f', 0, 0,                    // block header
    'I',  'I',  42,  0,   8, 0, 0, 0,              // TIFF header, the directory at 8
    1,    0,                                       // one entry:
    0x12, 0x01, 3,   0,   1, 0, 0, 0, 1, 0, 0, 0,  // tag 0x0112, one SHORT, its value
    0,    0,    0,   0};                           // no next directory
constexpr std::size_t kOrientationValueAt = 6 + 8 + 2 + 8;

// Puts the original's orientation on the copy. The JPEG and WebP savers write "orientation" into
// the Exif block they make, the TIFF saver writes its own orientation tag, but the PNG saver writes
// only an Exif block given as "exif-data"; so both are set, and the JPEG and WebP savers merge the
// two. Formats without a place for it (BMP) leave it out. A picture shown as stored (1) gets
// neither, as before.
void set_orientation(VImage& picture, int orientation) {
    if (orientation < 2 || orientation > 8) return;
    std::array<std::uint8_t, kOrientationExif.size()> exif = kOrientationExif;
    exif[kOrientationValueAt] = static_cast<std::uint8_t>(orientation);
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_EXIF_NAME, exif.data(), exif.size());
    picture.set(VIPS_META_ORIENTATION, orientation);
}

void encode(const VImage& picture, const std::string& ext, EncodedFile& file) {
    picture.write_to_buffer(ext.c_str(), &file.buffer, &file.size);
}

// ---- The copy written strip by strip.

using Painter = std::function<bool(const PixelStrip&)>;

// libvips' generate function of the copy: the source's part, then the painter's changes.
int generate_copy(VipsRegion* out, void* sequence, void* /*source*/, void* painter, gboolean* /*stop*/) {
    auto* in = static_cast<VipsRegion*>(sequence);
    const VipsRect* area = &out->valid;
    if (vips_region_prepare(in, area) != 0) return -1;
    vips_region_copy(in, out, area, area->left, area->top);
    try {
        PixelStrip strip;
        strip.x = area->left;
        strip.y = area->top;
        strip.width = area->width;
        strip.rows = area->height;
        strip.pixels = VIPS_REGION_ADDR(out, area->left, area->top);
        strip.stride = static_cast<std::size_t>(VIPS_REGION_LSKIP(out));
        if (!(*static_cast<const Painter*>(painter))(strip)) {
            vips_error(kOwnDomain, "%s", messages::kCopyGivenUp);
            return -1;
        }
    } catch (...) {
        vips_error(kOwnDomain, "%s", failure_text(FailureCause::OutOfMemory).data());
        return -1;
    }
    return 0;
}

// The source picture with the painter's changes, computed as the encoder asks for its rows. Only
// size, 8-bit sRGB and a resolution of 1 come from the source, as on a copy made from memory: the
// source's own metadata (profile, Exif) stays behind.
VImage painted_copy(const VImage& rgb, const Painter& paint) {
    VImage plain =
        rgb.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)->set("xres", 1.0)->set("yres", 1.0));
    if (gchar** fields = vips_image_get_fields(plain.get_image())) {
        for (gchar** field = fields; *field != nullptr; ++field) vips_image_remove(plain.get_image(), *field);
        g_strfreev(fields);
    }
    VipsImage* out = vips_image_new();
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, plain.get_image(), nullptr) != 0 ||
        vips_image_generate(out, vips_start_one, generate_copy, vips_stop_one, plain.get_image(),
                            const_cast<Painter*>(&paint)) != 0) {
        g_object_unref(out);
        throw vips::VError();
    }
    // The generated picture refers to `plain`, which must live as long.
    VImage copy(out);
    vips_object_local(out, g_object_ref(plain.get_image()));
    return copy;
}

// The cause an encoder's failure text names when it is one of the system's (a full disk, no
// permission, ...), not one of the picture's or of memory.
std::optional<FailureCause> system_cause(std::string_view text) {
    const std::optional<FailureCause> cause = cause_of_library_text(text);
    if (!cause || *cause == FailureCause::TooLarge || *cause == FailureCause::UnsupportedFormat ||
        *cause == FailureCause::Damaged || *cause == FailureCause::OutOfMemory)
        return std::nullopt;
    return cause;
}

// Whether an encoder's failure text tells of the file it was writing rather than of the picture:
// a cause of the system's or the temporary file's own name.
bool tells_of_the_file(std::string_view text, const fs::path& temp) {
    return system_cause(text) || text.find(path_to_utf8(temp.filename())) != std::string_view::npos;
}

// Encodes `picture` straight into a new temporary file beside `path` and renames it over `path`
// (replacing a link there, like replace_file_utf8). The temporary file is in the program's list of
// files being written, so that an abrupt end removes it; a failed write removes it at once. A
// failure to write names `path`, never the temporary file, with the system's reason.
Status encode_to_file(const VImage& picture, const std::string& path, const std::string& ext,
                      const std::string& shown_ext, const StopToken& stop) {
    const fs::path target = path_from_utf8(path);
    const std::string name = path_to_utf8(target.filename());
    if (name.empty() || name == "." || name == "..") return fail(messages::no_file_name(path));
    const Result<fs::path> made = create_temporary_file(folder_of(target), target);
    if (!made) return fail(messages::cannot_write_file(made.error()));
    const fs::path& temp = made.value();
    std::optional<vips::VTarget> out;

    const auto give_up = [&](std::string reason) {
        out.reset();
        std::error_code ignored;
        fs::remove(temp, ignored);
        pending_temporary_files().forget(temp);
        return fail(std::move(reason));
    };
    // The system's reason when the encoder names one; otherwise the system is asked how writing the
    // file fares now (a disk that filled up while the encoder wrote says so again).
    const auto write_failure = [&](std::string_view text) {
        out.reset();  // closed before the system is asked about it
        const std::optional<FailureCause> cause = system_cause(text);
        std::string reason;
        if (cause) {
            reason = failure_text(*cause);
        } else if (const Status probe = probe_file_write(temp); !probe) {
            reason = probe.error();
        } else {
            // libvips' own words, about the file the user will look for.
            std::string own(text);
            const std::string temp_text = path_to_utf8(temp);
            for (std::size_t at; (at = own.find(temp_text)) != std::string::npos;)
                own.replace(at, temp_text.size(), path);
            reason = vips_write_failure(own.c_str());
        }
        vips_error_clear();
        return give_up(messages::cannot_write_file(path + ": " + reason));
    };
    try {
        out.emplace(vips::VTarget::new_to_file(path_to_utf8(long_path_form(temp)).c_str()));
    } catch (const vips::VError& e) {
        return write_failure(e.what());
    }
    try {
        unless_stopped(picture, stop).write_to_target(ext.c_str(), *out);
    } catch (const vips::VError& e) {
        if (stop.stop_requested()) {
            vips_error_clear();
            return give_up(kStopped);
        }
        if (tells_of_the_file(e.what(), temp)) return write_failure(e.what());
        return give_up(messages::not_encodable(shown_ext, vips_write_failure(e.what())));
    } catch (const std::bad_alloc&) {
        vips_error_clear();
        return give_up(reason_text(FailureCause::OutOfMemory));
    }
    out.reset();  // closes the file

    if (const Status placed = put_file_in_place(temp, target); !placed)
        return give_up(messages::cannot_write_file(placed.error()));
    pending_temporary_files().forget(temp);
    return {};
}

// What the BMP writer's parts share: the open file, the picture's size and the first failure.
struct BmpSink {
    std::ofstream* file = nullptr;
    int width = 0;
    int height = 0;
    std::size_t header_bytes = 0;
    std::string rows;  // a part's rows in file order
    bool failed = false;
};

// vips_sink_disc's writer: the part's rows (top to bottom, whole rows) at their place in the
// bottom-up file.
int write_bmp_part(VipsRegion* region, VipsRect* area, void* sink_pointer) {
    auto& sink = *static_cast<BmpSink*>(sink_pointer);
    try {
        const std::size_t stride = bmp_row_bytes(sink.width);
        sink.rows.resize(stride * static_cast<std::size_t>(area->height));
        for (int r = 0; r < area->height; ++r) {
            const auto* rgb =
                reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region, area->left, area->top + r));
            put_bmp_row(rgb, sink.width, sink.rows.data() + stride * static_cast<std::size_t>(area->height - 1 - r));
        }
        const std::uint64_t first_row = static_cast<std::uint64_t>(sink.height - area->top - area->height);
        sink.file->seekp(static_cast<std::streamoff>(sink.header_bytes + first_row * stride));
        sink.file->write(sink.rows.data(), static_cast<std::streamsize>(sink.rows.size()));
        if (!*sink.file) {
            sink.failed = true;
            vips_error(kOwnDomain, "%s", failure_text(FailureCause::Unknown).data());
            return -1;
        }
    } catch (...) {
        vips_error(kOwnDomain, "%s", failure_text(FailureCause::OutOfMemory).data());
        return -1;
    }
    return 0;
}

// The strip road's BMP copy: the very file encode_bmp makes of the whole picture, written as the
// painted parts come (the header first, then each part's rows at their place, since a BMP keeps its
// rows bottom up) into a temporary file beside `path` that then replaces it, as encode_to_file does.
Status write_bmp_to_file(const VImage& picture, const std::string& path, const StopToken& stop) {
    const Result<std::string> header = bmp_file_header(picture.width(), picture.height());
    if (!header) return fail(header.error());
    const fs::path target = path_from_utf8(path);
    const std::string name = path_to_utf8(target.filename());
    if (name.empty() || name == "." || name == "..") return fail(messages::no_file_name(path));
    const Result<fs::path> made = create_temporary_file(folder_of(target), target);
    if (!made) return fail(messages::cannot_write_file(made.error()));
    const fs::path& temp = made.value();
    std::ofstream file;
    const auto give_up = [&](std::string reason) {
        file.close();
        std::error_code ignored;
        fs::remove(temp, ignored);
        pending_temporary_files().forget(temp);
        return fail(std::move(reason));
    };
    // The system's reason for a write that failed, asked by writing once more.
    const auto write_failure = [&] {
        file.close();
        const Status probe = probe_file_write(temp);
        return give_up(messages::cannot_write_file(
            path + ": " + (probe ? std::string(failure_text(FailureCause::Unknown)) : probe.error())));
    };
    file.open(temp, std::ios::binary | std::ios::trunc);
    if (!file || !file.write(header.value().data(), static_cast<std::streamsize>(header.value().size())))
        return write_failure();
    BmpSink sink{&file, picture.width(), picture.height(), header.value().size(), {}, false};
    if (vips_sink_disc(unless_stopped(picture, stop).get_image(), write_bmp_part, &sink) != 0) {
        if (stop.stop_requested()) {
            vips_error_clear();
            return give_up(kStopped);
        }
        if (sink.failed) {
            vips_error_clear();
            return write_failure();
        }
        return give_up(messages::not_encodable(".bmp", vips_write_failure(vips_error_buffer())));
    }
    file.close();
    if (!file) return write_failure();
    if (const Status placed = put_file_in_place(temp, target); !placed)
        return give_up(messages::cannot_write_file(placed.error()));
    pending_temporary_files().forget(temp);
    return {};
}

// Encodes `picture` into memory and replaces `path` with the bytes.
Status encode_in_memory_to_file(const VImage& picture, const std::string& path, const std::string& ext,
                                const std::string& shown_ext, const StopToken& stop) {
    EncodedFile encoded;
    try {
        encode(unless_stopped(picture, stop), ext, encoded);
    } catch (const vips::VError& e) {
        if (stop.stop_requested()) {
            vips_error_clear();
            return fail(kStopped);
        }
        return fail(messages::not_encodable(shown_ext, vips_write_failure(e.what())));
    }
    // A stop seen by the encoder's last part may still have let it finish; nothing is written then.
    if (stop.stop_requested()) return fail(kStopped);
    return replace_file_utf8(path, std::string_view(static_cast<const char*>(encoded.data()), encoded.size));
}

}  // namespace

Status write_image_file(const std::string& path, const RgbImage& image, const StopToken& stop) {
    try {
        if (stop.stop_requested()) return fail(kStopped);
        const std::string shown_ext = extension_of_name(path_to_utf8(path_from_utf8(path).filename()));
        if (shown_ext.empty()) return fail(messages::kNoExtension);
        const std::string ext = ascii_lower(shown_ext);
        if (ext == ".bmp") {
            // 24-bit, without orientation: BMP has no place for it.
            const Result<std::string> encoded = encode_bmp(image);
            if (!encoded) return fail(encoded.error());
            return replace_file_utf8(path, encoded.value());
        }

        init_image_library();
        if (!library_ready) return fail(reason_text(FailureCause::NoImageLibrary));
        if (!plain_extension(ext) ||
            (!vips_foreign_find_save_target(ext.c_str()) && !vips_foreign_find_save_buffer(ext.c_str()))) {
            vips_error_clear();
            return fail(messages::unsupported_extension(shown_ext));
        }
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 3) {
            return fail(messages::kEmptyImage);
        }

        VImage picture = VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(),
                                                 image.width, image.height, 3, VIPS_FORMAT_UCHAR)
                             .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        set_orientation(picture, image.orientation);
        return encode_in_memory_to_file(picture, path, ext, shown_ext, stop);
    } catch (const std::bad_alloc&) {
        vips_error_clear();
        return fail(reason_text(FailureCause::OutOfMemory));
    } catch (const std::exception&) {
        vips_error_clear();
        return fail(messages::cannot_save_image(exception_failure_text(std::current_exception())));
    }
}

Status write_image_copy(const std::string& source, const std::string& path, const Painter& paint,
                        std::uint64_t max_pixels, const StopToken& stop) {
    try {
        if (stop.stop_requested()) return fail(kStopped);
        const std::string shown_ext = extension_of_name(path_to_utf8(path_from_utf8(path).filename()));
        if (shown_ext.empty()) return fail(messages::kNoExtension);
        const std::string ext = ascii_lower(shown_ext);

        init_image_library();
        if (!library_ready) return fail(reason_text(FailureCause::NoImageLibrary));
        const bool bmp = ext == ".bmp";
        const bool streams = plain_extension(ext) && !bmp && vips_foreign_find_save_target(ext.c_str());
        if (!plain_extension(ext) || (!streams && !bmp && !vips_foreign_find_save_buffer(ext.c_str()))) {
            vips_error_clear();
            return fail(messages::unsupported_extension(shown_ext));
        }
        vips_error_clear();

        // Each part is computed just before the encoder takes it: asking there stops the copy at once.
        const Painter paint_unless_stopped = [&](const PixelStrip& part) {
            return !stop.stop_requested() && paint(part);
        };
        VImage picture;
        const Status opened = guarded([&]() -> Status {
            PictureLayout layout;
            if (Status readable = check_readable_file(source, false, max_pixels, layout); !readable) return readable;
            const VImage image = open_sequential(file_source(source, layout), layout);
            VImage rgb;
            if (Status checked = rgb_picture(image, max_pixels, rgb); !checked) return checked;
            picture = painted_copy(rgb, paint_unless_stopped);
            set_orientation(picture, orientation_of(image));
            return {};
        });
        if (!opened) return opened;
        if (bmp) return write_bmp_to_file(picture, path, stop);
        if (streams) return encode_to_file(picture, path, ext, shown_ext, stop);
        // Savers that only write into memory get the whole encoded file there.
        return encode_in_memory_to_file(picture, path, ext, shown_ext, stop);
    } catch (const std::bad_alloc&) {
        vips_error_clear();
        return fail(reason_text(FailureCause::OutOfMemory));
    } catch (const std::exception&) {
        vips_error_clear();
        return fail(messages::cannot_save_image(exception_failure_text(std::current_exception())));
    }
}

}  // namespace sc
