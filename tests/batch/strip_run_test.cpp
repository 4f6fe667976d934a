// Runs over pictures read strip by strip: the same lines, table rows and copies as the whole-picture
// road, and the choice of road from the header.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "batch/run.h"
#include "imageio/image_io.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/images.h"
#include "support/printers.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

#include <vips/vips8>

namespace fs = std::filesystem;

namespace {

using namespace sc::testing;

// Keeps what a run reports in the order of the calls. The image index and name are dropped, so
// comparing `analysed` of two runs also compares the order in which their images were reported.
// The vectors are filled without a lock, so a run with several jobs must make these calls one at a
// time.
struct RecordingReporter : sc::RunReporter {
    std::vector<std::string> lines;
    std::vector<std::vector<sc::SquareBox>> analysed;
    void log(const std::string& line) override { lines.push_back(line); }
    void progress(std::size_t) override {}
    void image_analysed(std::size_t, const std::string&, const sc::SquareCounts&,
                        const std::vector<sc::SquareBox>& boxes) override {
        analysed.push_back(boxes);
    }
};

// Squares of all three colours, filled and outlined, with marks inside some outlines, many of them
// across the 7-row strips, some at the picture's edges, on slightly noisy paper.
sc::RgbImage chart(std::uint32_t seed) {
    // The generator starts afresh from the seed on each call, so within one build a seed gives the
    // same picture every time.
    std::mt19937 rng(seed);
    // Both ends are included: pick(4, 22) takes a remainder of 0 to 18 and adds 4.
    const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    sc::RgbImage img = make_image(150, 110);
    const sc::Rgb colours[] = {kGray, kRed, kPink};
    for (int i = 0; i < 45; ++i) {
        const int size = pick(4, 22);
        // The ranges depend on the size, so a square never leaves the picture: one of 22 pixels
        // starts at x = 128 at most and then ends on the last column, 149.
        const int x = pick(0, 150 - size), y = pick(0, 110 - size);
        const sc::Rgb c = colours[rng() % 3];
        if (rng() % 2) {
            fill_rect(img, x, y, size, size, c);
        } else {
            outline_rect(img, x, y, size, size, c, pick(1, 2));
            if (rng() % 2) set_pixel(img, x + size / 2, y + size / 2, kBlack);
        }
    }
    // Drawn after the squares, so a speck can also land on a square's ink or inside its outline,
    // not only on the paper. Places can repeat.
    for (int i = 0; i < 200; ++i) set_pixel(img, pick(0, 149), pick(0, 109), {250, 250, 250});
    return img;
}

// What a run leaves: its lines, the squares reported, the table and the copy's pixels.
struct RunRecord {
    std::vector<std::string> lines;
    std::vector<std::vector<sc::SquareBox>> analysed;
    std::string table;
    // Filled only when run() is given the copy's name. Orientation and size can be compared here;
    // `copies` holds bare pixels.
    sc::RgbImage copy;
    std::vector<std::string> files;
    std::vector<std::vector<std::uint8_t>> copies;  // every copy's pixels, by name
};

// Each test writes its pictures under `in`, then runs them into `out`, mostly once by whole
// pictures and once by strips, and compares the two records. The whole-picture run is the
// reference, so no expected squares are written down by hand.
class StripRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "in");
        fs::create_directories(out);
    }

    sc::RunParams params(std::vector<std::string> targets) const {
        sc::RunParams p;
        p.targets = std::move(targets);
        p.out_dir = out.string();
        return p;
    }

    // Empties `out` first, so the record holds nothing of an earlier run in the same test. What
    // run_batch returns is not looked at: tests judge a run by its lines and files.
    RunRecord run(const sc::RunParams& p, const std::string& copy_name = "") {
        fs::remove_all(out);
        fs::create_directories(out);
        RecordingReporter rep;
        sc::run_batch(p, rep);
        RunRecord record;
        record.lines = rep.lines;
        record.analysed = rep.analysed;
        record.table = read_bytes(out / "square_results.csv");
        if (!copy_name.empty()) {
            const sc::Status decoded = sc::decode_image_file((out / copy_name).string(), record.copy);
            // EXPECT and not ASSERT, because ASSERT returns without a value and this method must
            // return a record. A copy that fails to decode marks the test as failed and the method
            // goes on.
            EXPECT_TRUE(decoded.ok()) << decoded.error();
        }
        record.files = names_in(out);
        // Whatever is not a .csv is taken for a picture and must decode, so a stray file that is
        // no picture fails here too. The copies follow the order of `files`; compare `files` as
        // well to know that two lists of copies belong to the same names.
        for (const std::string& name : record.files) {
            if (name.ends_with(".csv")) continue;
            sc::RgbImage decoded;
            EXPECT_TRUE(sc::decode_image_file((out / name).string(), decoded).ok()) << name;
            record.copies.push_back(decoded.pixels);
        }
        return record;
    }

    // Strips for pictures of more than `pixels - 1` pixels, 7 rows at a time.
    sc::RunParams strip_params(std::vector<std::string> targets, std::uint64_t pixels) const {
        // `pixels` is the smallest picture that goes by strips and must be at least 1, since 0 - 1
        // wraps to the largest unsigned value. With 150 * 110 the threshold is 16499 and a chart
        // of 16500 pixels is just above it; with 1 the threshold is 0.
        sc::RunParams p = params(std::move(targets));
        p.strip_pixels = pixels - 1;
        // 7 divides neither the chart's 110 rows (15 * 7 = 105, five are left over) nor the 8-row
        // blocks of a JPEG, so strip borders fall at uneven places.
        p.strip_rows = 7;
        return p;
    }

    // The three members are initialised in this order, each from the one before: keep `folder`
    // first and `out` last.
    TempFolder folder{"strip-run"};
    fs::path root = folder.path();
    fs::path out = root / "out";
};

