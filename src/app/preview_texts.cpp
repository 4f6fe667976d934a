/*
 * Converts between the preview's texts and its analysis data. In one direction the settings fields
 * are parsed into AnalysisParams, stopping at the first one that does not read; in the other,
 * counted and rejected regions become single status lines. Both kinds of line share box_text() for
 * class, box, size and fill ratio, and a rejected region adds the sentence from reason_text(). The
 * functions hold no state between calls.
 */
#include "app/preview_texts.h"

#include <optional>

#include "analysis/color.h"
#include "text/text_rules.h"

namespace sc {

namespace {

// Fixed notation with two decimals, so 0.2 prints as "0.20".
QString number(double value) { return QString::number(value, 'f', 2); }

// Bounds are inclusive, hence the + 1: 10 to 19 is 10 wide. With a height of 10 and an area of 80
// the fill ratio prints as 0.80. Widening to 64 bits before subtracting keeps the sides and their
// product from overflowing int. The maxima must not lie below the minima, or the divisor could
// become zero.
QString box_text(int min_x, int min_y, int max_x, int max_y, ColorClass color, std::int64_t area) {
    const std::int64_t w = std::int64_t{max_x} - min_x + 1;
    const std::int64_t h = std::int64_t{max_y} - min_y + 1;
    const double fill = static_cast<double>(area) / static_cast<double>(w * h);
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

}  // namespace

// Fields are checked in the order area, tolerance, fill ratio, then grey, red and pink, and only
// the first failure is reported. Parameters without a field here keep the defaults of
// AnalysisParams.
Result<AnalysisParams> read_preview_params(const RunRequestTexts& texts) {
    AnalysisParams params;
    const std::optional<std::int64_t> min_area = parse_integer(texts.min_area);
    if (!min_area) return fail(std::string("最小面積が整数として読めません"));
    const std::optional<double> color_tol = parse_real(texts.color_tol);
    if (!color_tol) return fail(std::string("色の許容誤差が数値として読めません"));
    const std::optional<double> min_extent = parse_real(texts.min_extent);
    if (!min_extent) return fail(std::string("充填率しきい値が数値として読めません"));
    params.min_area = *min_area;
    params.color_tol = *color_tol;
    params.min_extent = *min_extent;
    params.detect_hollow = texts.detect_hollow;
    // Each row ties a text to the parameter it fills and the name used in its error message. The
    // pointers refer to texts and to the local params, so parsed colours land directly in the
    // result.
    const struct {
        const std::string* code;
        Rgb* colour;
        const char* name;
    } colours[] = {{&texts.hex_gray, &params.t_gray, "灰色"},
                   {&texts.hex_red, &params.t_red, "赤色"},
                   {&texts.hex_pink, &params.t_pink, "桃色"}};
    for (const auto& c : colours) {
        const Result<Rgb> parsed = hex_to_rgb(*c.code);
        if (!parsed) return fail(std::string(c.name) + " HEX が読めません: " + parsed.error());
        *c.colour = parsed.value();
    }
    return params;
}

QString class_name(ColorClass color) {
    switch (color) {
        case ColorClass::Gray: return QStringLiteral("灰色");
        case ColorClass::Red: return QStringLiteral("赤色");
        case ColorClass::Pink: return QStringLiteral("桃色");
        case ColorClass::Unmatched: break;
    }
    // Unmatched reads as "対象外" here, since it describes a detected region; example_class_name()
    // words the same value as "数えない" for a marked area.
    return QStringLiteral("対象外");
}

// params supplies only the minimum area; the other limits come from the region itself. It should
// therefore be the set the region was analysed with, or the TooSmall text would quote a different
// threshold.
QString reason_text(const RejectedRegion& region, const AnalysisParams& params) {
    switch (region.reason) {
        case Verdict::TooSmall: return QStringLiteral("面積が小さい (%1 < %2)").arg(region.area).arg(params.min_area);
        case Verdict::AspectOutOfRange: return QStringLiteral("縦横比が範囲外 (%1)").arg(number(region.value));
        case Verdict::FillTooLow: return QStringLiteral("充填率が低い (%1)").arg(number(region.value));
        case Verdict::WhiteInterior: return QStringLiteral("中が白");
        case Verdict::TooLarge:
            return QStringLiteral("面積が大きい (%1 > %2)").arg(region.area).arg(static_cast<qint64>(region.limit));
        case Verdict::SideTooShort:
            // Side lengths are shown as whole pixels; the cast drops any fraction instead of
            // rounding.
            return QStringLiteral("辺が短い (%1 < %2)")
                .arg(static_cast<qint64>(region.value))
                .arg(static_cast<qint64>(region.limit));
        case Verdict::SideTooLong:
            return QStringLiteral("辺が長い (%1 > %2)")
                .arg(static_cast<qint64>(region.value))
                .arg(static_cast<qint64>(region.limit));
        case Verdict::NotIsolated:
            return QStringLiteral("周りの紙が少ない (%1 < %2)").arg(number(region.value)).arg(number(region.limit));
        case Verdict::NotUniform:
            return QStringLiteral("色がそろっていない (%1 < %2)").arg(number(region.value)).arg(number(region.limit));
        case Verdict::LowContrast:
            return QStringLiteral("周りとの差が小さい (%1 < %2)").arg(number(region.value)).arg(number(region.limit));
        case Verdict::OtherColour:
            return QStringLiteral("対象色から遠い (%1 > %2)").arg(number(region.value)).arg(number(region.limit));
        case Verdict::OpenEdges:
            return QStringLiteral("辺が欠けている (%1 < %2)").arg(number(region.value)).arg(number(region.limit));
        // A counted region has no reason, so the result is a null string.
        case Verdict::Counted: break;
    }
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

// Each channel is padded to two hex digits, so 255, 10, 0 gives "#ff0a00". Without the zero fill,
// 10 would take one digit and the code would be too short.
QString colour_code(Rgb colour) {
    return QStringLiteral("#%1%2%3")
        .arg(colour.r, 2, 16, QLatin1Char('0'))
        .arg(colour.g, 2, 16, QLatin1Char('0'))
        .arg(colour.b, 2, 16, QLatin1Char('0'));
}

}  // namespace sc
