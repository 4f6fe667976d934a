/*
 * Builds the one-line Japanese texts about regions and colours from the analysis results and its
 * parameters. The region texts share box_text for the measurements, and a rejected region adds
 * reason_text, which passes low fill on to fill_reason. The colour texts work out RGB distances
 * themselves but leave the class to the pixel classifiers. Nothing here keeps state.
 */
#include "preview/preview_texts.h"

#include <QStringList>

#include <cmath>

#include "pixels/acceptance.h"
#include "pixels/class_rows.h"
#include "pixels/pixel_classifier.h"

namespace sc {

namespace {

QString number(double value) { return QString::number(value, 'f', 2); }
// Areas and sides, which the verdict carries as reals.
QString whole(double value) { return QString::number(static_cast<qint64>(value)); }

QString box_text(int min_x, int min_y, int max_x, int max_y, ColorClass color, std::int64_t area) {
    // Bounds are inclusive, hence the + 1, and widened to 64 bits before subtracting so that
    // neither the sides nor w * h overflow an int. A box from 10 to 19 both ways is 10 x 10, and
    // an area of 80 in it gives a fill of 0.80.
    const std::int64_t w = std::int64_t{max_x} - min_x + 1;
    const std::int64_t h = std::int64_t{max_y} - min_y + 1;
    const double fill = static_cast<double>(area) / static_cast<double>(w * h);
    // Each arg() call fills the lowest-numbered marker still left, so the calls must stay in the
    // order of the numbers.
    return QStringLiteral("%1  箱 (%2, %3)–(%4, %5)  大きさ %6 × %7  面積 %8  充填率 %9")
        .arg(class_name(color))
        .arg(min_x)
        .arg(min_y)
        .arg(max_x)
        .arg(max_y)
        .arg(w)
        .arg(h)
        .arg(area)
        .arg(number(fill));
}

// Why a region that is neither filled nor an outline is not counted, with the limit it missed: the
// fill of a filled square; for an outline, the least fill of its box, or the least number of pixels
// along its box's perimeter.
QString fill_reason(const RejectedRegion& region, const AnalysisParams& params) {
    const QString fill = number(region.value);
    if (!params.detect_hollow || region.value >= params.min_extent)
        return QStringLiteral("充填率 %1 < %2").arg(fill, number(params.min_extent));
    // Outlines are looked for as well, so the limit named is the lower one that even an outline
    // has to reach.
    if (region.value < kMinHollowExtent)
        return QStringLiteral("充填率 %1 < %2（枠線としても）").arg(fill, number(kMinHollowExtent));
    // The fill was enough for an outline, which leaves the pixel count along the perimeter. A 10 x
    // 8 box starts from 2 * 18 = 36, multiplied by the required share. Rounding up keeps the
    // comparison true for whole pixels: an area below the product is also below the next whole
    // number.
    const std::int64_t w = std::int64_t{region.max_x} - region.min_x + 1;
    const std::int64_t h = std::int64_t{region.max_y} - region.min_y + 1;
    const auto needed =
        static_cast<std::int64_t>(std::ceil(static_cast<double>(2 * (w + h)) * kMinHollowPerimeterShare));
    return QStringLiteral("枠線として面積 %1 < %2").arg(region.area).arg(needed);
}

}  // namespace

QString class_name(ColorClass color) {
    switch (color) {
        case ColorClass::Gray: return QStringLiteral("灰色");
        case ColorClass::Red: return QStringLiteral("赤色");
        case ColorClass::Pink: return QStringLiteral("桃色");
        case ColorClass::Unmatched: break;
    }
    // Reached for Unmatched and for a value outside the enum.
    return QStringLiteral("対象外");
}

// What region.value means depends on the reason: a ratio, an area or a side. Some limits come from
// `params` or constants and the others from region.limit, so `params` must be the set the analysis
// ran with, or the text names a limit that was not applied.
QString reason_text(const RejectedRegion& region, const AnalysisParams& params) {
    switch (region.reason) {
        case Verdict::TooSmall: return QStringLiteral("面積が小さい (%1 < %2)").arg(region.area).arg(params.min_area);
        case Verdict::AspectOutOfRange:
            // One verdict covers both ends of the range; the value itself tells which limit was
            // missed.
            return region.value < kMinAspectRatio
                       ? QStringLiteral("縦横比 %1 < %2").arg(number(region.value), number(kMinAspectRatio))
                       : QStringLiteral("縦横比 %1 > %2").arg(number(region.value), number(kMaxAspectRatio));
        case Verdict::FillTooLow: return fill_reason(region, params);
        case Verdict::WhiteInterior:
            // At 255 no brightness level is named, only that the inside is white.
            return params.white_level < 255 ? QStringLiteral("中が白（明るさ %1 以上）").arg(params.white_level)
                                            : QStringLiteral("中が白");
        case Verdict::TooLarge:
            return QStringLiteral("面積が大きい (%1 > %2)").arg(whole(region.value), whole(region.limit));
        case Verdict::SideTooShort:
            return QStringLiteral("辺が短い (%1 < %2)").arg(whole(region.value), whole(region.limit));
        case Verdict::SideTooLong:
            return QStringLiteral("辺が長い (%1 > %2)").arg(whole(region.value), whole(region.limit));
        case Verdict::TooNarrow:
            return QStringLiteral("細長い (%1 < %2)").arg(number(region.value), number(region.limit));
        case Verdict::NotIsolated:
            return QStringLiteral("周りの紙が少ない (%1 < %2)").arg(number(region.value), number(region.limit));
        case Verdict::NotUniform:
            return QStringLiteral("色がそろっていない (%1 < %2)").arg(number(region.value), number(region.limit));
        case Verdict::LowContrast:
            return QStringLiteral("周りとの差が小さい (%1 < %2)").arg(number(region.value)).arg(number(region.limit));
        case Verdict::OtherColour:
            return QStringLiteral("対象色から遠い (%1 > %2)").arg(number(region.value)).arg(number(region.limit));
        case Verdict::OtherHue:
            return QStringLiteral("色合いが違う (%1 > %2)").arg(number(region.value)).arg(number(region.limit));
        case Verdict::OpenEdges:
            return QStringLiteral("辺が欠けている (%1 < %2)").arg(number(region.value)).arg(number(region.limit));
        case Verdict::Counted: break;
    }
    // A counted region has no reason, so the text is empty.
    return QString();
}

QString counted_region_text(const SquareBox& box) {
    return QStringLiteral("計数: ") + box_text(box.min_x, box.min_y, box.max_x, box.max_y, box.color, box.area);
}

QString rejected_region_text(const RejectedRegion& region, const AnalysisParams& params) {
    return QStringLiteral("除外: ") +
           box_text(region.min_x, region.min_y, region.max_x, region.max_y, region.color, region.area) +
           QStringLiteral("  理由: ") + reason_text(region, params);
}

QString colour_code(Rgb colour) {
    // Two hex digits a channel, padded with zero: 8 becomes 08, and (200, 56, 56) becomes #c83838.
    // A channel above 255 would take three digits and spoil the form.
    return QStringLiteral("#%1%2%3")
        .arg(colour.r, 2, 16, QLatin1Char('0'))
        .arg(colour.g, 2, 16, QLatin1Char('0'))
        .arg(colour.b, 2, 16, QLatin1Char('0'));
}

QString pick_header_text(Rgb picked, int pick_size) {
    if (pick_size <= 1) return colour_code(picked);
    // One arg() call fills both places marked %2.
    return QStringLiteral("%1 (%2×%2 の中央値)").arg(colour_code(picked)).arg(pick_size);
}

QString pixel_text(Rgb colour, const AnalysisParams& params) {
    const QString names[3] = {QStringLiteral("灰"), QStringLiteral("赤"), QStringLiteral("桃")};
    const Rgb targets[3] = {params.t_gray, params.t_red, params.t_pink};
    const ColorClass classes[3] = {ColorClass::Gray, ColorClass::Red, ColorClass::Pink};
    QStringList parts;
    for (std::size_t i = 0; i < 3; ++i) {
        const double dr = colour.r - targets[i].r, dg = colour.g - targets[i].g, db = colour.b - targets[i].b;
        // Straight-line distance: differences of 3, 4 and 0 give 5.0. The comparison below uses
        // the unrounded value, so 38.04 against 38 shows as 38.0 > 38.0.
        const double distance = std::sqrt(dr * dr + dg * dg + db * db);
        const double tolerance = params.tolerance_for(classes[i]);
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(names[i], QString::number(distance, 'f', 1),
                          distance <= tolerance ? QStringLiteral("≤") : QStringLiteral(">"),
                          QString::number(tolerance, 'f', 1));
    }
    QString text = parts.join(QStringLiteral(" / "));
    // Read as ink, a pixel has no class of its own: its piece of ink has.
    if (params.reads_ink()) return text;
    // The classifiers take rows of packed RGB bytes, so the colour is passed as a row of one
    // pixel. Channels are expected in 0 to 255, as the cast keeps only the low byte.
    const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(colour.r), static_cast<std::uint8_t>(colour.g),
                                 static_cast<std::uint8_t>(colour.b)};
    std::uint8_t cls = 0;
    // The class comes from the classifiers, not from the distances printed above. The plain case
    // uses the same classifier and arguments as the mask in render_picture, so the two agree for
    // the same colour.
    if (params.plain_classification()) {
        PixelClassifier(params.t_gray, params.t_red, params.t_pink, params.color_tol).classify(rgb, 1, &cls);
    } else {
        ClassRows::classify_row(params, rgb, 1, &cls);
    }
    return text + QStringLiteral("  → ") + class_name(static_cast<ColorClass>(cls));
}

// `targets` must come in the order gray, red, pink, since the names are matched to them by
// position.
QString distances_text(Rgb colour, const std::array<Rgb, 3>& targets) {
    const QString names[3] = {QStringLiteral("灰"), QStringLiteral("赤"), QStringLiteral("桃")};
    QStringList parts;
    for (std::size_t i = 0; i < 3; ++i) {
        const double dr = colour.r - targets[i].r, dg = colour.g - targets[i].g, db = colour.b - targets[i].b;
        parts << names[i] + QStringLiteral(" ") + QString::number(std::sqrt(dr * dr + dg * dg + db * db), 'f', 1);
    }
    return parts.join(QStringLiteral(" / "));
}

}  // namespace sc