TEST_F(StripRun, PictureJustAboveTheThresholdGivesTheWholePicturesLinesTableAndCopy) {
    struct Case {
        const char* name;
        int orientation;
    };
    // Orientations 6 and 8 are quarter turns. Both roads must carry the tag into the copy.
    for (const Case c : {Case{"chart.png", 1}, Case{"chart.jpg", 1}, Case{"turned.jpg", 6}, Case{"chart.tif", 1},
                         Case{"turned.png", 8}}) {
        SCOPED_TRACE(c.name);
        sc::RgbImage image = chart(7);
        image.orientation = c.orientation;
        const fs::path path = root / "in" / c.name;
        ASSERT_TRUE(sc::write_image_file(path.string(), image).ok());
        // The copy keeps the picture's extension: turned.jpg gives turned_Output.jpg.
        const std::string output = fs::path(c.name).stem().string() + "_Output" + fs::path(c.name).extension().string();

        const sc::RunParams whole_params = params({path.string()});
        EXPECT_EQ(sc::plan_image(path.string(), whole_params).road, sc::ReadRoad::WholePicture);
        const RunRecord whole = run(whole_params, output);

        const sc::RunParams strips_params = strip_params({path.string()}, 150 * 110);
        EXPECT_EQ(sc::plan_image(path.string(), strips_params).road, sc::ReadRoad::Strips);
        const RunRecord strips = run(strips_params, output);

        // Stops the test before lines[0] is read from an empty log. The checks for a total in the
        // line and for more than ten squares then make sure that the two roads agree on a real
        // result and not on the same failure or on nothing.
        ASSERT_EQ(whole.lines.size(), 2u);
        EXPECT_NE(whole.lines[0].find("合計="), std::string::npos) << whole.lines[0];
        EXPECT_EQ(strips.lines, whole.lines);
        EXPECT_EQ(strips.analysed, whole.analysed);
        ASSERT_EQ(whole.analysed.size(), 1u);
        EXPECT_GT(whole.analysed[0].size(), 10u);
        EXPECT_EQ(strips.table, whole.table);
        EXPECT_EQ(strips.copy.width, whole.copy.width);
        EXPECT_EQ(strips.copy.height, whole.copy.height);
        EXPECT_EQ(strips.copy.orientation, c.orientation);
        EXPECT_EQ(whole.copy.orientation, c.orientation);
        EXPECT_TRUE(strips.copy.pixels == whole.copy.pixels);
        // Only the copy and the table: no temporary file is left.
        EXPECT_EQ(strips.files, whole.files);
        EXPECT_EQ(strips.files.size(), 2u);
    }
}

