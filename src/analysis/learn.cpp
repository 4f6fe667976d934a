#include "analysis/learn.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "imageio/image_io.h"
#include "pixels/analyze.h"
#include "pixels/ink_components.h"
#include "platform/path_text.h"

namespace sc {

namespace {

// How far a hand-drawn box may lie off the square's own box, per side.
constexpr int kBoxSlack = 3;
// The band outside a marked box (beyond the slack) whose pixels tell how far the paper itself
// strays from white once read against its surroundings: texture, mottle and JPEG noise.
constexpr int kRingWidth = 4;
// The band inside a marked box (its slack included) in which the square's edge lies.
constexpr int kSideBand = 2 * kBoxSlack + kEdgeBand;
// The ink level lies this far above the paper's own noise, and between these shares of the
// weakest marked square's contrast: high enough that the mottle of the paper stays paper, low
// enough that a blurred thin outline stays one piece.
constexpr double kNoiseMargin = 12.0;
constexpr double kLowestInkShare = 0.3;
constexpr double kHighestInkShare = 0.55;
// The share of its box's outline that a square covers, with room for the corners of a turned or
// blurred one.
constexpr double kMinEdgeCover = 0.85;
// The share of paper just beside a square: pieces of something larger (a faint bar broken up, a
// corner of a photo, a blob of a line of text) have ink there.
constexpr double kInkSurround = 0.45;
constexpr double kTolFloorShare = 0.1;
// The least ratio of a square's sides, and how much less square than the least square marked piece
// an unmarked one may be.
constexpr double kMinAspect = 0.6;
constexpr double kAspectSlack = 0.8;
// How far towards white the colours of small and thin squares may lie.
constexpr double kTowardWhite = 0.4;
// How far from their target's hue squares may stray: the marked squares' own spread (at least
// kHueFloor) and a margin, since a few examples seldom show the most washed-out square.
constexpr double kHueFloor = 4.0;
constexpr double kHueMargin = 8.0;
// How far towards darker and stronger colours a target with a hue reaches: the filled squares of
// a colour whose marked squares are all thin or small (washed out by blur and JPEG).
constexpr double kTowardInk = 0.3;

struct Colour3 {
    double r = 0, g = 0, b = 0;
};

double dist(const Colour3& a, const Colour3& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    const std::size_t k =
        std::min(values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

Colour3 channel_median(const std::vector<Colour3>& colours) {
    std::vector<double> r, g, b;
    for (const Colour3& c : colours) {
        r.push_back(c.r);
        g.push_back(c.g);
        b.push_back(c.b);
    }
    return {percentile(r, 0.5), percentile(g, 0.5), percentile(b, 0.5)};
}

double contrast_of(std::uint16_t strength) { return std::sqrt(4.0 * strength); }

// What one marked square tells, read against its paper: the contrast of its strongest pixels and
// the paper's noise around it.
struct Contrast {
    double square = 0.0;
    double noise = 0.0;
};

Contrast measure_contrast(const InkPicture& ink, const LearningExample& e) {
    std::vector<double> inside, ring;
    const int x0 = e.min_x - kBoxSlack, x1 = e.max_x + kBoxSlack, y0 = e.min_y - kBoxSlack, y1 = e.max_y + kBoxSlack;
    for (int y = y0 - kRingWidth; y <= y1 + kRingWidth; ++y)
        for (int x = x0 - kRingWidth; x <= x1 + kRingWidth; ++x) {
            if (x < 0 || y < 0 || x >= ink.width || y >= ink.height) continue;
            const double c = contrast_of(ink.strength[static_cast<std::size_t>(y) * ink.width + x]);
            const bool in_box = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            // Within the box, only along its sides, where a square's edge lies: what an outline
            // holds (dark marks, text) says little of the outline's own contrast.
            const bool by_side = std::min({x - x0, x1 - x, y - y0, y1 - y}) < kSideBand;
            if (in_box && by_side) inside.push_back(c);
            if (!in_box) ring.push_back(c);
        }
    return {percentile(inside, 0.95), percentile(ring, 0.99)};
}

// A marked box is drawn within kBoxSlack of its square's sides, and blur widens the square's
// piece by a pixel: the piece reaches that near to three of the box's sides at least (one of them
// may have faded). A mark inside an outline too pale to be ink at the level learned does not.
constexpr int kReach = kBoxSlack + 1;
constexpr int kSidesReached = 3;

// The piece of ink a marked box holds: the largest connected one within the box and its slack that
// reaches its sides (kReach, kSidesReached); none when no piece does.
std::optional<RegionStats> marked_piece(const InkPicture& ink, const LearningExample& e, std::uint16_t level) {
    const int x0 = std::max(0, e.min_x - kBoxSlack), x1 = std::min(ink.width - 1, e.max_x + kBoxSlack);
    const int y0 = std::max(0, e.min_y - kBoxSlack), y1 = std::min(ink.height - 1, e.max_y + kBoxSlack);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * h, 0);
    std::optional<RegionStats> best;
    std::vector<int> stack;
    for (int sy = 0; sy < h; ++sy)
        for (int sx = 0; sx < w; ++sx) {
            const std::size_t start = static_cast<std::size_t>(sy) * w + sx;
            if (seen[start] != 0 || ink.strength[static_cast<std::size_t>(y0 + sy) * ink.width + (x0 + sx)] < level)
                continue;
            RegionStats r;
            r.min_x = r.max_x = r.first_x = x0 + sx;
            r.min_y = r.max_y = y0 + sy;
            seen[start] = 1;
            stack.assign(1, static_cast<int>(start));
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                const int x = i % w, y = i / w;
                ++r.area;
                r.min_x = std::min(r.min_x, x0 + x);
                r.max_x = std::max(r.max_x, x0 + x);
                r.min_y = std::min(r.min_y, y0 + y);
                r.max_y = std::max(r.max_y, y0 + y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const std::size_t n = static_cast<std::size_t>(ny) * w + nx;
                        if (seen[n] != 0 ||
                            ink.strength[static_cast<std::size_t>(y0 + ny) * ink.width + (x0 + nx)] < level)
                            continue;
                        seen[n] = 1;
                        stack.push_back(static_cast<int>(n));
                    }
            }
            const int reached = (r.min_x - e.min_x <= kReach ? 1 : 0) + (e.max_x - r.max_x <= kReach ? 1 : 0) +
                                (r.min_y - e.min_y <= kReach ? 1 : 0) + (e.max_y - r.max_y <= kReach ? 1 : 0);
            if (reached >= kSidesReached && (!best || r.area > best->area)) best = r;
        }
    return best;
}

Rgb to_rgb(const Colour3& c) {
    const auto channel = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

bool box_inside(const LearningExample& e, const RgbImage& image) {
    return e.min_x >= 0 && e.min_y >= 0 && e.min_x <= e.max_x && e.min_y <= e.max_y && e.max_x < image.width &&
           e.max_y < image.height;
}

std::string box_text(const LearningExample& e) {
    std::ostringstream out;
    out << "[" << e.min_x << ", " << e.min_y << ", " << e.max_x << ", " << e.max_y << "]";
    return out.str();
}

}  // namespace

ExampleCheck check_examples(const ExamplePicture& picture, const AnalysisParams& params) {
    AnalysisWorkspace ws;
    return check_examples(picture, params, ws);
}

ExampleCheck check_examples(const ExamplePicture& picture, const AnalysisParams& params, AnalysisWorkspace& ws) {
    ExampleCheck check;
    SquareCounts counts;
    std::vector<SquareBox> boxes;
    analyze_pixels(*picture.image, params, ws, counts, boxes);
    constexpr int kSideSlack = kBoxSlack + 1;
    for (const LearningExample& e : picture.examples) {
        if (e.color == ColorClass::Unmatched) {
            ++check.none_areas;
            const bool clean = std::none_of(boxes.begin(), boxes.end(), [&](const SquareBox& b) {
                const int cx2 = b.min_x + b.max_x, cy2 = b.min_y + b.max_y;
                return cx2 >= 2 * e.min_x && cx2 <= 2 * e.max_x && cy2 >= 2 * e.min_y && cy2 <= 2 * e.max_y;
            });
            check.none_areas_clean += clean ? 1 : 0;
            continue;
        }
        ++check.squares;
        const bool found = std::any_of(boxes.begin(), boxes.end(), [&](const SquareBox& b) {
            return b.color == e.color && std::abs(b.min_x - e.min_x) <= kSideSlack &&
                   std::abs(b.min_y - e.min_y) <= kSideSlack && std::abs(b.max_x - e.max_x) <= kSideSlack &&
                   std::abs(b.max_y - e.max_y) <= kSideSlack;
        });
        check.squares_found += found ? 1 : 0;
    }
    return check;
}

Result<AnalysisParams> learn_settings(const std::vector<ExamplePicture>& pictures, const AnalysisParams& base) {
    int entry = 0, marked = 0;
    for (const ExamplePicture& picture : pictures) {
        for (const LearningExample& e : picture.examples) {
            ++entry;
            if (picture.image == nullptr || !box_inside(e, *picture.image)) {
                std::ostringstream out;
                out << "見本 " << entry << " 番目: 枠 " << box_text(e) << " が画像の外にはみ出しています。";
                return fail(out.str());
            }
            marked += e.color != ColorClass::Unmatched ? 1 : 0;
        }
    }
    if (marked == 0) return fail(std::string("見本に四角形 (gray, red, pink) が 1 つもありません。"));

    // Every picture read against its paper; the marked squares' contrast and the paper's noise.
    std::vector<InkPicture> inks(pictures.size());
    double weakest = 1e9, noise = 0.0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        read_against_paper(*pictures[i].image, inks[i]);
        for (const LearningExample& e : pictures[i].examples) {
            if (e.color == ColorClass::Unmatched) continue;
            const Contrast c = measure_contrast(inks[i], e);
            weakest = std::min(weakest, c.square);
            noise = std::max(noise, c.noise);
        }
    }
    AnalysisParams params = base;
    params.ink_contrast = std::clamp(noise + kNoiseMargin, kLowestInkShare * weakest, kHighestInkShare * weakest);
    params.ink_contrast = std::max(params.ink_contrast, 1.0);
    params.min_edge_cover = kMinEdgeCover;
    params.min_surround = kInkSurround;
    const std::uint16_t level = ink_strength(params.ink_contrast);

