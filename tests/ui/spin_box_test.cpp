// The spin boxes keep typed text as it is; only the arrows bring values into their range.

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "app/window_fixture.h"
#include "support/param_names.h"
#include "ui/verbatim_spin_box.h"

namespace sc::testing {
namespace {

using Kind = VerbatimSpinBox::Kind;

// The settings of one spin box. The tests run on several of these, as integer and real boxes write
// their values differently.
struct SpinRange {
    const char* name;  // in the names of the cases
    Kind kind;
    double minimum, maximum, step;
};
const SpinRange kMinArea{"MinArea", Kind::Integer, 1, 100000, 1};
const SpinRange kTolerance{"Tolerance", Kind::Real, 10, 100, 1};
const SpinRange kExtent{"Extent", Kind::Real, 0.1, 1.0, 0.05};

// The caller owns the box, which has no parent widget. The last argument is its width in
// characters and does not limit what can be typed. It is shown because the tests send it key
// presses and mouse clicks.
std::unique_ptr<VerbatimSpinBox> make_spin(const SpinRange& range) {
    auto spin = std::make_unique<VerbatimSpinBox>(range.kind, range.minimum, range.maximum, range.step, 6);
    spin->show();
    return spin;
}

struct TypedCase {
    SpinRange range;
    QString typed;
};

class TypedText : public ::testing::TestWithParam<TypedCase> {};

// Enter and loss of focus are the moments when an ordinary Qt spin box corrects its text, so both
// are tried on text that is no number, of the wrong kind or out of range.
TEST_P(TypedText, StaysAsTypedThroughEnterAndFocusLoss) {
    auto spin = make_spin(GetParam().range);
    spin->setText(QStringLiteral("15"));
    // Select all and delete, as a user would; otherwise the typed characters would join the "15"
    // already there.
    QTest::keyClick(spin.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(spin.get(), Qt::Key_Backspace);
    QTest::keyClicks(spin.get(), GetParam().typed);
    EXPECT_EQ(spin->text(), GetParam().typed);
    QTest::keyClick(spin.get(), Qt::Key_Return);
    // Sent by hand, so the test does not depend on the window system giving or taking focus.
    // sendEvent returns after the event is handled, so the text can be checked at once.
    QFocusEvent focus_out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(spin.get(), &focus_out);
    EXPECT_EQ(spin->text(), GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Any, TypedText,
    ::testing::Values(TypedCase{kMinArea, QStringLiteral("abc")}, TypedCase{kMinArea, QStringLiteral("15.0")},
                      TypedCase{kMinArea, QStringLiteral("-5")}, TypedCase{kTolerance, QStringLiteral("500")},
                      TypedCase{kTolerance, QStringLiteral("5")}, TypedCase{kExtent, QStringLiteral("0.01")},
                      TypedCase{kExtent, QStringLiteral("")}),
    // <range>_<typed text>: MinArea_15_Dot_0, Extent_Empty.
    [](const ::testing::TestParamInfo<TypedCase>& param_info) {
        // GoogleTest allows only letters, digits and underscores in these names, and each must be
        // unique, hence name_from_text for signs and points.
        return std::string(param_info.param.range.name) + "_" + name_from_text(param_info.param.typed.toStdString());
    });

struct StepCase {
    SpinRange range;
    QString start;
    int steps;  // positive: up arrow key, negative: down
    QString expected;
};

class ArrowSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(ArrowSteps, StepWithinTheRange) {
    const StepCase& c = GetParam();
    auto spin = make_spin(c.range);
    spin->setText(c.start);
    // One key press per step, so every step starts from the text the previous one left.
    for (int i = 0; i < std::abs(c.steps); ++i) QTest::keyClick(spin.get(), c.steps > 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(spin->text(), c.expected);
}

// The step comes first and the range after it: 500 down 1 is 499, then 100.0; limiting first would
// give 99.0. Likewise -5 up 1 is -4, then 1. Text that is no number counts as the minimum, so
// "abc" up 1 gives 2. Rounding noise must not show: 0.1 + 0.05 is 0.15000000000000002 in doubles,
// but the box says 0.15.
INSTANTIATE_TEST_SUITE_P(Table, ArrowSteps,
                         ::testing::Values(StepCase{kMinArea, "15", 1, "16"}, StepCase{kMinArea, "15", -3, "12"},
                                           StepCase{kMinArea, "2", -5, "1"}, StepCase{kMinArea, "99999", 4, "100000"},
                                           StepCase{kMinArea, "abc", 1, "2"}, StepCase{kMinArea, "-5", 1, "1"},
                                           StepCase{kTolerance, "38.0", 1, "39.0"},
                                           StepCase{kTolerance, "38", -1, "37.0"},
                                           StepCase{kTolerance, "500", 1, "100.0"},
                                           StepCase{kTolerance, "500", -1, "100.0"},
                                           StepCase{kTolerance, "11", -3, "10.0"}, StepCase{kExtent, "0.45", 1, "0.5"},
                                           StepCase{kExtent, "0.45", 2, "0.55"}, StepCase{kExtent, "0.45", -7, "0.1"},
                                           StepCase{kExtent, "0.1", 1, "0.15"}, StepCase{kExtent, "0.9", 5, "1.0"},
                                           StepCase{kExtent, "０.３", 1, "0.35"}, StepCase{kExtent, "", 1, "0.15"}),
                         // <range>_<start text>_<Up|Down><steps>: MinArea_15_Up1, Tolerance_38_Dot_0_Up1.
                         [](const ::testing::TestParamInfo<StepCase>& param_info) {
                             const StepCase& c = param_info.param;
                             // The direction is spelled out because a minus sign is not allowed in
                             // a test name.
                             return std::string(c.range.name) + "_" + name_from_text(c.start.toStdString()) + "_" +
                                    (c.steps > 0 ? "Up" : "Down") + std::to_string(std::abs(c.steps));
                         });

TEST(VerbatimSpinBox, ArrowButtonsStepOnce) {
    auto spin = make_spin(kExtent);
    spin->setText(QStringLiteral("0.45"));
    // The style knows where the arrows are drawn, but only for a described spin box, so the
    // description is filled in by hand with both arrows present and enabled.
    QStyleOptionSpinBox option;
    option.initFrom(spin.get());
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                         QStyle::SC_SpinBoxEditField;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = true;
    const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin.get());
    const QRect down = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin.get());
    // Without real rectangles the clicks would land somewhere else and the checks below would mean
    // nothing.
    ASSERT_TRUE(up.isValid() && down.isValid());
    QTest::mouseClick(spin.get(), Qt::LeftButton, {}, up.center());
    EXPECT_EQ(spin->text(), QStringLiteral("0.5"));
    QTest::mouseClick(spin.get(), Qt::LeftButton, {}, down.center());
    QTest::mouseClick(spin.get(), Qt::LeftButton, {}, down.center());
    // Two clicks down from 0.5: 0.45, then 0.4.
    EXPECT_EQ(spin->text(), QStringLiteral("0.4"));
}

TEST(VerbatimSpinBox, IsAsWideAsItsCharacterCount) {
    VerbatimSpinBox narrow(Kind::Integer, 1, 10, 1, 5);
    VerbatimSpinBox wide(Kind::Integer, 1, 10, 1, 7);
    const QFontMetrics metrics = narrow.fontMetrics();
    // Frame and arrows are equally wide in both boxes and cancel out, leaving the width of two
    // more digits.
    EXPECT_EQ(wide.sizeHint().width() - narrow.sizeHint().width(),
              metrics.horizontalAdvance(QStringLiteral("0000000")) -
                  metrics.horizontalAdvance(QStringLiteral("00000")));
    // The difference alone would also hold if both boxes were too narrow by the same amount.
    EXPECT_GE(narrow.sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("00000")));
}

}  // namespace
}  // namespace sc::testing