// The comparison is strict: 16500 pixels against a threshold of 16500 stay whole, against 16499
// they go by strips.
TEST_F(StripRun, PictureAtTheThresholdIsDecodedWhole) {
    const fs::path path = root / "in" / "a.png";
    ASSERT_TRUE(sc::write_image_file(path.string(), chart(1)).ok());
    sc::RunParams p = params({path.string()});
    p.strip_pixels = 150 * 110;
    EXPECT_EQ(sc::plan_image(path.string(), p).road, sc::ReadRoad::WholePicture);
    p.strip_pixels = 150 * 110 - 1;
    EXPECT_EQ(sc::plan_image(path.string(), p).road, sc::ReadRoad::Strips);
}

// Only the budget changes here, not the pixel threshold. A budget equal to the whole-picture
// estimate is still enough; one byte less sends the picture to the strips. `p` keeps that short
// budget for the second run below, while the first run gets fresh parameters.
TEST_F(StripRun, PictureWhoseWholeEstimateExceedsTheBudgetIsReadInStrips) {
    const fs::path path = root / "in" / "a.png";
    ASSERT_TRUE(sc::write_image_file(path.string(), chart(2)).ok());
    sc::RunParams p = params({path.string()});
    const sc::ImagePlan unlimited = sc::plan_image(path.string(), p);
    EXPECT_EQ(unlimited.road, sc::ReadRoad::WholePicture);
    p.memory_budget = unlimited.memory;
    EXPECT_EQ(sc::plan_image(path.string(), p).road, sc::ReadRoad::WholePicture);
    p.memory_budget = unlimited.memory - 1;
    EXPECT_EQ(sc::plan_image(path.string(), p).road, sc::ReadRoad::Strips);

    // The run goes the strip road and says the same.
    const RunRecord whole = run(params({path.string()}), "a_Output.png");
    const RunRecord strips = run(p, "a_Output.png");
    EXPECT_EQ(strips.lines, whole.lines);
    EXPECT_TRUE(strips.copy.pixels == whole.copy.pixels);
}

// Squares read as ink keep the rows read against the paper (5 bytes a pixel: all rows, or with a
// longest side only those a piece can span), and on the strip road gather the whole picture first
// (3 bytes a pixel): the plan counts them, so that such pictures are not started side by side
// beyond the budget.
TEST_F(StripRun, SquaresReadAsInkCountTheirRowsAndTheGatheredPicture) {
    const fs::path path = root / "in" / "a.png";
    ASSERT_TRUE(sc::write_image_file(path.string(), chart(4)).ok());
    const std::uint64_t width = 150, height = 110, pixels = width * height;
    // Only plans are compared, nothing is run. The road must be the same with and without ink, or
    // the differences in memory would also hold the difference between the roads.
    for (const bool strips : {false, true}) {
        SCOPED_TRACE(strips ? "strips" : "whole");
        sc::RunParams plain = strips ? strip_params({path.string()}, 1) : params({path.string()});
        const sc::ImagePlan classes = sc::plan_image(path.string(), plain);
        sc::RunParams ink = plain;
        ink.analysis.ink_contrast = 30.0;
        const sc::ImagePlan every_row = sc::plan_image(path.string(), ink);
        // Set on the same `ink` after `every_row` was planned, so the two plans differ by the
        // longest side alone.
        ink.analysis.max_side = 20;
        const sc::ImagePlan some_rows = sc::plan_image(path.string(), ink);
        EXPECT_EQ(every_row.road, classes.road);
        EXPECT_EQ(some_rows.road, classes.road);
        // For the chart's 16500 pixels the gathered picture is 49500 bytes, and the rows against
        // the paper are 82500 bytes when all are kept.
        const std::uint64_t gathered = strips ? 3 * pixels : 0;
        EXPECT_GE(every_row.memory, classes.memory + gathered + 5 * pixels);
        // 22 rows are 5 * 150 * 22 = 16500 bytes. The next check wants more than half of the other
        // 88 rows' 66000 bytes to be saved, which leaves the estimate some room above the 22 rows.
        EXPECT_GE(some_rows.memory, classes.memory + gathered + 5 * width * 22);
        EXPECT_LT(some_rows.memory, every_row.memory - 5 * width * (height - 22) / 2);
    }
}

// A threshold of 0 and a budget of one byte would each send a PNG to the strips; a BMP stays whole
// against both.
TEST_F(StripRun, BmpIsAlwaysDecodedWhole) {
    const fs::path path = root / "in" / "a.bmp";
    ASSERT_TRUE(sc::write_image_file(path.string(), chart(3)).ok());
    sc::RunParams p = strip_params({path.string()}, 1);
    p.memory_budget = 1;
    EXPECT_EQ(sc::plan_image(path.string(), p).road, sc::ReadRoad::WholePicture);
}

