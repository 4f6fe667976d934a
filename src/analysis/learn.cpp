#include "analysis/learn.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "analysis/analyze.h"
#include "analysis/image_io.h"
#include "platform/path_text.h"

namespace sc {

namespace {

// How far a hand-drawn box may lie off the square's own box, per side.
constexpr int kBoxSlack = 3;
// Smoothing and edge removal that the learned settings use; JPEG noise and anti-aliased edges are
// in almost every picture that is not drawn by the program itself.
constexpr int kLearnedSmoothing = 3;
constexpr int kLearnedFringeRadius = 2;
// How far from the colour a class stands for its squares' pixels are looked for: pictures from
// different sources shift the colours by tens of levels, but marks of other colours lie farther.
constexpr double kAnchorReach = 90.0;
// The colour distance within which pixels count as one cluster.
constexpr double kClusterRadius = 12.0;
// A marked square's colour farther than this from the target, in the typical distance of the
// others, is left out of the tolerance.
constexpr double kOutlierFactor = 2.0;
constexpr double kOutlierMargin = 20.0;
// Each target also stands for the colours half way towards the paper.
constexpr double kTowardPaper = 0.3;
// The share of the band around a box that must be paper: squares stand apart from everything else.
constexpr double kMinSurround = 0.97;
// The share of a square's pixels that must lie close to its colour.
constexpr double kMinCoreShare = 0.2;
// How much a square must stand out from what surrounds it, in its colour's distance from the paper.
constexpr double kMinContrast = 0.75;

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

// The median of each channel over the 3 x 3 window, as the analysis sees the picture with the
// learned smoothing; the picture's edges are repeated outwards.
Colour3 smoothed_pixel(const RgbImage& image, int x, int y) {
    int values[3][9];
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx, ++n) {
            const std::uint8_t* p =
                image.at(std::clamp(x + dx, 0, image.width - 1), std::clamp(y + dy, 0, image.height - 1));
            for (int c = 0; c < 3; ++c) values[c][n] = p[c];
        }
    Colour3 out;
    double* channels[3] = {&out.r, &out.g, &out.b};
    for (int c = 0; c < 3; ++c) {
        std::nth_element(values[c], values[c] + 4, values[c] + 9);
        *channels[c] = values[c][4];
    }
    return out;
}

// What one marked square tells: its colour, how far its pixels spread around it, the paper around
// it, and the bounds of its true side.
struct SquareSample {
    ColorClass color = ColorClass::Unmatched;
    Colour3 colour;
    double spread = 0.0;
    Colour3 paper;
    std::vector<Colour3> surround;  // original pixels a few pixels outside the box
    int side_low = 0;
    int side_high = 0;
};

SquareSample sample_square(const RgbImage& image, const LearningExample& example, const Rgb& anchor) {
    SquareSample sample;
    sample.color = example.color;
    const int x0 = std::clamp(example.min_x, 0, image.width - 1), x1 = std::clamp(example.max_x, 0, image.width - 1);
    const int y0 = std::clamp(example.min_y, 0, image.height - 1), y1 = std::clamp(example.max_y, 0, image.height - 1);

    // The paper: the ring a few pixels outside the box, past the slack of the drawing.
    std::vector<Colour3> ring;
    const int inner = kBoxSlack + 1, outer = kBoxSlack + 4;
    for (int y = y0 - outer; y <= y1 + outer; ++y) {
        for (int x = x0 - outer; x <= x1 + outer; ++x) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            if (x >= x0 - inner + 1 && x <= x1 + inner - 1 && y >= y0 - inner + 1 && y <= y1 + inner - 1) continue;
            ring.push_back(smoothed_pixel(image, x, y));
            const std::uint8_t* p = image.at(x, y);
            sample.surround.push_back({double(p[0]), double(p[1]), double(p[2])});
        }
    }
    sample.paper = ring.empty() ? Colour3{255, 255, 255} : channel_median(ring);

