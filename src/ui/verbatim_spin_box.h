#pragma once
// A spin box whose text is whatever the user typed: no clamping, no validation, no correction.
// The range and step bound only what the arrows produce; the run control reads and checks the text.

#include <QAbstractSpinBox>
#include <QString>

namespace sc {

class VerbatimSpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    enum class Kind { Integer, Real };

    VerbatimSpinBox(Kind kind, double minimum, double maximum, double step, int width_chars, QWidget* parent = nullptr);

    void setText(const QString& text);

    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double singleStep() const { return step_; }

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    QString number_text(double value) const;
    QSize size_for_chars(int chars) const;

    Kind kind_;
    double minimum_;
    double maximum_;
    double step_;
    int width_chars_;
    int step_decimals_;
};

}  // namespace sc
