/*
 * Keeps two parallel vectors, the examples and their verdicts, and rebuilds the list widget from
 * them after every change. Adding, replacing or removing examples updates both vectors, calls
 * refresh() and then emits examples_changed. A verdict starts as Unknown and is set when judge()
 * passes the counted boxes of one picture to judge_example(). marks_of() and flagged_count() read
 * the stored verdicts, so they reflect the last judge() call. List row i, examples_[i] and
 * states_[i] must always describe the same example.
 */
#include "app/preview_examples.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace sc {

namespace {

// How far a counted box's sides may lie from a hand-drawn example's.
constexpr int kSideSlack = 4;

// The note brings its own two leading spaces, because refresh() appends it straight after the file
// name. An Unknown example therefore gets no trailing gap. Counted means "as the example asks", so
// an Unmatched area in that state reads as not counted.
QString state_note(const LearningExample& e, ExampleState state) {
    switch (state) {
        case ExampleState::Missed: return QStringLiteral("  ⚠ 数えられていません");
        case ExampleState::CountedInside: return QStringLiteral("  ⚠ 中で数えています");
        case ExampleState::Counted:
            return e.color == ColorClass::Unmatched ? QStringLiteral("  ✓ 数えていません")
                                                    : QStringLiteral("  ✓ 数えています");
        case ExampleState::Unknown: break;
    }
    return {};
}

}  // namespace

QString example_class_name(ColorClass color) {
    switch (color) {
        case ColorClass::Gray: return QStringLiteral("灰色");
        case ColorClass::Red: return QStringLiteral("赤色");
        case ColorClass::Pink: return QStringLiteral("桃色");
        case ColorClass::Unmatched: break;
    }
    return QStringLiteral("数えない");
}

// With no counted boxes, an Unmatched area comes out Counted and a coloured square Missed. Boxes
// are not used up by a match, so one box can satisfy several examples.
ExampleState judge_example(const LearningExample& e, const std::vector<SquareBox>& counted) {
    if (e.color == ColorClass::Unmatched) {
        const bool inside = std::any_of(counted.begin(), counted.end(), [&](const SquareBox& b) {
            // The centre is kept doubled so that a half pixel is not lost. A box from 10 to 13 has
            // cx2 = 23, centre 11.5; against an area ending at max_x = 11 the test is 23 <= 22, so
            // it lies outside. Halving in integers would give 11 and place it inside. A centre
            // exactly on the border is inside, and the box's colour plays no part.
            const int cx2 = b.min_x + b.max_x, cy2 = b.min_y + b.max_y;
            return cx2 >= 2 * e.min_x && cx2 <= 2 * e.max_x && cy2 >= 2 * e.min_y && cy2 <= 2 * e.max_y;
        });
        return inside ? ExampleState::CountedInside : ExampleState::Counted;
    }
    const bool found = std::any_of(counted.begin(), counted.end(), [&](const SquareBox& b) {
        // The four sides are compared one by one, so size and position must both agree. A side
        // marked at 100 accepts 96 to 104, and a single side at 105 rejects the box.
        return b.color == e.color && std::abs(b.min_x - e.min_x) <= kSideSlack &&
               std::abs(b.min_y - e.min_y) <= kSideSlack && std::abs(b.max_x - e.max_x) <= kSideSlack &&
               std::abs(b.max_y - e.max_y) <= kSideSlack;
    });
    return found ? ExampleState::Counted : ExampleState::Missed;
}

ExamplesPanel::ExamplesPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("例（設定を学ぶ見本）"), this);
    layout->addWidget(title);
    example_list = new QListWidget(this);
    example_list->setObjectName(QStringLiteral("example_list"));
    example_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(example_list, 1);

    btn_mark = new QPushButton(QStringLiteral("例を付ける"), this);
    btn_mark->setObjectName(QStringLiteral("btn_mark"));
    btn_mark->setCheckable(true);
    btn_mark->setToolTip(QStringLiteral(
        "画像の上をドラッグして四角形を囲むか、領域をクリックして、灰色・赤色・桃色・数えない の例にします"));
    btn_learn = new QPushButton(QStringLiteral("例から設定"), this);
    btn_learn->setObjectName(QStringLiteral("btn_learn"));
    btn_learn->setToolTip(QStringLiteral("付けた例をすべて正しく数える設定を選び、欄に入れます"));
    btn_remove = new QPushButton(QStringLiteral("削除"), this);
    btn_remove->setObjectName(QStringLiteral("btn_remove_example"));
    btn_save = new QPushButton(QStringLiteral("保存..."), this);
    btn_save->setObjectName(QStringLiteral("btn_save_examples"));
    btn_load = new QPushButton(QStringLiteral("読み込み..."), this);
    btn_load->setObjectName(QStringLiteral("btn_load_examples"));
    auto* buttons = new QGridLayout;
    buttons->setSpacing(4);
    buttons->addWidget(btn_mark, 0, 0);
    buttons->addWidget(btn_learn, 0, 1);
    buttons->addWidget(btn_remove, 1, 0);
    auto* files = new QHBoxLayout;
    files->addWidget(btn_save);
    files->addWidget(btn_load);
    buttons->addLayout(files, 1, 1);
    layout->addLayout(buttons);

    // Only removal is connected here. The other buttons are public members, reachable by the
    // panel's user.
    connect(btn_remove, &QPushButton::clicked, this, &ExamplesPanel::remove_selected);
    // Qt::WidgetShortcut limits the Delete key to when the list itself has the focus, so pressing
    // it elsewhere in the window removes nothing.
    auto* del = new QShortcut(QKeySequence::Delete, example_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &ExamplesPanel::remove_selected);
    // Must come after the list and buttons are created, since refresh() uses them. It also gives
    // the buttons their disabled state for an empty list.
    refresh();
}

