#pragma once
// Ink against the paper it lies on. Pictures that were scanned, photographed or printed do not keep
// white paper: it is tinted, textured and lit unevenly, and the squares' colours move with it. So
// the paper is estimated from the surroundings of every place (a coarse grid of bright blocks,
// interpolated), each pixel is read relative to that paper (the picture divided by it, so that the
// paper turns white and the squares take the colours they would have on white paper), and ink is
// whatever lies far enough from white. Squares stand apart from everything else, so each connected
// piece of ink is one candidate square, and its colour is read from its strongest pixels: blurred
// outlines, anti-aliased rims and JPEG noise change a piece's outer pixels, not its core.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixels/region_labeller.h"
#include "pixels/types.h"

namespace sc {

// The picture read against its paper: every row of it, or only the newest rows when no piece of
// ink that is read is taller than that (rows are then kept in turn, row y in place y % rows).
struct InkPicture {
    int width = 0;
    int height = 0;
    int rows = 0;  // rows kept
    // Each pixel's colour on white paper: the picture divided by the local paper colour. Read it
    // through colours(y): a row on white paper is the picture's own row, not copied here.
    std::vector<std::uint8_t> flat;  // 3 * width * rows
    // Each pixel's squared distance from white on that scale, divided by 4 (fits 16 bits).
    std::vector<std::uint16_t> strength;  // width * rows
    // Where row y begins in `strength` (in `flat`, three times that); row y must be among those kept.
    std::size_t row_start(int y) const {
        return static_cast<std::size_t>(y % rows) * static_cast<std::size_t>(static_cast<unsigned>(width));
    }
    // Where row y's colours begin (3 per pixel); row y must be among those kept. Each row kept
    // points into `flat` or into the picture it was read from, which must outlive these readings.
    std::vector<const std::uint8_t*> colour_rows;  // per place in `flat` (none: all in `flat`)
    const std::uint8_t* colours(int y) const {
        return colour_rows.empty() ? flat.data() + 3 * row_start(y) : colour_rows[static_cast<std::size_t>(y % rows)];
    }