    // The square's own edge lies within the slack of the box's edge, whether the square is filled
    // or an outline, while an outline's inside may hold marks of another colour: the colour is read
    // from the frame along the box's edge. Of the frame, the square's pixels are those far from the
    // paper, and its colour is where most of them lie close together.
    std::vector<Colour3> inside;
    std::vector<double> from_paper;
    const int frame = kBoxSlack + 1;
    for (int y = std::max(0, y0 - kBoxSlack); y <= std::min(image.height - 1, y1 + kBoxSlack); ++y)
        for (int x = std::max(0, x0 - kBoxSlack); x <= std::min(image.width - 1, x1 + kBoxSlack); ++x) {
            const bool deep = x >= x0 + frame && x <= x1 - frame && y >= y0 + frame && y <= y1 - frame;
            if (deep) continue;
            inside.push_back(smoothed_pixel(image, x, y));
            from_paper.push_back(dist(inside.back(), sample.paper));
        }
    // Blur and anti-aliasing mix the square's colour with the paper towards its edges, and a thin
    // outline may nowhere reach its full colour: the colour is that of the pixels farthest from the
    // paper (the top quarter of the frame's pixels far from it). An outline's inside may hold marks
    // of other colours, far from the paper too: only pixels near the colour the class stands for
    // (the base settings' target, then the estimate) are taken.
    const double far = 0.5 * percentile(from_paper, 0.95);
    const Colour3 anchor_colour{double(anchor.r), double(anchor.g), double(anchor.b)};
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < inside.size(); ++i)
        if (from_paper[i] >= far && dist(inside[i], anchor_colour) <= kAnchorReach) candidates.push_back(i);
    // Where most of them lie close together: the square's own colour.
    Colour3 estimate = anchor_colour;
    int best_count = -1;
    const std::size_t step = std::max<std::size_t>(1, candidates.size() / 300);
    for (std::size_t a = 0; a < candidates.size(); a += step) {
        int count = 0;
        for (const std::size_t b : candidates)
            if (dist(inside[candidates[a]], inside[b]) <= kClusterRadius) ++count;
        if (count > best_count) {
            best_count = count;
            estimate = inside[candidates[a]];
        }
    }
    // Of that cluster, the pixels farthest from the paper.
    std::vector<double> near_distances;
    for (const std::size_t i : candidates)
        if (dist(inside[i], estimate) <= 2 * kClusterRadius) near_distances.push_back(from_paper[i]);
    const double strong = percentile(near_distances, 0.75);
    std::vector<Colour3> core;
    for (const std::size_t i : candidates)
        if (dist(inside[i], estimate) <= 2 * kClusterRadius && from_paper[i] >= strong) core.push_back(inside[i]);
    if (core.empty()) core.push_back(estimate);
    Colour3 mean;
    for (const Colour3& c : core) {
        mean.r += c.r;
        mean.g += c.g;
        mean.b += c.b;
    }
    const double n = static_cast<double>(core.size());
    sample.colour = {mean.r / n, mean.g / n, mean.b / n};
    std::vector<double> spread;
    for (const Colour3& c : core) spread.push_back(dist(c, sample.colour));
    sample.spread = percentile(spread, 0.9);

    const int w = example.max_x - example.min_x + 1, h = example.max_y - example.min_y + 1;
    sample.side_low = std::max(1, std::min(w, h) - 2 * kBoxSlack);
    sample.side_high = std::max(w, h) + 2 * kBoxSlack;
    return sample;
}