    // Each marked square's piece of ink: its colour and its size.
    struct Piece {
        ColorClass color;
        Colour3 colour;
        int short_side, long_side;
        PieceReading reading;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (const LearningExample& e : pictures[i].examples) {
            if (e.color == ColorClass::Unmatched) continue;
            const std::optional<RegionStats> piece = marked_piece(inks[i], e, level);
            if (!piece) continue;
            const PieceReading reading = read_piece(inks[i], *piece, level);
            if (!reading.ok) continue;
            // Read as the analysis reads it: an outline's band holds its colour without the marks
            // inside it.
            const double* rgb = reading.ring_usable() ? reading.ring_rgb : reading.rgb;
            const int bw = piece->max_x - piece->min_x + 1, bh = piece->max_y - piece->min_y + 1;
            pieces.push_back({e.color, {rgb[0], rgb[1], rgb[2]}, std::min(bw, bh), std::max(bw, bh), reading});
        }

    // Per colour: the middle of its squares' colours, and how far they lie from it.
    double reach[3] = {-1.0, -1.0, -1.0};
    Rgb* targets[3] = {&params.t_gray, &params.t_red, &params.t_pink};
    for (int k = 0; k < 3; ++k) {
        const auto color = static_cast<ColorClass>(k + 1);
        std::vector<Colour3> colours;
        for (const Piece& p : pieces)
            if (p.color == color) colours.push_back(p.colour);
        if (colours.empty()) continue;
        const Colour3 middle = channel_median(colours);
        const std::vector<Colour3>& kept = colours;
        // The strongest of them is the target: blur lightens the others along the stretch towards
        // white that it stands for.
        params.toward_paper = kTowardWhite;
        const auto reach_from = [&](const Colour3& target) {
            AnalysisParams one = params;
            one.t_gray = one.t_red = one.t_pink = to_rgb(target);
            double r = 0.0;
            for (const Colour3& c : kept) {
                const double rgb[3] = {c.r, c.g, c.b};
                r = std::max(r, nearest_target(rgb, one).distance);
            }
            return r;
        };
        Colour3 target = middle;
        for (const Colour3& c : kept)
            if (dist(c, Colour3{255, 255, 255}) > dist(target, Colour3{255, 255, 255})) target = c;
        const double r = reach_from(target);
        *targets[k] = to_rgb(target);
        reach[k] = r;
    }

