#pragma once
// The examples the user marks in the preview, for learning the detection settings: squares of each
// colour, and areas in which nothing may count. Listed, kept in a file, and checked against the
// picture on screen, so that an example the current settings miss or count wrongly stands out.

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "analysis/learn.h"
#include "app/preview_view.h"

class QListWidget;
class QPushButton;

namespace sc {

// How an example fares under the settings on screen.
enum class ExampleState { Unknown, Counted, Missed, CountedInside };

// Whether the counted boxes of a picture give an example what it asks for: a marked square is
// counted when a counted box of its colour has every side within a few pixels of the marked box's
// (hand-drawn boxes are a little off); an area marked "none" is clean when no counted square has its
// centre inside it.
ExampleState judge_example(const LearningExample& example, const std::vector<SquareBox>& counted);

class ExamplesPanel : public QWidget {
    Q_OBJECT

public:
    explicit ExamplesPanel(QWidget* parent = nullptr);

    QListWidget* example_list = nullptr;
    QPushButton* btn_mark = nullptr;    // "例を付ける": dragging in the picture marks an example
    QPushButton* btn_learn = nullptr;   // "例から設定"
    QPushButton* btn_remove = nullptr;  // "削除"
    QPushButton* btn_save = nullptr;    // "保存..."
    QPushButton* btn_load = nullptr;    // "読み込み..."

    const std::vector<LearningExample>& examples() const { return examples_; }
    void add(LearningExample example);
    void set_examples(std::vector<LearningExample> examples);
    // The examples of `path` judged against its counted boxes; the others keep what they had.
    void judge(const std::string& path, const std::vector<SquareBox>& counted);
    // The marks of `path`'s examples, for the view.
    std::vector<ExampleMark> marks_of(const std::string& path) const;
    // How many examples are judged wrong now.
    int flagged_count() const;

signals:
    // The list changed: an example added, removed or read from a file.
    void examples_changed();

private:
    void remove_selected();
    void refresh();

    std::vector<LearningExample> examples_;
    std::vector<ExampleState> states_;
};

// "灰色", "赤色", "桃色", or "数えない" for an area in which nothing may count.
QString example_class_name(ColorClass color);

}  // namespace sc
