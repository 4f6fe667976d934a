// Work stopped through its StopToken at chosen checks (no timing): every decoder, encoder, the strip
// reader and the analysis ask often, give up within a check or two of the request, fail as a stop
// and leave no file behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analyze_file.h"
#include "base/stop_token.h"
#include "imageio/image_io.h"
#include "pixels/analyze.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace sc::testing {
namespace {

// Tall, so that each piece of work asks many times; noisy, so that the codecs have work to do.
RgbImage tall_picture() {
    RgbImage image = make_image(96, 2048);
    std::uint32_t seed = 99;
    for (std::uint8_t& v : image.pixels) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 26);  // dark noise, far from every target colour
    }
    for (int y = 8; y < 2040; y += 40) fill_rect(image, 10, y, 12, 12, kGray);
    return image;
}

struct StopCase {
    std::string name;
    // Does the work with the token in `folder` (which holds "in.png", the tall picture); whether it
    // came through.
    std::function<bool(const fs::path& folder, const StopToken& stop)> work;
};

class StoppedWork : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override {
        const Status written = write_image_file((folder.path() / "in.png").string(), tall_picture());
        ASSERT_TRUE(written.ok()) << written.error();
    }
    TempFolder folder{"stop"};
};

TEST_P(StoppedWork, GivesUpWithinACheckOrTwoAndLeavesNoFile) {
    const fs::path dir = folder.path();
    // Never stopped: how many times the work asks.
    StopSource counting;
    counting.request_stop_after_checks(std::int64_t{1} << 40);
    ASSERT_TRUE(GetParam().work(dir, counting.token()));
    const std::int64_t total = counting.checks_made();
    // It asks all along the way, not only before it begins.
    ASSERT_GE(total, 8) << "checks: " << total;
    for (const std::string& name : names_in(dir)) {
        if (name != "in.png") fs::remove(dir / name);
    }

    for (const std::int64_t after : {std::int64_t{0}, std::int64_t{1}, total / 3, total / 2, total - 2}) {
        SCOPED_TRACE("stopped after " + std::to_string(after) + " of " + std::to_string(total) + " checks");
        StopSource stop;
        stop.request_stop_after_checks(after);
        EXPECT_FALSE(GetParam().work(dir, stop.token()));
        // The work saw the request at the next check and asked at most a few more times on its way out.
        EXPECT_LE(stop.checks_made(), after + 4);
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"in.png"});
    }
}

bool decodes(const fs::path& dir, const StopToken& stop) {
    RgbImage out;
    const bool ok = decode_image_file((dir / "in.png").string(), out, kMaxPixels, stop).ok();
    EXPECT_EQ(ok, !out.pixels.empty());
    return ok;
}

bool encodes(const fs::path& dir, const StopToken& stop, const char* name) {
    static const RgbImage picture = tall_picture();
    return write_image_file((dir / name).string(), picture, stop).ok();
}

bool copies(const fs::path& dir, const StopToken& stop) {
    return write_image_copy((dir / "in.png").string(), (dir / "copy.png").string(),
                            [](const PixelStrip&) { return true; }, kMaxStripPixels, stop)
        .ok();
}

bool reads_strips(const fs::path& dir, const StopToken& stop) {
    StripReader reader;
    if (!reader.open((dir / "in.png").string(), kMaxStripPixels, stop)) return false;
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    for (int y = 0; y < reader.height(); y += 16) {
        if (!reader.read(y, 16, pixels, stride)) return false;
    }
    return true;
}

bool analyses_in_strips(const fs::path& dir, const StopToken& stop) {
    AnalysisWorkspace ws;
    AnalysisResult result;
    analyze_image_in_strips((dir / "in.png").string(), AnalysisParams{}, ws, result, 16, {}, stop);
    EXPECT_EQ(result.readable, result.counts.total > 0);
    return result.readable;
}

bool analyses_pixels(const fs::path&, const StopToken& stop) {
    static const RgbImage picture = tall_picture();
    AnalysisWorkspace ws;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    std::vector<RejectedRegion> rejected;
    const bool complete = analyze_pixels(picture, AnalysisParams{}, ws, counts, boxes, &rejected, stop);
    // A stopped analysis counts nothing.
    EXPECT_EQ(complete, counts.total > 0);
    EXPECT_EQ(complete, !boxes.empty());
    return complete;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoppedWork,
    ::testing::Values(
        StopCase{"DecodeWhole", decodes},
        StopCase{"EncodePng", [](const fs::path& d, const StopToken& s) { return encodes(d, s, "o.png"); }},
        StopCase{"EncodeJpeg", [](const fs::path& d, const StopToken& s) { return encodes(d, s, "o.jpg"); }},
        StopCase{"EncodeTiff", [](const fs::path& d, const StopToken& s) { return encodes(d, s, "o.tif"); }},
        StopCase{"CopyStreamed", copies}, StopCase{"ReadStrips", reads_strips},
        StopCase{"AnalyseStrips", analyses_in_strips}, StopCase{"AnalysePixels", analyses_pixels}),
    NameField());

TEST(StopToken, ADefaultTokenNeverStopsAndASourceStopsEveryTokenOfIt) {
    const StopToken never;
    EXPECT_FALSE(never.stop_possible());
    EXPECT_FALSE(never.stop_requested());
    StopSource source;
    const StopToken a = source.token();
    const StopToken b = a;
    EXPECT_TRUE(a.stop_possible());
    EXPECT_FALSE(a.stop_requested());
    source.request_stop();
    EXPECT_TRUE(a.stop_requested());
    EXPECT_TRUE(b.stop_requested());
    EXPECT_TRUE(source.stop_requested());
}

TEST(StopToken, AnArmedSourceStopsAtTheCheckAfterTheGivenNumber) {
    StopSource source;
    source.request_stop_after_checks(3);
    const StopToken token = source.token();
    EXPECT_FALSE(token.stop_requested());
    EXPECT_FALSE(token.stop_requested());
    EXPECT_FALSE(token.stop_requested());
    EXPECT_FALSE(source.stop_requested());
    EXPECT_TRUE(token.stop_requested());
    EXPECT_TRUE(token.stop_requested());
    EXPECT_EQ(source.checks_made(), 5);
}

}  // namespace
}  // namespace sc::testing
