/*
 * Keeps the reported images in a table model and shows them through a proxy that sorts and
 * filters. A result added to the panel is appended to the model, and the proxy decides whether and
 * where it appears. The proxy works on two roles of their own, apart from the displayed text. Row
 * numbers in the view are the proxy's, so an activated row is mapped back to the model before its
 * path is emitted.
 */
#include "app/results_panel.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace sc {

namespace {

QString qtext(const std::string& utf8) { return QString::fromStdString(utf8); }

// Any column other than the three colours yields the total, so callers must deal with Name and
// State first.
std::int64_t count_of(const SquareCounts& counts, int column) {
    switch (column) {
        case ImageResultsModel::Gray: return counts.gray;
        case ImageResultsModel::Red: return counts.red;
        case ImageResultsModel::Pink: return counts.pink;
        default: return counts.total;
    }
}

}  // namespace

int ImageResultsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children; only the root reports
    // rows.
    return parent.isValid() ? 0 : static_cast<int>(results_.size());
}

int ImageResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ImageResultsModel::data(const QModelIndex& index, int role) const {
    // at() does not check its row, so an index beyond the stored results has to be turned away
    // here.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const ImageResult& result = at(index.row());
    const int column = index.column();
    const bool count_column = column >= Gray && column <= Total;
    switch (role) {
        case Qt::DisplayRole:
            if (column == Name) return qtext(result.name);
            if (column == State) return state_text(result);
            // An image without counts gets blank cells; a 0 would read as a picture in which
            // nothing was found.
            return result.counted() ? QVariant(QString::number(count_of(result.counts, column))) : QVariant();
        case kSortRole:
            if (column == Name) return qtext(result.name);
            if (column == State) return state_text(result);
            // Numbers rather than text, since as text "12" would come before "9". With -1 for an
            // uncounted image, the ascending order is -1, 0, 9, 12.
            return result.counted() ? qlonglong{count_of(result.counts, column)} : qlonglong{-1};
        // Answered alike for every column, so the filter can test whichever one it likes. It is
        // text because the filter matches strings.
        case kFailedRole: return result.failed() ? QStringLiteral("1") : QStringLiteral("0");
        case Qt::ToolTipRole:
            if (column == Name) return qtext(result.path);
            if (column == State) return state_text(result);
            return {};
        case Qt::TextAlignmentRole:
            return count_column ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            if (column == State && result.failed()) return QBrush(QColor(0xb0, 0x00, 0x20));
            return {};
        default: return {};
    }
}

QVariant ImageResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case Name: return QStringLiteral("画像");
        case Gray: return QStringLiteral("灰");
        case Red: return QStringLiteral("赤");
        case Pink: return QStringLiteral("桃");
        case Total: return QStringLiteral("合計");
        case State: return QStringLiteral("状態");
        default: return {};
    }
}

void ImageResultsModel::clear() {
    // The rows must change only between the two reset calls, or the proxy would keep mapping rows
    // that are gone.
    beginResetModel();
    results_.clear();
    endResetModel();
}

void ImageResultsModel::add(ImageResult result) {
    // The row count before the append is the new row's index: with three results stored, the
    // fourth goes in at row 3. The insertion has to be announced before the vector grows.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    results_.push_back(std::move(result));
    endInsertRows();
}

ResultsPanel::ResultsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("results"));
    model_ = new ImageResultsModel(this);
    shown_ = new QSortFilterProxyModel(this);
    shown_->setSourceModel(model_);
    shown_->setSortRole(ImageResultsModel::kSortRole);
    shown_->setFilterRole(ImageResultsModel::kFailedRole);
    // One column is enough to test, as kFailedRole does not depend on the column.
    shown_->setFilterKeyColumn(ImageResultsModel::Name);
    // Affects only the text columns; the counts are still compared as numbers.
    shown_->setSortLocaleAware(true);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    auto* options = new QHBoxLayout;
    options->setContentsMargins(4, 4, 4, 0);
    chk_failures_only = new QCheckBox(QStringLiteral("失敗のみ"), this);
    chk_failures_only->setObjectName(QStringLiteral("chk_failures_only"));
    chk_failures_only->setToolTip(
        QStringLiteral("読み込めなかった画像と出力画像を保存できなかった画像だけを表示します"));
    options->addWidget(chk_failures_only);
    options->addStretch(1);
    rows->addLayout(options);

    results_table = new QTableView(this);
    results_table->setObjectName(QStringLiteral("results_table"));
    results_table->setModel(shown_);
    results_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_table->setSelectionMode(QAbstractItemView::SingleSelection);
    results_table->setAlternatingRowColors(true);
    results_table->setWordWrap(false);
    results_table->verticalHeader()->setVisible(false);
    // Rows as close as the log's lines allow, so that a long run shows many at once.
    results_table->verticalHeader()->setDefaultSectionSize(results_table->fontMetrics().lineSpacing() + 6);
    // As small as the log beside it may become: the window's least height stays the log's.
    results_table->setMinimumHeight(1);
    results_table->setToolTip(
        QStringLiteral("ダブルクリック（または Enter）で、その画像を解析時の設定でプレビューに表示します"));
    // The header has its sections only once the table has a model, so the widths are set after
    // setModel.
    QHeaderView* header = results_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The state takes whatever width the others leave: the name starts at 220 pixels and the four
    // counts at 56 each, 444 together.
    header->setSectionResizeMode(ImageResultsModel::State, QHeaderView::Stretch);
    header->resizeSection(ImageResultsModel::Name, 220);
    for (int column = ImageResultsModel::Gray; column <= ImageResultsModel::Total; ++column)
        header->resizeSection(column, 56);
    // The run's order until the user picks a column.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, so the indicator must
    // already be cleared by now.
    results_table->setSortingEnabled(true);
    rows->addWidget(results_table, 1);

    // Ticked, only rows whose failed role contains "1" pass; unticked, the filter is cleared and
    // lets every row through.
    connect(chk_failures_only, &QCheckBox::toggled, this,
            [this](bool only) { shown_->setFilterFixedString(only ? QStringLiteral("1") : QString()); });
    // Activated: double-clicked (or clicked, where the system opens items so), or Enter pressed.
    connect(results_table, &QTableView::activated, this, [this](const QModelIndex& index) {
        // The index belongs to the proxy: with only failures shown, row 0 of the view may be row 7
        // of the model.
        const QModelIndex source = shown_->mapToSource(index);
        if (source.isValid()) emit image_chosen(qtext(model_->at(source.row()).path));
    });
}

// Only the rows go; the failures-only filter and the chosen sort column are not touched here.
void ResultsPanel::clear() { model_->clear(); }

// While a column is sorted the new row goes to its sorted place, and a successful image stays
// hidden while only failures are shown.
void ResultsPanel::add(ImageResult result) { model_->add(std::move(result)); }

}  // namespace sc