    // What the rows are worked out from (set by begin_reading_against_paper): the gains that turn
    // the paper white per block row and picture column (8.8 fixed point, 3 per column), and the mix
    // of two block rows last worked out.
    int blocks_y = 0;
    std::vector<std::uint16_t> spread;
    std::vector<std::uint16_t> gain;
    int mixed_block = -1;
    std::uint32_t mixed_weight = 0;
    // Per block row, 1 where its paper is white all along (every gain 1, which leaves the picture
    // as it is); and whether the gains last mixed are all 1, left unmixed.
    std::vector<std::uint8_t> white_block_row;
    bool white_gain = false;
};

// The side of the blocks over which the paper is estimated; a square (at most a few dozen pixels)
// never covers a block and its neighbours.
inline constexpr int kPaperBlock = 32;

// The rows of the picture read against its paper that an analysis keeps (0: all): with a longest
// side, a piece taller fails before it is read, so that many rows, the newest one (whose
// labelling completes a piece) and the rows above the box that the surround test reads (for
// min_surround, and for the edge cover of a piece on clean paper).
inline int ink_rows_kept(const AnalysisParams& params) {
    if (params.max_side <= 0) return 0;
    return params.max_side + 2 + (params.min_surround > 0.0 || params.min_edge_cover > 0.0 ? kSurroundFar : 0);
}

// Reads `image` against its paper into `out` (its buffers are reused), every row kept.
void read_against_paper(const RgbImage& image, InkPicture& out);

// The same in two steps: the paper of every place first, then the rows one at a time from the top,
// as they are needed (a row's pixels are then still in the cache when the pieces of ink ending
// there are read). With `keep_rows` (0: all), only the newest that many rows are kept.
void begin_reading_against_paper(const RgbImage& image, InkPicture& out, int keep_rows = 0);
void read_row_against_paper(const RgbImage& image, InkPicture& out, int y);

// One byte per pixel of row y (a row kept): 1 where the pixel is ink at `min_strength`, else 0.
void mark_ink_row(const InkPicture& ink, int y, std::uint16_t min_strength, std::uint8_t* out);

// The strength from which a pixel is ink, for an ink contrast (a colour distance from white).
inline std::uint16_t ink_strength(double contrast) {
    const double s = contrast * contrast / 4.0;
    return static_cast<std::uint16_t>(s >= 65535.0 ? 65535.0 : (s < 1.0 ? 1.0 : s));
}

// What a piece of ink tells of itself, read from its own pixels (not from the other pieces in its
// box, such as the marks inside an outline): its colour, the median of each channel over the
// stronger half of its pixels (the core of a filled square, the middle of a blurred outline), and
// the share of its box's outline that it covers within a band along each side (a few pixels, at
// most kEdgeBand). `ok` is false when the region's first pixel is not ink at `min_strength`.
inline constexpr int kEdgeBand = 4;
inline constexpr double kRingFill = 0.5;
inline constexpr int kHueRim = 1;
struct PieceReading {
    bool ok = false;
    double rgb[3] = {0.0, 0.0, 0.0};
    // The same read from its pixels within the band along the box's sides, and the share of that
    // band that the piece fills.
    double ring_rgb[3] = {0.0, 0.0, 0.0};
    double ring_fill = 0.0;
    // The same read from its pixels within kHueRim of the box's sides: the colour its hue is
    // judged by.
    double rim_rgb[3] = {0.0, 0.0, 0.0};
    // The colour a square is judged by. A band filled at least kRingFill round is an outline or
    // a filled square, whose band colour is its own; a piece that fills it less (text, strokes) is
    // read whole, since its band holds only the pale tips of its strokes.
    bool ring_usable() const { return ring_fill >= kRingFill; }
    double edge_cover = 0.0;
};
PieceReading read_piece(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength);

// The share of its box's outline that the piece covers (piece.edge_cover), where the piece was the
// last read on this thread (by read_piece or judge_piece). A pale outline blurred or washed out by
// JPEG falls below the ink level in stretches, but not to the paper, and blur rounds off the
// corners of a small filled square the same way: on a piece of at least kFaintCoverSide a side that
// stands on clean paper (ink_surround at least kFaintCoverSurround), the band along each side also
// counts where it holds a pixel of at least half the ink contrast squared (joined to the piece or
// not). Specks of text and of photos are smaller.
inline constexpr double kFaintCoverSurround = 0.95;
inline constexpr int kFaintCoverSide = 8;
// `surround`, when given, is set to the ink_surround worked out on the way (left alone when none was).
double edge_cover(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength,
                  const PieceReading& piece, int last_row, double* surround = nullptr);

// The target colour nearest to a piece's colour (equal distances go to the first in the order gray,
// red, pink), how far it lies and that colour's tolerance: the piece is of that colour when the
// distance is within the tolerance.
struct NearestTarget {
    ColorClass color = ColorClass::Gray;
    double distance = 0.0;
    double tolerance = 0.0;
    // How far the piece strays from the target's hue (piece_hue; set by judge_piece only).
    double hue = 0.0;
    bool matched() const { return distance <= tolerance; }
};
// A piece drawn with a thin stroke: an outline whose stroke, its area spread along its box's
// sides, is at most kThinStroke pixels wide.
inline constexpr double kThinStroke = 4.5;
bool thin_stroke(const RegionStats& region);

// JPEG keeps colour at half the resolution of brightness: a thin stroke loses up to half of its
// colour and keeps its brightness. `thin_grey_reach` lets the colour lie that far towards the gray
// of its own brightness.
inline constexpr double kThinGreyReach = 0.5;
// `skip`, when a colour, leaves that target out of the choice. A `filled` piece (one that fills its
// box) keeps its colour: it is not taken for a target washed out towards its gray.
NearestTarget nearest_target(const double rgb[3], const AnalysisParams& params, double thin_grey_reach = 0.0,
                             ColorClass skip = ColorClass::Unmatched, bool filled = false);

// How far `rgb` strays from the hue of `target`: each less the gray of its own mean, the distance
// of the colour's remainder from the line through the target's (from 0 itself where it points the
// other way). A colour lightened towards white or washed out towards its gray keeps its direction;
// another hue does not. -1 for a target within kHuelessChroma of gray.
inline constexpr double kHuelessChroma = 15.0;
double hue_offset(const double rgb[3], const Rgb& target);

// How far a piece strays from the hue of `target`: the least of its readings' offsets (whole, band
// and rim), since each of them keeps the hue of one kind of square: the core of a filled one, the
// outer side of an outline that holds a tint. 0 for a target without a hue. A piece none of whose
// readings keeps enough of a strong target's colour to show a hue is held to how much of that
// colour it lacks.
double piece_hue(const PieceReading& piece, const Rgb& target);

// A square stands apart from everything else; a piece of something larger (a faint bar broken up
// where it barely stands out from the paper, a corner of a photo, a blob of a line of text) has
// more of it right beside its box. Of the pixels 2 to 3 pixels outside the piece's box, in the
// rows read so far (up to `last_row`, which must still be kept with the rows above the box), the
// share that is paper: less than half the ink contrast from white; at most the greater of the shares
// on its left and on its right alone.
double ink_surround(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength, int last_row);

// Reads the piece of ink whose first pixel starts `region` and judges which target it is of: by
// its band's colour where that band is usable and matches a target (not on a small piece, filled
// or not, under 3 * kEdgeBand a side, whose band is nearly all of it), else by its whole colour, with the
// hue it strays by (piece_hue) when params.hue_tol asks for it; a piece whose hue strays is read
// once more by its stroke along the sides when that is darker than what it holds. Fills `piece`
// with its shape and the readings taken: only those the judgement needed. An empty result when the
// piece is not ink (piece.ok false).
// A piece under 3 * kEdgeBand a side whose strongest pixels (the third strongest in its box) have
// more than kDarkCoreShare of its target's contrast and whose middle (the box less its outermost pixels) stands out on
// average more than kDarkCoreRise times as far as its outermost pixels is a blurred dark mark: it is of no target, its
// distance the strongest pixel's contrast and its tolerance that limit.
inline constexpr double kDarkCoreShare = 1.4;
inline constexpr double kDarkCoreRise = 2.0;
NearestTarget judge_piece(const InkPicture& ink, const RegionStats& region, std::uint16_t min_strength,
                          const AnalysisParams& params, PieceReading& piece);

}  // namespace sc