void ExamplesPanel::add(LearningExample example) {
    examples_.push_back(std::move(example));
    states_.push_back(ExampleState::Unknown);
    refresh();
    // The new row exists only once refresh() has run, so it is selected afterwards. The signal
    // goes out last, when vectors and list agree again.
    example_list->setCurrentRow(example_list->count() - 1);
    emit examples_changed();
}

void ExamplesPanel::set_examples(std::vector<LearningExample> examples) {
    examples_ = std::move(examples);
    // Sized from examples_ after the move, as the parameter no longer holds the elements. Earlier
    // verdicts are dropped, even for examples that also stood in the old list.
    states_.assign(examples_.size(), ExampleState::Unknown);
    refresh();
    emit examples_changed();
}

void ExamplesPanel::remove_selected() {
    std::vector<int> rows;
    for (const QListWidgetItem* item : example_list->selectedItems()) rows.push_back(example_list->row(item));
    if (rows.empty()) return;
    // Sorting through reverse iterators puts the highest row first, so an erase does not shift
    // rows still to be erased. For rows 1 and 3, erasing 1 first would move the example at 3 to 2.
    std::sort(rows.rbegin(), rows.rend());
    for (const int row : rows) {
        examples_.erase(examples_.begin() + row);
        states_.erase(states_.begin() + row);
    }
    refresh();
    emit examples_changed();
}

// Paths are compared as exact strings. examples_changed is not emitted, because only verdicts
// change, not the examples.
void ExamplesPanel::judge(const std::string& path, const std::vector<SquareBox>& counted) {
    for (std::size_t i = 0; i < examples_.size(); ++i) {
        if (examples_[i].image == path) states_[i] = judge_example(examples_[i], counted);
    }
    refresh();
}

std::vector<ExampleMark> ExamplesPanel::marks_of(const std::string& path) const {
    std::vector<ExampleMark> marks;
    for (std::size_t i = 0; i < examples_.size(); ++i) {
        const LearningExample& e = examples_[i];
        if (e.image != path) continue;
        const bool flagged = states_[i] == ExampleState::Missed || states_[i] == ExampleState::CountedInside;
        // The two-corner QRect constructor takes both corners as inclusive, as the example's
        // bounds are, so 10 to 19 is 10 pixels wide. Unknown examples are drawn unflagged.
        marks.push_back({QRect(QPoint(e.min_x, e.min_y), QPoint(e.max_x, e.max_y)), e.color, flagged});
    }
    return marks;
}

int ExamplesPanel::flagged_count() const {
    return static_cast<int>(std::count_if(states_.begin(), states_.end(), [](ExampleState s) {
        return s == ExampleState::Missed || s == ExampleState::CountedInside;
    }));
}

void ExamplesPanel::refresh() {
    // Read before clear(), which resets the current row. Only this row is restored below, not a
    // selection of several rows, and not when it now lies past the end.
    const int current = example_list->currentRow();
    example_list->clear();
    for (std::size_t i = 0; i < examples_.size(); ++i) {
        const LearningExample& e = examples_[i];
        const QString text = QStringLiteral("%1  (%2, %3)–(%4, %5)  %6%7")
                                 .arg(example_class_name(e.color))
                                 .arg(e.min_x)
                                 .arg(e.min_y)
                                 .arg(e.max_x)
                                 .arg(e.max_y)
                                 .arg(QFileInfo(QString::fromStdString(e.image)).fileName())
                                 .arg(state_note(e, states_[i]));
        // Passing the list as parent appends the item, which keeps row numbers equal to vector
        // indices. remove_selected() relies on that.
        auto* item = new QListWidgetItem(text, example_list);
        item->setToolTip(QString::fromStdString(e.image));
        if (states_[i] == ExampleState::Missed || states_[i] == ExampleState::CountedInside)
            item->setForeground(QColor(200, 30, 30));
    }
    if (current >= 0 && current < example_list->count()) example_list->setCurrentRow(current);
    // Learning needs at least one coloured square; areas where nothing may count do not enable it
    // by themselves.
    btn_learn->setEnabled(std::any_of(examples_.begin(), examples_.end(),
                                      [](const LearningExample& e) { return e.color != ColorClass::Unmatched; }));
    btn_remove->setEnabled(!examples_.empty());
    btn_save->setEnabled(!examples_.empty());
}

}  // namespace sc
