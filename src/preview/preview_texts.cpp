#include "preview/preview_texts.h"

#include <QStringList>

#include <cmath>

namespace sc {

namespace {

QString number(double value) { return QString::number(value, 'f', 2); }
// Areas and sides, which the verdict carries as reals.
QString whole(double value) { return QString::number(static_cast<qint64>(value)); }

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

QString class_name(ColorClass color) {
    switch (color) {
        case ColorClass::Gray: return QStringLiteral("灰色");
        case ColorClass::Red: return QStringLiteral("赤色");
        case ColorClass::Pink: return QStringLiteral("桃色");
        case ColorClass::Unmatched: break;
    }
    return QStringLiteral("対象外");
}

QString reason_text(const RejectedRegion& region, const AnalysisParams& params) {
    switch (region.reason) {
        case Verdict::TooSmall: return QStringLiteral("面積が小さい (%1 < %2)").arg(region.area).arg(params.min_area);
        case Verdict::AspectOutOfRange: return QStringLiteral("縦横比が範囲外 (%1)").arg(number(region.value));
        case Verdict::FillTooLow: return QStringLiteral("充填率が低い (%1)").arg(number(region.value));
        case Verdict::WhiteInterior: return QStringLiteral("中が白");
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
        case Verdict::OpenEdges:
            return QStringLiteral("辺が欠けている (%1 < %2)").arg(number(region.value)).arg(number(region.limit));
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

QString colour_code(Rgb colour) {
    return QStringLiteral("#%1%2%3")
        .arg(colour.r, 2, 16, QLatin1Char('0'))
        .arg(colour.g, 2, 16, QLatin1Char('0'))
        .arg(colour.b, 2, 16, QLatin1Char('0'));
}

QString pick_header_text(Rgb picked, int pick_size) {
    if (pick_size <= 1) return colour_code(picked);
    return QStringLiteral("%1 (%2×%2 の中央値)").arg(colour_code(picked)).arg(pick_size);
}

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
