#include "app/verbatim_spin_box.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>

#include "text/text_rules.h"

namespace sc {

namespace {

// Decimal places of the step (0.05 -> 2), so that repeated steps land on the step's grid
// instead of accumulating binary rounding (0.35 + 0.05 shows 0.4, not 0.39999999999999997).
int decimals_of(double step) {
    int decimals = 0;
    double scaled = step;
    while (decimals < 9 && std::abs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, std::abs(scaled))) {
        scaled *= 10.0;
        ++decimals;
    }
    return decimals;
}

}  // namespace

VerbatimSpinBox::VerbatimSpinBox(Kind kind, double minimum, double maximum, double step, int width_chars,
                                 QWidget* parent)
    : QAbstractSpinBox(parent),
      kind_(kind),
      minimum_(minimum),
      maximum_(maximum),
      step_(step),
      width_chars_(width_chars),
      step_decimals_(decimals_of(step)) {
    setAccelerated(false);
    setWrapping(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void VerbatimSpinBox::setText(const QString& text) { lineEdit()->setText(text); }

QValidator::State VerbatimSpinBox::validate(QString& /*input*/, int& /*pos*/) const { return QValidator::Acceptable; }

void VerbatimSpinBox::fixup(QString& /*input*/) const {}

void VerbatimSpinBox::stepBy(int steps) {
    const std::optional<double> current = parse_real(lineEdit()->text().toStdString());
    double value = current.value_or(minimum_) + steps * step_;
    const double scale = std::pow(10.0, step_decimals_);
    value = std::round(value * scale) / scale;
    value = std::clamp(value, minimum_, maximum_);
    lineEdit()->setText(number_text(value));
}

QAbstractSpinBox::StepEnabled VerbatimSpinBox::stepEnabled() const {
    // The current text may lie outside the range or be no number at all; both arrows always act.
    return StepUpEnabled | StepDownEnabled;
}

QString VerbatimSpinBox::number_text(double value) const {
    if (kind_ == Kind::Integer) {
        return QString::fromStdString(format_integer(static_cast<std::int64_t>(std::llround(value))));
    }
    return QString::fromStdString(format_real(value));
}

QSize VerbatimSpinBox::sizeHint() const { return size_for_chars(width_chars_); }

// In a window at its smallest size the boxes may give up two characters of width.
QSize VerbatimSpinBox::minimumSizeHint() const { return size_for_chars(std::max(3, width_chars_ - 2)); }

QSize VerbatimSpinBox::size_for_chars(int chars) const {
    ensurePolished();
    const QFontMetrics metrics(font());
    // Width counted in characters of the digit zero, plus room for the text cursor.
    const int text_width = metrics.horizontalAdvance(QString(chars, QLatin1Char('0'))) + 2;
    const int text_height = lineEdit()->sizeHint().height();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(text_width, text_height), this);
}

}  // namespace sc