// All six pictures have 16500 pixels, so the first run reads each of them whole and the second
// reads each by strips, three jobs at once. Lines and squares are compared in order, so the
// parallel run must report its images in target order however the jobs finish.
TEST_F(StripRun, ManyImagesOnBothRoadsInParallelMatchAWholePictureRun) {
    std::vector<std::string> targets;
    for (int i = 0; i < 6; ++i) {
        const fs::path path = root / "in" / ("p" + std::to_string(i) + (i % 2 ? ".png" : ".jpg"));
        // A seed of its own for each picture, so results swapped between two images would show.
        ASSERT_TRUE(sc::write_image_file(path.string(), chart(static_cast<std::uint32_t>(100 + i))).ok());
        targets.push_back(path.string());
    }
    const RunRecord whole = run(params(targets));
    sc::RunParams p = strip_params(targets, 150 * 110);
    p.jobs = 3;
    const RunRecord strips = run(p);
    EXPECT_EQ(strips.lines, whole.lines);
    EXPECT_EQ(strips.analysed, whole.analysed);
    EXPECT_EQ(strips.table, whole.table);
    EXPECT_EQ(strips.files, whole.files);
    // Six copies and the table.
    EXPECT_EQ(strips.files.size(), 7u);
    EXPECT_TRUE(strips.copies == whole.copies);
}

TEST_F(StripRun, CountOnlyRunWritesNoCopy) {
    const fs::path path = root / "in" / "a.png";
    ASSERT_TRUE(sc::write_image_file(path.string(), chart(4)).ok());
    sc::RunParams whole_params = params({path.string()});
    whole_params.write_images = false;
    sc::RunParams p = strip_params({path.string()}, 150 * 110);
    p.write_images = false;
    const RunRecord whole = run(whole_params);
    const RunRecord strips = run(p);
    EXPECT_EQ(strips.lines, whole.lines);
    EXPECT_EQ(strips.files, (std::vector<std::string>{"square_results.csv"}));
}

TEST_F(StripRun, DamagedPictureIsUnreadableWithNoCopyAndNoTable) {
    sc::RgbImage image = chart(5);
    std::mt19937 rng(1);
    // Noise in the low three bits of every byte keeps the PNG from compressing to almost nothing.
    // Half of the file then still holds the whole header, so the picture is planned by its full
    // size and fails only while its pixels are read.
    for (auto& byte : image.pixels) byte = static_cast<std::uint8_t>(byte ^ (rng() & 7));
    const fs::path good = root / "good.png";
    ASSERT_TRUE(sc::write_image_file(good.string(), image).ok());
    const std::string bytes = read_bytes(good);
    const fs::path cut = root / "in" / "cut.png";
    write_bytes(cut, bytes.substr(0, bytes.size() / 2));
    const RunRecord strips = run(strip_params({cut.string()}, 150 * 110));
    ASSERT_GE(strips.lines.size(), 2u);
    EXPECT_EQ(strips.lines[0], "[1/1] cut.png: 読み込み失敗");
    // Why, in a line of its own (the words are not compared: the copy, decoded at the same time, fails
    // too, and libvips keeps one error text for all threads).
    EXPECT_EQ(strips.lines[1].rfind("  -> ", 0), 0u) << strips.lines[1];
    EXPECT_TRUE(strips.files.empty());
}

// A PNG header of the given size followed by a few bytes of pixel data.
std::string png_of_size(std::uint32_t width, std::uint32_t height) {
    // The signature has no zero byte, so the plain literal is enough. The literals below contain
    // zeros and need their length, or the string would end at the first one.
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    append_png_chunk(png, "IHDR", ihdr);
    append_png_chunk(png, "IDAT", zlib_stored(std::string("\0\0\0\0", 4)));
    append_png_chunk(png, "IEND", std::string());
    return png;
}