    // Hue: how far the marked squares stray from their target's hue, per colour and in all. Pale
    // squares stray further than strong ones, and one colour's pale examples should not let brown
    // pass for another's strong red.
    double hue_reach = 0.0;
    double hue_reach_of[3] = {0.0, 0.0, 0.0};
    for (const Piece& p : pieces) {
        const int k = static_cast<int>(p.color) - 1;
        const double h = piece_hue(p.reading, *targets[k]);
        hue_reach = std::max(hue_reach, h);
        hue_reach_of[k] = std::max(hue_reach_of[k], h);
    }

    // Sizes: the longest side a marked square may have, tripled, since the rest may be larger (the
    // squares of one picture may differ sixfold, and a few marked ones seldom show the largest); and
    // two thirds of the smallest marked piece's side, between 3 and 7 pixels (pieces are measured with
    // their blurred edges, so the unmarked squares' pieces are hardly smaller; a picture taken smaller
    // leaves its smallest squares 7 pixels a side however large the marked ones): specks are smaller.
    int side_high = 0, side_low = 1 << 30;
    for (const Piece& p : pieces) {
        side_high = std::max(side_high, p.long_side);
        side_low = std::min(side_low, p.short_side);
    }
    if (pieces.empty()) side_low = 6;
    params.min_side = std::clamp(side_low * 2 / 3, 3, 7);
    params.max_side = 3 * std::max(side_high, 8) + 2 * kBoxSlack;
    // Squares are near square, and so are their pieces, blurred or turned by a few degrees; strokes
    // and words of text are not. A marked piece less square than that widens the limit.
    double squareness = 1.0;
    for (const Piece& p : pieces) squareness = std::min(squareness, double(p.short_side) / double(p.long_side));
    params.min_aspect = std::min(kMinAspect, kAspectSlack * squareness);

