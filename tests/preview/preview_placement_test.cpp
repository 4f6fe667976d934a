// Where the preview opens (the rule, on a table of screens, and the real window on the screen the
// test runs on), how a turned picture's pixels map to the stored ones, and the median of a pick.

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/window_fixture.h"
#include "preview/preview_placement.h"
#include "preview/preview_render.h"
#include "preview/preview_window.h"
#include "support/images.h"
#include "support/param_names.h"

namespace sc::testing {
namespace {

enum class Side { Right, Left, Over };

struct PlacementCase {
    std::string name;
    QRect available;
    QRect main_frame;
    Side side;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// The main window as it opens (760 x 780 wanted, cut to the screen) with its frame, at the left,
// the right or the centre of the free area.
QRect main_frame_at(const QRect& available, char where) {
    const QSize frame(760 + 16, std::min(780 + 40, available.height()));
    const int x = where == 'l'   ? available.x()
                  : where == 'r' ? available.x() + available.width() - frame.width()
                                 : available.x() + (available.width() - frame.width()) / 2;
    return QRect(QPoint(x, available.y()), frame);
}

constexpr QSize kWanted{1200, 820};
// About the preview's own smallest size.
constexpr QSize kMinimum{520, 330};

class PreviewPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PreviewPlacement, FitsTheScreenAndKeepsBesideTheMainWindowWhereThereIsRoom) {
    const PlacementCase& c = GetParam();
    const QRect contents = preview_geometry(c.available, c.main_frame, kWanted, kMinimum);
    const QRect frame = contents.marginsAdded(kPreviewFrameEstimate);
    EXPECT_TRUE(c.available.contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_GE(contents.width(), kMinimum.width());
    EXPECT_GE(contents.height(), kMinimum.height());
    EXPECT_LE(contents.width(), kWanted.width());
    EXPECT_LE(contents.height(), kWanted.height());
    switch (c.side) {
        case Side::Right:
            EXPECT_FALSE(frame.intersects(c.main_frame));
            EXPECT_GT(frame.left(), c.main_frame.right());
            break;
        case Side::Left:
            EXPECT_FALSE(frame.intersects(c.main_frame));
            EXPECT_LT(frame.right(), c.main_frame.left());
            break;
        case Side::Over:
            // No room beside: as large as the screen allows, flush with the edge of the roomier side.
            EXPECT_EQ(contents.height(), std::min(kWanted.height(), c.available.height() - 40));
            EXPECT_EQ(contents.width(), std::min(kWanted.width(), c.available.width() - 16));
            EXPECT_TRUE(frame.left() == c.available.left() || frame.right() == c.available.right());
            break;
    }
    if (c.side != Side::Over) {
        // Beside, as wide as the room there allows, up to the size wanted.
        const int room = c.side == Side::Right ? c.available.right() - c.main_frame.right() - kPreviewGap
                                               : c.main_frame.left() - c.available.left() - kPreviewGap;
        EXPECT_EQ(contents.width(), std::min(kWanted.width(), room - 16));
    }
}

// Free areas with a 40-pixel task bar at the bottom; 150 % on 1920 x 1080 is 1280 x 720 in the
// device-independent pixels windows are placed in.
const QRect kFullHd(0, 0, 1920, 1040);
const QRect kLaptop(0, 0, 1366, 728);
const QRect kSmall(0, 0, 1280, 680);
const QRect kScaled(0, 0, 1280, 680);
// A second screen to the right of a first one.
const QRect kSecond(1920, 0, 1366, 728);

INSTANTIATE_TEST_SUITE_P(
    Screens, PreviewPlacement,
    ::testing::Values(PlacementCase{"FullHdMainLeft", kFullHd, main_frame_at(kFullHd, 'l'), Side::Right},
                      PlacementCase{"FullHdMainRight", kFullHd, main_frame_at(kFullHd, 'r'), Side::Left},
                      PlacementCase{"FullHdMainCentre", kFullHd, main_frame_at(kFullHd, 'c'), Side::Right},
                      PlacementCase{"LaptopMainLeft", kLaptop, main_frame_at(kLaptop, 'l'), Side::Right},
                      PlacementCase{"LaptopMainRight", kLaptop, main_frame_at(kLaptop, 'r'), Side::Left},
                      PlacementCase{"LaptopMainCentre", kLaptop, main_frame_at(kLaptop, 'c'), Side::Over},
                      PlacementCase{"SmallMainLeft", kSmall, main_frame_at(kSmall, 'l'), Side::Over},
                      PlacementCase{"SmallMainRight", kSmall, main_frame_at(kSmall, 'r'), Side::Over},
                      PlacementCase{"SmallMainCentre", kSmall, main_frame_at(kSmall, 'c'), Side::Over},
                      PlacementCase{"Scaled150MainLeft", kScaled, main_frame_at(kScaled, 'l'), Side::Over},
                      PlacementCase{"Scaled150MainCentre", kScaled, main_frame_at(kScaled, 'c'), Side::Over},
                      PlacementCase{"SecondScreenMainLeft", kSecond, main_frame_at(kSecond, 'l'), Side::Right}),
    NameField{});

TEST(PreviewPlacementRemembered, KeptWhereItFitsElseItsSizeIsTheOneWanted) {
    const QRect main = main_frame_at(kFullHd, 'l');
    // Left where the user put it, over the main window too: kept as it was.
    const QRect kept(100, 120, 900, 700);
    EXPECT_EQ(preview_geometry(kFullHd, main, kWanted, kMinimum, kept), kept);
    // Left on a larger screen than this one: its size is wanted, cut to the screen, beside the main window.
    const QRect larger(1500, 200, 1800, 1000);
    const QRect placed = preview_geometry(kLaptop, main_frame_at(kLaptop, 'l'), kWanted, kMinimum, larger);
    EXPECT_TRUE(kLaptop.contains(placed.marginsAdded(kPreviewFrameEstimate)));
    EXPECT_FALSE(placed.marginsAdded(kPreviewFrameEstimate).intersects(main_frame_at(kLaptop, 'l')));
}

// ---- The turned picture.

TEST(DisplayOrientationTest, EachOrientationTurnsAsViewersDoAndBack) {
    // A 4 x 2 picture; where its stored pixel (0, 0) and (3, 0) are shown.
    const struct {
        int orientation;
        QPoint first;  // shown place of stored (0, 0)
        QPoint last;   // shown place of stored (3, 0)
    } cases[] = {{1, {0, 0}, {3, 0}}, {2, {3, 0}, {0, 0}}, {3, {3, 1}, {0, 1}}, {4, {0, 1}, {3, 1}},
                 {5, {0, 0}, {0, 3}}, {6, {1, 0}, {1, 3}}, {7, {1, 3}, {1, 0}}, {8, {0, 3}, {0, 0}}};
    for (const auto& c : cases) {
        const DisplayOrientation turn(c.orientation, 4, 2);
        EXPECT_EQ(turn.display_width(), c.orientation >= 5 ? 2 : 4) << c.orientation;
        EXPECT_EQ(turn.to_display(QPoint(0, 0)), c.first) << c.orientation;
        EXPECT_EQ(turn.to_display(QPoint(3, 0)), c.last) << c.orientation;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(turn.to_stored(turn.to_display(QPoint(x, y))), QPoint(x, y));
    }
}

TEST(DisplayOrientationTest, RenderedPictureIsTheTurnedPicture) {
    // Every stored pixel a colour of its own; each orientation's rendering at scale 1 shows each
    // stored pixel where the orientation puts it.
    RgbImage image = make_image(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) fill_rect(image, x, y, 1, 1, Rgb{x * 40, y * 90, 7});
    for (int orientation = 1; orientation <= 8; ++orientation) {
        image.orientation = orientation;
        const DisplayOrientation turn(image);
        QImage out(turn.display_width(), turn.display_height(), QImage::Format_RGB32);
        render_picture(image, ViewTransform{}, false, AnalysisParams{}, out);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const QPoint shown = turn.to_display(QPoint(x, y));
                const QRgb p = out.pixel(shown);
                EXPECT_EQ((Rgb{qRed(p), qGreen(p), qBlue(p)}), (Rgb{x * 40, y * 90, 7}))
                    << "orientation " << orientation << " stored " << x << "," << y;
            }
        }
    }
}

TEST(MedianPick, OneOddPixelDoesNotDecide) {
    // A JPEG-like speck: one odd pixel in the middle of a red patch.
    RgbImage image = make_image(5, 5, kRed);
    fill_rect(image, 2, 2, 1, 1, Rgb{10, 250, 30});
    fill_rect(image, 3, 2, 1, 1, Rgb{210, 60, 50});
    EXPECT_EQ(median_colour(image, 2, 2, 1), (Rgb{10, 250, 30}));
    EXPECT_EQ(median_colour(image, 2, 2, 3), kRed);
    EXPECT_EQ(median_colour(image, 2, 2, 5), kRed);
    // Cut at the picture's corner: the 2 x 2 left of it.
    EXPECT_EQ(median_colour(image, 0, 0, 3), kRed);
}

// ---- The real window on the screen the test runs on (CTest runs it on several).

class PreviewOnScreen : public WindowTest {};

TEST_F(PreviewOnScreen, OpensWithinTheScreenAndBesideTheMainWindowWhereThereIsRoom) {
    auto& w = open_window();
    const QRect available = w.screen()->availableGeometry();
    for (const char where : {'l', 'r', 'c'}) {
        SCOPED_TRACE(std::string("main window at ") + where);
        const QRect main = w.frameGeometry();
        const int x = where == 'l'   ? available.x()
                      : where == 'r' ? available.x() + available.width() - main.width()
                                     : available.x() + (available.width() - main.width()) / 2;
        w.move(x, available.y());
        drain_events();
        QTest::mouseClick(find_widget<QPushButton>(w, "btn_preview"), Qt::LeftButton);
        auto* preview = w.findChild<PreviewWindow*>();
        ASSERT_NE(preview, nullptr);
        drain_events();
        const QRect frame = preview->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << "screen " << available.width() << "x" << available.height() << ", preview " << frame.x() << ","
            << frame.y() << " " << frame.width() << "x" << frame.height();
        const int minimum = preview->minimumSizeHint().width() + kPreviewFrameEstimate.left() +
                            kPreviewFrameEstimate.right() + kPreviewGap;
        const QRect main_now = w.frameGeometry();
        const bool room = available.right() - main_now.right() >= minimum ||
                          main_now.left() - available.left() >= minimum;
        if (room) {
            EXPECT_FALSE(frame.intersects(main_now)) << "over the main window although there is room";
        }
        preview->close();
        drain_events();
        // Forgets where it was, so that the next case is placed anew.
        std::filesystem::remove(preview_state_file);
    }
}

}  // namespace
}  // namespace sc::testing