TEST_F(StripRun, PictureAboveTheStripLimitIsRefusedFromItsHeader) {
    const fs::path huge = root / "in" / "huge.png";
    write_bytes(huge, png_of_size(70000, 60000));  // 4.2 gigapixels
    // plan_image takes the path by itself, so the targets can stay empty. A picture that will be
    // refused is planned at its file's bytes, not at the memory its claimed size would need.
    const sc::ImagePlan plan = sc::plan_image(huge.string(), params({}));
    EXPECT_EQ(plan.memory, fs::file_size(huge));
    const RunRecord record = run(params({huge.string()}));
    ASSERT_GE(record.lines.size(), 2u);
    EXPECT_EQ(record.lines[0], "[1/1] huge.png: 読み込み失敗");
    EXPECT_EQ(record.lines[1], "  -> " + sc::too_large_text(70000, 60000, sc::kMaxStripPixels));
    EXPECT_TRUE(record.files.empty());
}

TEST_F(StripRun, PictureBetweenTheLimitsTakesTheStripRoad) {
    // The padding is 3.6 billion bytes / 1032 + 1 = 3488373 zeros after the PNG's end. The `ull`
    // in the product matters: 40000 * 30000 * 3 does not fit in a 32-bit int.
    const fs::path large = root / "in" / "large.png";
    // 1.2 gigapixels, no pixels to decode: only bytes enough for the size to be plausible
    write_bytes(large, png_of_size(40000, 30000) + std::string(40000ull * 30000 * 3 / 1032 + 1, '\0'));
    const sc::ImagePlan plan = sc::plan_image(large.string(), params({}));
    EXPECT_EQ(plan.road, sc::ReadRoad::Strips);
    // Far less than the picture: the width's strips and a little per pixel, within half a gigabyte
    // when counting only and a gigabyte with the copy, as measured by bench/batch/strip_bench.
    EXPECT_LT(plan.memory, 1000ull << 20);
    sc::RunParams count_only = params({});
    count_only.write_images = false;
    const sc::ImagePlan counting = sc::plan_image(large.string(), count_only);
    EXPECT_EQ(counting.road, sc::ReadRoad::Strips);
    EXPECT_LT(counting.memory, plan.memory);
    EXPECT_LT(counting.memory, 500ull << 20);
    // The plan accepts the header, so the failure comes from reading: the pixel data holds four
    // bytes, less than one row.
    const RunRecord record = run(params({large.string()}));
    ASSERT_GE(record.lines.size(), 2u);
    EXPECT_EQ(record.lines[0], "[1/1] large.png: 読み込み失敗");
    EXPECT_EQ(record.lines[1].rfind("  -> ", 0), 0u) << record.lines[1];
    EXPECT_TRUE(record.files.empty());
}

// ---------------------------------------------------------------------------------------------
// What a JPEG's decoder keeps of the whole picture, and claims that the file cannot hold.

vips::VImage busy_picture(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 random(3);
    for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>(random() % 256);
    // new_from_memory does not copy: the image points into `pixels`, which is freed on return.
    // copy_memory() gives the result a buffer of its own and must stay last.
    return vips::VImage::new_from_memory(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

std::string jpeg_of(const vips::VImage& picture, bool progressive, bool subsampled) {
    void* buffer = nullptr;
    std::size_t size = 0;
    picture.write_to_buffer(
        ".jpg", &buffer, &size,
        vips::VImage::option()
            ->set("Q", 90)
            ->set("interlace", progressive)
            ->set("subsample_mode", subsampled ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF));
    // libvips allocates the buffer and leaves it to the caller, so it is copied with its length (a
    // JPEG contains zero bytes) and then released with g_free.
    std::string bytes(static_cast<const char*>(buffer), size);
    g_free(buffer);
    return bytes;
}

// The frame header's size replaced.
std::string claiming(std::string jpeg, std::uint32_t width, std::uint32_t height) {
    // Walks the segments after the two-byte start marker until a baseline (c0) or progressive (c2)
    // frame header. Height comes before width there, each in two bytes, high byte first: 20000 is
    // stored as 78, 32. Sizes above 65535 would lose their upper bits. The loop condition keeps at
    // + 8 inside the string.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xc0 || marker == 0xc2) {
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 255);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 255);
            return jpeg;
        }
        // A segment's length counts its own two bytes but not the marker's, hence the 2: a length
        // of 67 moves on by 69. The casts keep bytes above 127 from turning negative where char is
        // signed.
        at += 2 + (static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
    }
    // Marks the test as failed without ending it; the caller gets the JPEG unchanged.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