// Distance from a colour to the stretch from `target` kTowardPaper of the way to `paper`.
double stretch_distance(const Colour3& c, const Colour3& target, const Colour3& paper) {
    const double u0 = paper.r - target.r, u1 = paper.g - target.g, u2 = paper.b - target.b;
    const double v0 = c.r - target.r, v1 = c.g - target.g, v2 = c.b - target.b;
    const double uu = u0 * u0 + u1 * u1 + u2 * u2;
    const double s = uu > 0 ? std::clamp((v0 * u0 + v1 * u1 + v2 * u2) / uu, 0.0, kTowardPaper) : 0.0;
    return std::sqrt((v0 - s * u0) * (v0 - s * u0) + (v1 - s * u1) * (v1 - s * u1) + (v2 - s * u2) * (v2 - s * u2));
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
    ExampleCheck check;
    AnalysisWorkspace ws;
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
    std::vector<SquareSample> samples;
    int entry = 0;
    for (const ExamplePicture& picture : pictures) {
        for (const LearningExample& e : picture.examples) {
            ++entry;
            if (picture.image == nullptr || !box_inside(e, *picture.image)) {
                std::ostringstream out;
                out << "見本 " << entry << " 番目: 枠 " << box_text(e) << " が画像の外にはみ出しています。";
                return fail(out.str());
            }
            if (e.color != ColorClass::Unmatched)
                samples.push_back(sample_square(*picture.image, e,
                                                e.color == ColorClass::Gray  ? base.t_gray
                                                : e.color == ColorClass::Red ? base.t_red
                                                                             : base.t_pink));
        }
    }
    if (samples.empty()) return fail(std::string("見本に四角形 (gray, red, pink) が 1 つもありません。"));

    AnalysisParams params = base;
    params.smoothing = kLearnedSmoothing;
    params.fringe_radius = kLearnedFringeRadius;

    std::vector<Colour3> papers;
    for (const SquareSample& s : samples) papers.push_back(s.paper);
    params.background = to_rgb(channel_median(papers));
    params.toward_paper = kTowardPaper;
    const Colour3 paper = channel_median(papers);

    params.min_surround = kMinSurround;
    params.min_core_share = kMinCoreShare;
    params.min_contrast = kMinContrast;

    // Per colour: the target and how far its squares' pixels lie from it.
    double reach[3] = {-1.0, -1.0, -1.0};
    Rgb* targets[3] = {&params.t_gray, &params.t_red, &params.t_pink};
    for (int k = 0; k < 3; ++k) {
        const auto color = static_cast<ColorClass>(k + 1);
        std::vector<Colour3> colours;
        for (const SquareSample& s : samples)
            if (s.color == color) colours.push_back(s.colour);
        if (colours.empty()) continue;
        // A colour far off from the middle of the marked squares' colours (a square misread, or
        // marked in the wrong colour) is left out. Of the rest, the strongest is the target: the
        // others, lightened by blur towards the paper, lie along the stretch it stands for.
        const Colour3 middle = channel_median(colours);
        std::vector<double> from_middle;
        for (const Colour3& c : colours) from_middle.push_back(dist(c, middle));
        const double typical = percentile(from_middle, 0.5);
        std::vector<const SquareSample*> kept;
        for (const SquareSample& s : samples)
            if (s.color == color && dist(s.colour, middle) <= kOutlierFactor * typical + kOutlierMargin)
                kept.push_back(&s);
        Colour3 target = middle;
        for (const SquareSample* s : kept)
            if (dist(s->colour, paper) > dist(target, paper)) target = s->colour;
        *targets[k] = to_rgb(target);
        double r = 0.0;
        for (const SquareSample* s : kept) r = std::max(r, stretch_distance(s->colour, target, paper) + s->spread);
        reach[k] = r;
    }

    // Sizes: the longest side a marked square may have, doubled, since the rest may be larger; and
    // half the smallest marked side, between 3 and 6 pixels: specks and the bits of text that the
    // tolerance lets through are smaller than any square a user marks.
    int side_high = 0, marked_low = 1 << 30;
    for (const SquareSample& s : samples) {
        side_high = std::max(side_high, s.side_high);
        marked_low = std::min(marked_low, s.side_low + 2 * kBoxSlack);
    }
    params.min_side = std::clamp(marked_low / 2, 3, 6);
    params.max_side = 2 * side_high;

    // Tolerances: the reach with a margin, widened step by step until the examples are all counted
    // and every area marked "none" stays empty; a colour without examples counts nothing.
    // When a marked square stays uncounted at every width, the tests that look around a region are
    // eased step by step: what the user marked counts, even on a page that is busier than most.
    constexpr double kScales[] = {1.5, 2.0, 3.0};
    constexpr double kMargin = 8.0;
    struct Ease {
        double surround, contrast, core;
        int min_side;
    };
    const Ease eases[] = {{params.min_surround, params.min_contrast, params.min_core_share, params.min_side},
                          {0.94, 0.7, params.min_core_share, params.min_side},
                          {0.9, 0.6, 0.1, params.min_side},
                          {0.8, 0.4, 0.0, 3},
                          {0.0, 0.0, 0.0, 3}};
    AnalysisParams best = params;
    int best_score = -1;
    for (const Ease& ease : eases) {
        for (const double scale : kScales) {
            AnalysisParams trial = params;
            trial.min_surround = ease.surround;
            trial.min_contrast = ease.contrast;
            trial.min_core_share = ease.core;
            trial.min_side = ease.min_side;
            std::optional<double>* tolerances[3] = {&trial.color_tol_gray, &trial.color_tol_red, &trial.color_tol_pink};
            for (int k = 0; k < 3; ++k) *tolerances[k] = reach[k] < 0 ? 0.0 : scale * reach[k] + kMargin;
            int score = 0, total = 0;
            for (const ExamplePicture& picture : pictures) {
                const ExampleCheck check = check_examples(picture, trial);
                score += check.squares_found + check.none_areas_clean;
                total += check.squares + check.none_areas;
            }
            if (score > best_score) {
                best_score = score;
                best = trial;
            }
            if (score == total) return best;
        }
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