    // Tolerances: the reach with a margin, widened step by step until the examples are all counted
    // and every area marked "none" stays empty; a colour without examples counts nothing. A few
    // examples show only part of how far a colour strays (JPEG bleeds the colour of small
    // squares), so the reach is first taken as at least a share of how far the colour lies from
    // white, which keeps strong colours apart from one another and from text; where an area marked
    // "none" then holds a count, the marked colours' own reach is tried.
    struct Width {
        double floor_share, scale;
    };
    constexpr Width kWidths[] = {
        {kTolFloorShare, 1.0}, {0.0, 1.0}, {kTolFloorShare, 1.5}, {kTolFloorShare, 2.0}, {kTolFloorShare, 3.0}};
    constexpr double kMargin = 10.0;
    AnalysisParams best = params;
    int best_score = -1;
    AnalysisWorkspace ws;
    // Of the examples, how many the settings count right (marked squares counted, areas marked
    // "none" empty), and whether an area marked "none" holds a count.
    int total = 0;
    for (const ExamplePicture& picture : pictures) total += static_cast<int>(picture.examples.size());
    const auto score_of = [&](const AnalysisParams& trial, bool* none_counted) {
        int score = 0;
        for (const ExamplePicture& picture : pictures) {
            const ExampleCheck check = check_examples(picture, trial, ws);
            score += check.squares_found + check.none_areas_clean;
            if (none_counted != nullptr && check.none_areas_clean < check.none_areas) *none_counted = true;
        }
        return score;
    };
    for (const Width& width : kWidths) {
        AnalysisParams trial = params;
        std::optional<double>* tolerances[3] = {&trial.color_tol_gray, &trial.color_tol_red, &trial.color_tol_pink};
        const Rgb* trial_targets[3] = {&trial.t_gray, &trial.t_red, &trial.t_pink};
        for (int k = 0; k < 3; ++k) {
            const Rgb& t = *trial_targets[k];
            const double contrast = dist(Colour3{double(t.r), double(t.g), double(t.b)}, Colour3{255, 255, 255});
            *tolerances[k] = reach[k] < 0 ? 0.0
                                          : width.scale * std::max(reach[k], width.floor_share * contrast) + kMargin;
        }
        const auto hue_tol_from = [&](double spread) { return width.scale * std::max(spread, kHueFloor) + kHueMargin; };
        trial.hue_tol = hue_tol_from(hue_reach);
        std::optional<double>* hue_tols[3] = {&trial.hue_tol_gray, &trial.hue_tol_red, &trial.hue_tol_pink};
        for (int k = 0; k < 3; ++k)
            if (reach[k] >= 0) *hue_tols[k] = hue_tol_from(hue_reach_of[k]);
        // The reach towards stronger colours is given up before the colours widen where an area
        // marked "none" holds a count.
        bool done = false;
        for (const double toward_ink : {kTowardInk, 0.0}) {
            trial.toward_ink = toward_ink;
            bool none_counted = false;
            const int score = score_of(trial, &none_counted);
            if (score > best_score) {
                best_score = score;
                best = trial;
            }
            done = score == total;
            if (done || !none_counted) break;
        }
        if (done) break;
    }
    // A marked square with ink right beside it (drawn close to something else) teaches that squares
    // need not stand apart.
    if (best_score < total) {
        AnalysisParams trial = best;
        trial.min_surround = 0.0;
        if (score_of(trial, nullptr) > best_score) best = trial;
    }
    return best;
}

Result<AnalysisParams> learn_settings(const std::vector<LearningExample>& examples, const AnalysisParams& base) {
    std::map<std::string, RgbImage> decoded;
    std::vector<std::string> order;
    int entry = 0;
    for (const LearningExample& e : examples) {
        ++entry;
        if (decoded.count(e.image) != 0) continue;
        RgbImage image;
        const Status status = decode_image_file(e.image, image);
        if (!status) {
            std::ostringstream out;
            out << "見本 " << entry << " 番目: 画像 " << e.image << " を読めません。";
            return fail(out.str());
        }
        decoded.emplace(e.image, std::move(image));
        order.push_back(e.image);
    }
    std::vector<ExamplePicture> pictures;
    for (const std::string& name : order) {
        ExamplePicture picture;
        picture.image = &decoded.at(name);
        for (const LearningExample& e : examples)
            if (e.image == name) picture.examples.push_back(e);
        pictures.push_back(std::move(picture));
    }
    // Entries are numbered in the file's order in the messages of learn_settings, so boxes are
    // checked here against the file's numbering first.
    entry = 0;
    for (const LearningExample& e : examples) {
        ++entry;
        if (!box_inside(e, decoded.at(e.image))) {
            const RgbImage& image = decoded.at(e.image);
            std::ostringstream out;
            out << "見本 " << entry << " 番目: 枠 " << box_text(e) << " が画像 " << e.image << " (" << image.width
                << " × " << image.height << ") の外にはみ出しています。";
            return fail(out.str());
        }
    }
    return learn_settings(pictures, base);
}

Result<std::vector<LearningExample>> read_examples_file(const std::string& path) {
    std::ifstream in(path_from_utf8(path), std::ios::binary);
    if (!in) return fail("見本ファイル " + path + " を開けません。");
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(text.str(), nullptr, false);
    if (json.is_discarded()) return fail("見本ファイル " + path + " は JSON として読めません。");
    if (!json.is_object() || !json.contains("examples") || !json["examples"].is_array())
        return fail("見本ファイル " + path + " に \"examples\" の配列がありません。");
    const std::filesystem::path folder = path_from_utf8(path).parent_path();
    std::vector<LearningExample> examples;
    int entry = 0;
    for (const auto& item : json["examples"]) {
        ++entry;
        const std::string where = "見本ファイル " + path + " の " + std::to_string(entry) + " 番目の見本: ";
        if (!item.is_object()) return fail(where + "{\"image\", \"class\", \"box\"} のオブジェクトではありません。");
        for (const char* key : {"image", "class", "box"})
            if (!item.contains(key)) return fail(where + "\"" + key + "\" がありません。");
        if (!item["image"].is_string() || item["image"].get<std::string>().empty())
            return fail(where + "\"image\" は画像のパス（文字列）にしてください。");
        LearningExample example;
        const std::string cls = item["class"].is_string() ? item["class"].get<std::string>() : std::string();
        if (cls == "gray")
            example.color = ColorClass::Gray;
        else if (cls == "red")
            example.color = ColorClass::Red;
        else if (cls == "pink")
            example.color = ColorClass::Pink;
        else if (cls == "none")
            example.color = ColorClass::Unmatched;
        else
            return fail(where + "\"class\" は \"gray\"、\"red\"、\"pink\"、\"none\" のいずれかにしてください。");
        const auto& box = item["box"];
        if (!box.is_array() || box.size() != 4 ||
            !std::all_of(box.begin(), box.end(), [](const auto& v) { return v.is_number_integer(); }))
            return fail(where + "\"box\" は 4 つの整数 [x0, y0, x1, y1] にしてください。");
        example.min_x = box[0].get<int>();
        example.min_y = box[1].get<int>();
        example.max_x = box[2].get<int>();
        example.max_y = box[3].get<int>();
        if (example.min_x > example.max_x || example.min_y > example.max_y || example.min_x < 0 || example.min_y < 0)
            return fail(where + "\"box\" " + box_text(example) +
                        " は左上 (x0, y0) が右下 (x1, y1) を越えない 0 以上の座標にしてください。");
        const std::filesystem::path image = path_from_utf8(item["image"].get<std::string>());
        example.image = path_to_utf8(image.is_absolute() ? image : folder / image);
        // The picture is checked when it is read, so that a missing one is named with its entry.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path_from_utf8(example.image), error))
            return fail(where + "画像 " + example.image + " がありません。");
        examples.push_back(std::move(example));
    }
    if (examples.empty()) return fail("見本ファイル " + path + " に見本が 1 つもありません。");
    return examples;
}

}  // namespace sc