TEST_F(StripRun, ProgressiveJpegCountsItsCoefficientsOnceAndIsCopiedAfterItsAnalysis) {
    // These tests call libvips directly before any run, so the library has to be started here.
    sc::init_image_library();
    const vips::VImage picture = busy_picture(320, 240);
    const fs::path baseline = root / "in" / "baseline.jpg";
    const fs::path full = root / "in" / "progressive_444.jpg";
    const fs::path subsampled = root / "in" / "progressive_420.jpg";
    write_bytes(baseline, jpeg_of(picture, false, false));
    write_bytes(full, jpeg_of(picture, true, false));
    write_bytes(subsampled, jpeg_of(picture, true, true));
    // Two bytes per coefficient: 40 x 30 blocks of 64 for each component, or for 4:2:0 the luma's
    // and a quarter as many for each colour component.
    const std::uint64_t held_444 = 3 * 40 * 30 * 64 * 2;
    const std::uint64_t held_420 = (40 * 30 + 2 * 20 * 15) * 64 * 2;

    const sc::RunParams strips = strip_params({}, 1000);
    const sc::ImagePlan plain = sc::plan_image(baseline.string(), strips);
    const sc::ImagePlan plan_444 = sc::plan_image(full.string(), strips);
    const sc::ImagePlan plan_420 = sc::plan_image(subsampled.string(), strips);
    for (const sc::ImagePlan* plan : {&plain, &plan_444, &plan_420}) EXPECT_EQ(plan->road, sc::ReadRoad::Strips);
    EXPECT_FALSE(plain.copy_after_analysis);
    EXPECT_TRUE(plan_444.copy_after_analysis);
    EXPECT_TRUE(plan_420.copy_after_analysis);
    // Exactly one set of coefficients. Decoding for the analysis and for the copy at the same time
    // would hold two, so the copy waits for the analysis. The files differ in length, yet the
    // difference is exact: on this road the estimate does not count the file's bytes.
    EXPECT_EQ(plan_444.memory - plain.memory, held_444);
    EXPECT_EQ(plan_420.memory - plain.memory, held_420);

    // Whole, the coefficients come on top of the file's bytes.
    const sc::RunParams whole = params({});
    const auto file_size = [](const fs::path& p) { return static_cast<std::uint64_t>(fs::file_size(p)); };
    EXPECT_EQ(sc::plan_image(full.string(), whole).memory - sc::plan_image(baseline.string(), whole).memory,
              held_444 + file_size(full) - file_size(baseline));

    // The copy written after the analysis is the copy of the whole road.
    const RunRecord by_strips = run(strip_params({full.string()}, 1000));
    const RunRecord by_whole = run(params({full.string()}));
    // Makes sure that there is a copy, so the comparison below cannot pass on two empty lists.
    ASSERT_EQ(by_strips.copies.size(), 1u);
    EXPECT_EQ(by_strips.lines, by_whole.lines);
    EXPECT_EQ(by_strips.copies, by_whole.copies);
}

TEST_F(StripRun, LyingJpegIsRefusedByItsClaimAndCostsItsBytes) {
    sc::init_image_library();
    // A real JPEG of 16 x 16 pixels whose header claims 400 megapixels. The message's last number
    // is 3 * 2500 * 2500 / 8 = 2343750 bytes, far more than such a file has.
    const std::string bytes = claiming(jpeg_of(busy_picture(16, 16), true, false), 20000, 20000);
    const fs::path lying = root / "in" / "lying.jpg";
    write_bytes(lying, bytes);
    // Once with the default parameters and once with a threshold of 999 pixels: the refusal and
    // its cost must be the same for both.
    for (const sc::RunParams& p : {params({lying.string()}), strip_params({lying.string()}, 1000)}) {
        const sc::ImagePlan plan = sc::plan_image(lying.string(), p);
        EXPECT_EQ(plan.memory, bytes.size());
        const RunRecord record = run(p);
        ASSERT_GE(record.lines.size(), 2u);
        EXPECT_EQ(record.lines[0], "[1/1] lying.jpg: 読み込み失敗");
        // A bit for each of 2500 x 2500 blocks of three components.
        EXPECT_EQ(record.lines[1],
                  "  -> " + sc::implausible_size_text(20000, 20000, bytes.size(), 3 * 2500 * 2500 / 8));
        EXPECT_TRUE(record.files.empty());
    }
}

}  // namespace
