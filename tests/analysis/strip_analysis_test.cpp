// The strip-wise road (analyze_rows, StripReader, analyze_image_in_strips) against the whole-picture
// one: the same counts and the same boxes in the same order, whatever the strips cut through.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <vips/vips8>

#include "analysis/analyze_file.h"
#include "imageio/image_io.h"
#include "pixels/analyze.h"
#include "support/files.h"
#include "support/images.h"
#include "support/param_names.h"
#include "support/printers.h"
#include "support/temp_folder.h"
#include "text/failure_reasons.h"

namespace sc {
namespace {

namespace fs = std::filesystem;
using namespace sc::testing;

// Holds the analysis fed row by row or strip by strip to the result of the whole-picture analysis,
// on drawn cases and on random charts. whole gives the reference and by_rows the row-fed result;
// the file tests compare analyze_image with analyze_image_in_strips in the same way. Further tests
// read strips directly and probe headers, some built by hand to claim sizes far beyond their data.
// The last group copies pictures through a painter callback and checks the copy, its folder and
// any earlier file there.
struct Analysis {
    SquareCounts counts;
    std::vector<SquareBox> boxes;
};

// The workspace is new on each call, so the reference cannot depend on pictures analysed before.
Analysis whole(const RgbImage& image, const AnalysisParams& params = {}) {
    AnalysisWorkspace ws;
    Analysis a;
    analyze_pixels(image, params, ws, a.counts, a.boxes);
    return a;
}

// Works in the caller's workspace, so a test can carry one from picture to picture and notice
// anything left over. The callback hands out a pointer to the first pixel of row y, straight from
// the image.
Analysis by_rows(const RgbImage& image, AnalysisWorkspace& ws, const AnalysisParams& params = {}) {
    Analysis a;
    const bool complete = analyze_rows(
        image.width, image.height, [&](int y) { return image.at(0, y); }, params, ws, a.counts, a.boxes);
    EXPECT_TRUE(complete);
    return a;
}

// For single pictures, with a workspace of its own.
Analysis by_rows(const RgbImage& image, const AnalysisParams& params = {}) {
    AnalysisWorkspace ws;
    return by_rows(image, ws, params);
}

// A near-white mark, which is no target colour but breaks a white interior.
constexpr Rgb kOffWhite{254, 255, 255};

// Pictures whose regions cross the boundaries of 7-row strips (rows 7, 14, 21, ...) in the ways that
// matter, each with the counts the whole-picture road gives (checked below, so that the cases
// keep testing what their names say).
struct Picture {
    const char* name;
    std::function<RgbImage()> draw;
    // In the order gray, red, pink, total: {1, 2, 0, 3} is one gray and two red squares.
    SquareCounts counts;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failed case instead
// of the object's bytes.
void PrintTo(const Picture& picture, std::ostream* os) { *os << picture.name; }

std::vector<Picture> pictures() {
    return {
        {"FilledSquareOverManyStrips",
         [] {
             RgbImage img = make_image(50, 60);
             // Rows 3 to 42 touch seven strips of 7 rows, the first and the last only in part.
             fill_rect(img, 5, 3, 40, 40, kGray);
             return img;
         },
         {1, 0, 0, 1}},
        {"HollowSquareWithAMarkInsideCounts",
         [] {
             RgbImage img = make_image(50, 50);
             // The top edge lies in the strip of rows 0 to 6 and the mark in that of rows 28 to
             // 34, so what decides about the region comes four strips after it began.
             outline_rect(img, 4, 5, 30, 30, kRed, 1);
             set_pixel(img, 20, 29, kOffWhite);  // inside, many strips below the top edge
             return img;
         },
         {0, 1, 0, 1}},
        {"HollowSquareWithAPureWhiteInsideIsRejected",
         [] {
             RgbImage img = make_image(50, 50);
             // The same outline without the mark; that one pixel makes the difference between
             // counted and rejected.
             outline_rect(img, 4, 5, 30, 30, kRed, 1);
             return img;
         },
         {0, 0, 0, 0}},
        {"InnerRingOfAThickOutlineIsInside",
         [] {
             // Strictly inside the box lies the outline's inner ring, which is not white.
             RgbImage img = make_image(50, 50);
             // The box is columns 4 to 33 and rows 5 to 34. The second ring runs along columns 5
             // and 32 and rows 6 and 33, the outermost part of the interior.
             outline_rect(img, 4, 5, 30, 30, kRed, 2);
             return img;
         },
         {0, 1, 0, 1}},
        {"MarksJustOutsideTheInteriorDoNotCount",
         [] {
             // Open at the top and the bottom: the gaps lie in the edge rows, outside the interior,
             // and so do the marks in them and the marks right below and above the box.
             RgbImage img = make_image(50, 50);
             // The gaps at columns 15 to 18 part the outline into a left piece, columns 4 to 14,
             // and a right piece, columns 19 to 33, and neither may count.
             outline_rect(img, 4, 6, 30, 30, kPink, 1);
             fill_rect(img, 15, 6, 4, 1, kOffWhite);
             fill_rect(img, 15, 35, 4, 1, kOffWhite);
             // This mark and the next three lie one pixel outside the box, below, above, left and
             // right of it; an interior test that reached one pixel too far would take them in.
             set_pixel(img, 20, 36, kBlack);
             set_pixel(img, 20, 5, kBlack);
             set_pixel(img, 3, 20, kBlack);
             set_pixel(img, 34, 20, kBlack);
             return img;
         },
         {0, 0, 0, 0}},
        {"MarkInTheLastInteriorRowCounts",
         [] {
             RgbImage img = make_image(40, 40);
             outline_rect(img, 2, 7, 20, 21, kGray, 1);  // rows 7..27: the bottom edge starts a strip
             // Row 26 is right above the bottom edge in row 27. A scan of the interior that ended
             // one row early would see only white and reject the square.
             set_pixel(img, 12, 26, kOffWhite);
             return img;
         },
         {1, 0, 0, 1}},
        {"MarkInTheFirstInteriorRowCounts",
         [] {
             RgbImage img = make_image(40, 40);
             outline_rect(img, 2, 6, 20, 20, kGray, 1);  // rows 6..25: the interior starts a strip
             // Column 20 is the last interior column of a box over columns 2 to 21, so the mark
             // sits in the interior's top right corner.
             set_pixel(img, 21 - 1, 7, kOffWhite);
             return img;
         },
         {1, 0, 0, 1}},
        {"UShapeJoinedBelowIsOneRegion",
         [] {
             // Two arms from row 2 meet at the bottom, several strips down; the region's first pixel is
             // the left arm's, and both arms' boxes must merge into one.
             RgbImage img = make_image(40, 40);
             fill_rect(img, 5, 2, 4, 24, kRed);
             fill_rect(img, 22, 4, 4, 22, kRed);
             fill_rect(img, 5, 22, 21, 4, kRed);
             // Lies between the arms, in columns that belong to neither arm's own box but to the
             // merged one, columns 5 to 25.
             set_pixel(img, 15, 15, kBlack);
             return img;
         },
         {0, 1, 0, 1}},
        {"ArchJoinedAboveIsOneRegion",
         [] {
             RgbImage img = make_image(40, 40);
             fill_rect(img, 5, 3, 21, 3, kPink);
             // From row 6 on, the two arms are separate runs of one region. The right arm ends at
             // row 22 and the left at row 26, so the region must stay open after one of its runs
             // has ended.
             fill_rect(img, 5, 3, 3, 24, kPink);
             fill_rect(img, 23, 3, 3, 20, kPink);
             set_pixel(img, 15, 15, kBlack);
             return img;
         },
         {0, 0, 1, 1}},
        {"DiagonalTouchAcrossAStripBoundaryJoinsTwoSquares",
         [] {
             // Two 5 x 5 squares meeting corner to corner between rows 6 and 7: one region whose box
             // is filled to half, so one square; and two that do not touch, two squares.
             RgbImage img = make_image(40, 30);
             fill_rect(img, 2, 2, 5, 5, kGray);
             // The joined box is 10 x 10 and holds 2 x 25 = 50 coloured pixels.
             fill_rect(img, 7, 7, 5, 5, kGray);
             fill_rect(img, 20, 9, 5, 5, kRed);
             // Starts at column 26 while the other red square ends at column 24; the free column
             // 25 keeps them apart even diagonally.
             fill_rect(img, 26, 14, 5, 5, kRed);
             return img;
         },
         {1, 2, 0, 3}},
        {"DiagonalStaircaseOverManyStrips",
         [] {
             RgbImage img = make_image(40, 40);
             // Thirty pixels joined only by their corners, in a box of 30 x 30. The one gray
             // square in the counts is the separate 6 x 6 one.
             for (int i = 0; i < 30; ++i) set_pixel(img, 3 + i, 3 + i, kGray);
             fill_rect(img, 30, 1, 6, 6, kGray);
             return img;
         },
         {1, 0, 0, 1}},
        {"SquaresOnEveryEdgeAndCorner",
         [] {
             RgbImage img = make_image(45, 36);  // 36 rows: the last strip is one row
             fill_rect(img, 0, 0, 6, 6, kGray);
             fill_rect(img, 39, 0, 6, 6, kRed);
             fill_rect(img, 0, 30, 6, 6, kPink);
             fill_rect(img, 39, 30, 6, 6, kGray);
             fill_rect(img, 18, 0, 6, 6, kRed);
             // Inside the outline drawn below, whose bottom edge paints over this square's row 35.
             fill_rect(img, 18, 30, 6, 6, kRed);
             fill_rect(img, 0, 14, 6, 6, kPink);
             fill_rect(img, 39, 14, 6, 6, kPink);
             // Down to the last row, white inside but for a mark in the row above the last.
             outline_rect(img, 12, 12, 20, 24, kGray, 1);
             // Falls on the red square as well. With the six pixels lost to the outline and this
             // one, 29 of its 36 remain, and it still counts as the third red.
             set_pixel(img, 20, 34, kOffWhite);
             return img;
         },
         {3, 3, 3, 9}},
        {"OutlineDownToTheLastRowWithAWhiteInsideIsRejected",
         [] {
             RgbImage img = make_image(30, 30);
             // The bottom edge is row 29, the picture's last. No row follows to show that the
             // region has ended, so it has to be settled at the end of the picture.
             outline_rect(img, 5, 10, 20, 20, kPink, 1);
             return img;
         },
         {0, 0, 0, 0}},
        {"WholePictureOutlineWithAMarkInside",
         [] {
             RgbImage img = make_image(30, 30);
             // The box is the picture itself, so the region touches all four borders, and the mark
             // in row 28 is in the last interior row.
             outline_rect(img, 0, 0, 30, 30, kGray, 1);
             set_pixel(img, 15, 28, kOffWhite);
             return img;
         },
         {1, 0, 0, 1}},
        {"OneRowPicture",
         [] {
             // A single row has no interior and no row above or below; the four gray pixels must
             // pass through without being counted.
             RgbImage img = make_image(20, 1);
             fill_rect(img, 2, 0, 4, 1, kGray);
             return img;
         },
         {0, 0, 0, 0}},
    };
}

class StripPicture : public ::testing::TestWithParam<Picture> {
protected:
    TempFolder folder_{"strip-analysis"};
};

TEST_P(StripPicture, RowsGiveTheWholePicturesCountsAndBoxes) {
    const RgbImage image = GetParam().draw();
    const Analysis expected = whole(image);
    // Ties the reference to the table, so two roads that went wrong in the same way would still be
    // noticed.
    EXPECT_EQ(expected.counts, GetParam().counts);
    const Analysis got = by_rows(image);
    EXPECT_EQ(got.counts, expected.counts);
    EXPECT_EQ(got.boxes, expected.boxes);
}

TEST_P(StripPicture, FileReadInStripsOfSevenRowsGivesTheWholePicturesResult) {
    const RgbImage image = GetParam().draw();
    const std::string path = (folder_ / "picture.png").string();
    ASSERT_TRUE(write_image_file(path, image).ok());
    AnalysisWorkspace ws;
    AnalysisResult whole_result;
    analyze_image(path, AnalysisParams{}, ws, whole_result);
    ASSERT_TRUE(whole_result.readable);
    // One row at a time cuts through everything, 7 is the height the cases are drawn for, and 64
    // exceeds the tallest picture, 60 rows, so the file comes as a single strip. The workspace
    // goes through all the runs.
    for (const int strip_rows : {1, 7, 64}) {
        SCOPED_TRACE("strip rows " + std::to_string(strip_rows));
        AnalysisResult strips;
        analyze_image_in_strips(path, AnalysisParams{}, ws, strips, strip_rows);
        ASSERT_TRUE(strips.readable);
        EXPECT_EQ(strips.counts, whole_result.counts);
        EXPECT_EQ(strips.detected_boxes, whole_result.detected_boxes);
        EXPECT_EQ(strips.image.width, image.width);
        EXPECT_EQ(strips.image.height, image.height);
        // The strip road reports the size but keeps no pixels.
        EXPECT_TRUE(strips.image.pixels.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StripPicture, ::testing::ValuesIn(pictures()), NameField{});

// Random charts: squares, outlines and bars of the three colours, some touching or overlapping,
// near-white and black marks, white and black paper, widths on and off the 64-pixel words.
RgbImage random_picture(std::uint32_t seed) {
    std::mt19937 rng(seed);
    // Both ends are included: pick(-2, 2) takes rng() % 5, which is 0 to 4, and adds it to -2.
    const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    const Rgb colours[] = {kGray, kRed, kPink};
    // One picture in four has black paper, where an outline's interior is not white even without a
    // mark.
    RgbImage img = make_image(pick(20, 150), pick(20, 120), rng() % 4 == 0 ? kBlack : kWhite);
    const int shapes = pick(5, 40);
    for (int i = 0; i < shapes; ++i) {
        const int w = pick(1, 30);
        // Two shapes in three are square to within two pixels. The height can drop to zero or
        // below, as with w = 1 and -2; the check on ch below skips such shapes.
        const int h = rng() % 3 == 0 ? pick(1, 30) : w + pick(-2, 2);
        const int x = pick(-5, img.width - 1);
        const int y = pick(-5, img.height - 1);
        // Cut at the right border but not at the left: with x = -5 and w = 10 the shape is drawn
        // at column 0 at its full width of 10. Starts below zero thus put more shapes flush
        // against the left and top borders.
        const int cw = std::min(w, img.width - std::max(x, 0));
        const int ch = std::min(h, img.height - std::max(y, 0));
        if (cw <= 0 || ch <= 0) continue;
        const Rgb c = colours[rng() % 3];
        if (rng() % 2 == 0)
            fill_rect(img, std::max(x, 0), std::max(y, 0), cw, ch, c);
        else
            outline_rect(img, std::max(x, 0), std::max(y, 0), cw, ch, c, pick(1, 3));
    }
    const int marks = pick(0, 30);
    for (int i = 0; i < marks; ++i)
        set_pixel(img, pick(0, img.width - 1), pick(0, img.height - 1), rng() % 2 ? kOffWhite : kBlack);
    return img;
}

TEST(StripAnalysis, RandomPicturesGiveTheWholePicturesCountsAndBoxes) {
    AnalysisWorkspace ws;  // kept across pictures of different widths, as a worker keeps it
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        const RgbImage image = random_picture(seed);
        AnalysisParams params;
        // Every fifth seed turns hollow squares off and every third lets regions of a single pixel
        // through; seeds such as 15 do both.
        params.detect_hollow = seed % 5 != 0;
        params.min_area = seed % 3 == 0 ? 1 : 15;
        const Analysis expected = whole(image, params);
        // Only this side uses the kept workspace. Since the reference starts from a new one, state
        // left from an earlier picture would show as a difference.
        const Analysis got = by_rows(image, ws, params);
        // Stops at the first differing picture, and the seed in the message tells which one to
        // draw again.
        ASSERT_EQ(got.counts, expected.counts) << "seed " << seed;
        ASSERT_EQ(got.boxes, expected.boxes) << "seed " << seed;
    }
}

TEST(StripAnalysis, RandomFilesReadInStripsGiveTheWholePicturesResult) {
    TempFolder folder("strip-random");
    AnalysisWorkspace ws;
    for (std::uint32_t seed = 1000; seed < 1030; ++seed) {
        const std::string path = (folder / ("r" + std::to_string(seed) + ".png")).string();
        ASSERT_TRUE(write_image_file(path, random_picture(seed)).ok());
        AnalysisResult expected;
        analyze_image(path, AnalysisParams{}, ws, expected);
        AnalysisResult got;
        // Strip heights go from 1 to 9 with the seed: 1000 % 9 is 1, so the first file is read two
        // rows at a time.
        analyze_image_in_strips(path, AnalysisParams{}, ws, got, 1 + static_cast<int>(seed % 9));
        ASSERT_TRUE(expected.readable);
        ASSERT_TRUE(got.readable);
        EXPECT_EQ(got.counts, expected.counts) << seed;
        EXPECT_EQ(got.detected_boxes, expected.detected_boxes) << seed;
    }
}

TEST(StripAnalysis, MissingRowEndsThePictureWithNothingCounted) {
    RgbImage image = make_image(30, 30);
    fill_rect(image, 2, 2, 6, 6, kGray);
    AnalysisWorkspace ws;
    // Filled with wrong values beforehand, so the checks below show that a failed run clears them
    // and does not merely leave them alone.
    SquareCounts counts{9, 9, 9, 9};
    std::vector<SquareBox> boxes{SquareBox{}};
    // Rows 20 and on are missing, long after the gray square ended at row 7. Even a square already
    // complete must not be reported from a picture that breaks off.
    EXPECT_FALSE(analyze_rows(
        image.width, image.height, [&](int y) { return y < 20 ? image.at(0, y) : nullptr; }, AnalysisParams{}, ws,
        counts, boxes));
    EXPECT_EQ(counts, SquareCounts{});
    EXPECT_TRUE(boxes.empty());
}

// ---- Reading strips from files.

class StripFiles : public ::testing::Test {
protected:
    TempFolder folder_{"strip-files"};
};

TEST_F(StripFiles, StripsHoldTheDecodedPixelsInEveryFormat) {
    RgbImage image = make_image(37, 23);
    // Each channel stays within 0..255: 36 * 6 = 216, 22 * 11 = 242, and the product is taken
    // modulo 256. The values vary by row and by column, so a strip from the wrong place would not
    // match.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) set_pixel(image, x, y, Rgb{x * 6, y * 11, (x * y) % 256});
    for (const char* ext : {".png", ".tif", ".jpg"}) {
        SCOPED_TRACE(ext);
        const std::string path = (folder_ / (std::string("p") + ext)).string();
        ASSERT_TRUE(write_image_file(path, image).ok());
        RgbImage decoded;
        // The strips are compared with the decoded file, not with the drawing, because JPEG does
        // not give the drawn values back.
        ASSERT_TRUE(decode_image_file(path, decoded).ok());
        StripReader reader;
        ASSERT_TRUE(reader.open(path).ok());
        ASSERT_EQ(reader.width(), 37);
        ASSERT_EQ(reader.height(), 23);
        for (int y = 0; y < 23; y += 5) {
            // The strips start at rows 0, 5, 10, 15 and 20, and the last has only three rows.
            const int rows = std::min(5, 23 - y);
            const std::uint8_t* pixels = nullptr;
            std::size_t stride = 0;
            ASSERT_TRUE(reader.read(y, rows, pixels, stride).ok());
            // Compared row by row, since the stride may be larger than the 37 * 3 bytes of pixels
            // in a row.
            for (int r = 0; r < rows; ++r)
                ASSERT_EQ(0, std::memcmp(pixels + r * stride, decoded.at(0, y + r), 37 * 3)) << "row " << y + r;
        }
    }
}

TEST_F(StripFiles, OrientationIsReadLikeTheWholePictures) {
    RgbImage image = make_image(8, 4);
    image.orientation = 6;
    const std::string path = (folder_ / "turned.jpg").string();
    ASSERT_TRUE(write_image_file(path, image).ok());
    StripReader reader;
    ASSERT_TRUE(reader.open(path).ok());
    EXPECT_EQ(reader.orientation(), 6);
}

TEST_F(StripFiles, DamagedFileFoundPartwayIsUnreadable) {
    RgbImage image = make_image(200, 200);
    std::mt19937 rng(4);
    for (auto& byte : image.pixels) byte = static_cast<std::uint8_t>(rng());
    // Lies in rows 10 to 17, well before the cut, so a reader that kept what it had found so far
    // would report it.
    fill_rect(image, 10, 10, 8, 8, kGray);
    for (const char* ext : {".png", ".jpg"}) {
        SCOPED_TRACE(ext);
        const std::string good = (folder_ / (std::string("good") + ext)).string();
        ASSERT_TRUE(write_image_file(good, image).ok());
        const std::string bytes = read_bytes(good);
        const std::string cut = (folder_ / (std::string("cut") + ext)).string();
        // Noise hardly compresses, so most of the file is pixel data, and dropping the last third
        // takes away rows but not the header.
        write_bytes(cut, bytes.substr(0, bytes.size() * 2 / 3));
        AnalysisWorkspace ws;
        AnalysisResult result;
        analyze_image_in_strips(cut, AnalysisParams{}, ws, result, 7);
        EXPECT_FALSE(result.readable);
        EXPECT_EQ(result.counts, SquareCounts{});
        EXPECT_TRUE(result.detected_boxes.empty());
        // The header alone is fine: it is the decoding that fails.
        StripReader reader;
        EXPECT_TRUE(reader.open(cut).ok());
    }
}

TEST_F(StripFiles, UnreadableFilesAreRefusedAtOpening) {
    const std::string missing = (folder_ / "missing.png").string();
    const std::string junk = (folder_ / "junk.png").string();
    const std::string empty = (folder_ / "empty.png").string();
    write_bytes(junk, "not a picture");
    write_bytes(empty, "");
    // The last path is the folder itself, which exists but is no file. The junk file's name ends
    // in .png, so the name alone must not be enough to open it.
    for (const std::string& path : {missing, junk, empty, folder_.path().string()}) {
        StripReader reader;
        EXPECT_FALSE(reader.open(path).ok()) << path;
        AnalysisWorkspace ws;
        AnalysisResult result;
        analyze_image_in_strips(path, AnalysisParams{}, ws, result);
        EXPECT_FALSE(result.readable) << path;
    }
}

// A PNG chunk with its length and checksum.
std::string png_chunk(const std::string& type_and_data) {
    std::string chunk;
    // The length field counts the data only, without the four letters of the type, so the argument
    // needs at least four characters. The checksum covers type and data but not the length.
    const auto length = static_cast<std::uint32_t>(type_and_data.size() - 4);
    // PNG stores numbers with the highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((length >> shift) & 0xFF);
    chunk += type_and_data;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : type_and_data) {
        // The cast keeps bytes from 0x80 up, such as 0x9c in the pixel data, from being
        // sign-extended into the upper bits.
        crc ^= static_cast<std::uint8_t>(c);
        // The usual bitwise CRC-32. 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((crc >> shift) & 0xFF);
    return chunk;
}

// A PNG of the given size whose pixel data is a few bytes: the header alone is whole.
std::string png_header(std::uint32_t width, std::uint32_t height) {
    std::string ihdr = "IHDR";
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xFF);
    // The explicit length is needed because the text holds zero bytes, at which a plain literal
    // would end.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    // Nine characters: the four letters of the type and five bytes of data. The checksums are
    // right, so only the amount of pixel data contradicts the header.
    return "\x89PNG\r\n\x1a\n" + png_chunk(ihdr) + png_chunk(std::string("IDAT\x78\x9c\x63\x00\x00", 9)) +
           png_chunk("IEND");
}

// A little-endian TIFF of the given size, 8-bit RGB in one strip, with no pixel data.
std::string tiff_header(std::uint32_t width, std::uint32_t height) {
    // Byte order mark, the number 42 ('*') and the offset 8, which places the directory right
    // behind these eight bytes.
    std::string file("II*\0\x08\0\0\0", 8);
    const auto u16 = [&](std::uint32_t v) {
        file += static_cast<char>(v & 0xFF);
        file += static_cast<char>((v >> 8) & 0xFF);
    };
    // Low half first, to match the little-endian order of u16.
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Written field by field as 2 + 2 + 4 + 4 = 12 bytes, the size of a directory entry in the
    // file.
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    // TIFF wants the entries in ascending order of tag. The strip offset under 273 is 8 + 2 + 12 *
    // 10 + 4 = 134, just past the directory and so the end of the file, and the byte count under
    // 279 is zero.
    const Entry entries[] = {
        {256, 4, 1, width}, {257, 4, 1, height}, {258, 3, 1, 8},
        {259, 3, 1, 1},     {262, 3, 1, 2},      {273, 4, 1, 8 + 2 + 12 * 10 + 4},
        {277, 3, 1, 3},     {278, 4, 1, height}, {279, 4, 1, 0},
        {284, 3, 1, 1},
    };
    // The number of entries; it has to agree with the array and with the 10 in the strip offset
    // above.
    u16(10);
    for (const Entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        u32(e.value);
    }
    // A next-directory offset of zero marks this directory as the last.
    u32(0);
    return file;
}

TEST_F(StripFiles, PictureAboveTheStripLimitIsRefusedFromItsHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        // 64 bits wide because the products, 4,800,000,000 and 5,000,000,000, do not fit into 32
        // bits.
        std::uint64_t width, height;
    };
    const Case cases[] = {
        {"big.png", png_header(80000, 60000), 80000, 60000},
        {"big.tif", tiff_header(100000, 50000), 100000, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = folder_ / c.name;
        write_bytes(path, c.bytes);
        const Result<ImageHeader> header = probe_image_file(path.string());
        // Probing reads the size without judging it; the refusal is left to the functions that
        // decode.
        ASSERT_TRUE(header.ok()) << header.error();
        EXPECT_EQ(header.value().width, c.width);
        EXPECT_EQ(header.value().height, c.height);
        // Keeps the case meaningful: if the limit were raised above these sizes, this line would
        // say so.
        EXPECT_GT(c.width * c.height, kMaxStripPixels);
        StripReader reader;
        const Status opened = reader.open(path.string());
        ASSERT_FALSE(opened.ok());
        // The message names the limit that was exceeded, here the one for strips; the whole decode
        // below has to name its own, kMaxPixels.
        EXPECT_EQ(opened.error(), too_large_text(c.width, c.height, kMaxStripPixels));
        RgbImage image;
        const Status whole_decode = decode_image_file(path.string(), image);
        ASSERT_FALSE(whole_decode.ok());
        EXPECT_EQ(whole_decode.error(), too_large_text(c.width, c.height, kMaxPixels));
    }
}

TEST_F(StripFiles, PictureBetweenTheTwoLimitsPassesTheStripHeaderCheckOnly) {
    const fs::path path = folder_ / "large.png";
    // 600 megapixels, no pixel data: only bytes enough for the size to be plausible
    write_bytes(path, png_header(30000, 20000) + std::string(30000ull * 20000 * 3 / 1032 + 1, '\0'));
    RgbImage image;
    const Status whole_decode = decode_image_file(path.string(), image);
    ASSERT_FALSE(whole_decode.ok());
    EXPECT_EQ(whole_decode.error(), too_large_text(30000, 20000, kMaxPixels));
    StripReader reader;
    // Opening succeeds on the header, and the lack of pixel data shows only at the first read.
    ASSERT_TRUE(reader.open(path.string()).ok());
    const std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    EXPECT_FALSE(reader.read(0, 7, pixels, stride).ok());  // there are no pixels to decode
}

TEST_F(StripFiles, HeaderTellsTheFormat) {
    const RgbImage image = make_image(4, 4);
    struct Case {
        const char* name;
        ImageFormat format;
        bool strips;
    };
    // These two formats have no strip-wise road, so a caller has to decode them whole.
    EXPECT_FALSE(reads_in_strips(ImageFormat::Bmp));
    EXPECT_FALSE(reads_in_strips(ImageFormat::Other));
    for (const Case c : {Case{"a.png", ImageFormat::Png, true}, Case{"a.jpg", ImageFormat::Jpeg, true},
                         Case{"a.tif", ImageFormat::Tiff, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder_ / c.name).string();
        ASSERT_TRUE(write_image_file(path, image).ok());
        const Result<ImageHeader> header = probe_image_file(path);
        ASSERT_TRUE(header.ok()) << header.error();
        // The writer takes the format from the file's extension, and the probe has to find the
        // same one.
        EXPECT_EQ(header.value().format, c.format);
        EXPECT_EQ(reads_in_strips(header.value().format), c.strips);
    }
}

TEST_F(StripFiles, HeaderTellsWhetherTheDecoderKeepsTheWholePicture) {
    // Progressive JPEG and interlaced PNG: the decoder holds the whole picture even strip by strip,
    // which the run's memory estimate has to know.
    const vips::VImage picture = vips::VImage::black(40, 30, vips::VImage::option()->set("bands", 3));
    for (const char* name : {"a.png", "a.jpg"}) {
        SCOPED_TRACE(name);
        const std::string plain = (folder_ / (std::string("plain-") + name)).string();
        const std::string interlaced = (folder_ / (std::string("interlaced-") + name)).string();
        picture.write_to_file(plain.c_str());
        // For PNG this option gives interlacing and for JPEG the progressive form; otherwise the
        // two files are written alike from the same picture.
        picture.write_to_file(interlaced.c_str(), vips::VImage::option()->set("interlace", true));
        const Result<ImageHeader> plain_header = probe_image_file(plain);
        const Result<ImageHeader> interlaced_header = probe_image_file(interlaced);
        ASSERT_TRUE(plain_header.ok());
        ASSERT_TRUE(interlaced_header.ok());
        EXPECT_FALSE(plain_header.value().interlaced);
        EXPECT_TRUE(interlaced_header.value().interlaced);
    }
}

// ---- Copies written strip by strip.

class StripCopy : public ::testing::Test {
protected:
    // The source lies beside the "out" folder, not in it, so a listing of "out" shows only what
    // the copying left there. A failed assertion here keeps the test body from running.
    void SetUp() override {
        image_ = make_image(60, 45);
        fill_rect(image_, 3, 3, 10, 10, kGray);
        image_.orientation = 3;
        source_ = (folder_ / "source.png").string();
        ASSERT_TRUE(write_image_file(source_, image_).ok());
        fs::create_directories(folder_ / "out");
    }

    TempFolder folder_{"strip-copy"};
    RgbImage image_;
    std::string source_;
};

TEST_F(StripCopy, PartsCoverThePictureOnceAndTheCopyHoldsWhatWasPainted) {
    for (const char* name : {"copy.png", "copy.tif", "copy.jpg", "copy.webp"}) {
        SCOPED_TRACE(name);
        const std::string out = (folder_ / "out" / name).string();
        // One counter for each row of the source. All ones at the end means no row was left out
        // and none was handed over twice.
        std::vector<int> painted_rows(45, 0);
        const Status written = write_image_copy(source_, out, [&](const PixelStrip& part) {
            EXPECT_EQ(part.x, 0);
            // The parts have to span the full width, so rows alone are enough to check the
            // coverage.
            EXPECT_EQ(part.width, 60);
            for (int r = 0; r < part.rows; ++r) {
                ++painted_rows[static_cast<std::size_t>(part.y + r)];
                // Writes into the part's own buffer; the changed pixels have to turn up in the
                // copy. Rows are stride bytes apart, which need not be three times the width.
                std::memset(part.pixels + r * part.stride, 0, 3);  // the first pixel of each row black
            }
            return true;
        });
        ASSERT_TRUE(written.ok()) << written.error();
        EXPECT_EQ(painted_rows, std::vector<int>(45, 1));
        RgbImage copy;
        ASSERT_TRUE(decode_image_file(out, copy).ok());
        EXPECT_EQ(copy.orientation, 3);
        ASSERT_EQ(copy.width, 60);
        ASSERT_EQ(copy.height, 45);
        // Only PNG and TIFF are compared pixel by pixel; the JPEG and WebP copies are checked for
        // size and orientation.
        if (std::string(name) == "copy.png" || std::string(name) == "copy.tif") {
            RgbImage expected = image_;
            for (int y = 0; y < 45; ++y) set_pixel(expected, 0, y, kBlack);
            EXPECT_TRUE(copy.pixels == expected.pixels);
        }
    }
    // Exactly the four copies, so no working file stays behind after a success.
    EXPECT_EQ(names_in(folder_ / "out"), (std::vector<std::string>{"copy.jpg", "copy.png", "copy.tif", "copy.webp"}));
}

TEST_F(StripCopy, ReplacesAnEarlierFileKeepingItsPermissions) {
    const fs::path out = folder_ / "out" / "copy.png";
    // Not a picture at all: the earlier file is replaced whatever it holds.
    write_bytes(out, "old");
    // An uncommon set of bits, unlike what a new file normally gets, so keeping them cannot happen
    // by chance.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(write_image_copy(source_, out.string(), [](const PixelStrip&) { return true; }).ok());
    RgbImage copy;
    ASSERT_TRUE(decode_image_file(out.string(), copy).ok());
    EXPECT_TRUE(copy.pixels == image_.pixels);
#ifndef _WIN32
    // POSIX only: Windows has no permission bits beside the read-only attribute.
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    EXPECT_EQ(names_in(folder_ / "out"), (std::vector<std::string>{"copy.png"}));
}

TEST_F(StripCopy, FailureLeavesNoFileBehindAndTheEarlierFileAsItWas) {
    const fs::path out_dir = folder_ / "out";
    write_bytes(out_dir / "kept.png", "old");
    // A source found damaged partway, a painter that gives the copy up, a folder that is not there,
    // a format without a writer.
    RgbImage noisy = make_image(200, 200);
    std::mt19937 rng(8);
    for (auto& byte : noisy.pixels) byte = static_cast<std::uint8_t>(rng());
    const std::string whole = (folder_ / "noisy.png").string();
    ASSERT_TRUE(write_image_file(whole, noisy).ok());
    const std::string bytes = read_bytes(whole);
    const std::string cut = (folder_ / "cut.png").string();
    // Half of a noisy picture: the header and the first rows are sound, and the failure comes only
    // once the copy is under way.
    write_bytes(cut, bytes.substr(0, bytes.size() / 2));

    const auto keep = [](const PixelStrip&) { return true; };
    int parts = 0;
    // Accepts the first part and refuses the second, so the copy is abandoned after some of it has
    // been handed on. This needs the 45 rows to come in at least two parts.
    const auto give_up = [&](const PixelStrip&) { return ++parts < 2; };
    EXPECT_FALSE(write_image_copy(cut, (out_dir / "kept.png").string(), keep).ok());
    EXPECT_FALSE(write_image_copy(source_, (out_dir / "kept.png").string(), give_up).ok());
    // The missing folder must not be created on the way; the listing below would show it.
    EXPECT_FALSE(write_image_copy(source_, (out_dir / "missing" / "a.png").string(), keep).ok());
    EXPECT_FALSE(write_image_copy(source_, (out_dir / "a.unknownformat").string(), keep).ok());
    EXPECT_FALSE(write_image_copy((folder_ / "missing.png").string(), (out_dir / "a.png").string(), keep).ok());
    // Checked once after all five failures: neither a half-written picture nor a working file may
    // remain beside the kept one.
    EXPECT_EQ(names_in(out_dir), (std::vector<std::string>{"kept.png"}));
    EXPECT_EQ(read_bytes(out_dir / "kept.png"), "old");
}

TEST_F(StripCopy, ReadOnlyEarlierFileIsRefusedAndKept) {
    const fs::path out = folder_ / "out" / "locked.png";
    write_bytes(out, "old");
    // Only the file is locked. The folder stays writable, so the refusal has to come from the
    // file's own permissions.
    fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Status written = write_image_copy(source_, out.string(), [](const PixelStrip&) { return true; });
    ASSERT_FALSE(written.ok());
    // The message must hold the text for this very cause, not just a general failure to write.
    EXPECT_NE(written.error().find(failure_text(FailureCause::ReadOnlyFile)), std::string::npos) << written.error();
    EXPECT_EQ(read_bytes(out), "old");
    EXPECT_EQ(names_in(folder_ / "out"), (std::vector<std::string>{"locked.png"}));
    fs::permissions(out, fs::perms::owner_write, fs::perm_options::add);  // so that the folder can go
}

}  // namespace
}  // namespace sc
