#pragma once
// The "結果" tab: one row per image of the last run, filled as its images are reported, with the
// counts or the reason of a failure, sortable by each column and narrowed to the failures on request.
// A double-clicked row (or Enter on it) asks for its image in the preview.

#include <QAbstractTableModel>
#include <QWidget>

#include <vector>

#include "app/image_results.h"

class QCheckBox;
class QSortFilterProxyModel;
class QTableView;

namespace sc {

class ImageResultsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Name, Gray, Red, Pink, Total, State, ColumnCount };
    // What a column is sorted by: numbers as numbers, an image without counts below every count.
    static constexpr int kSortRole = Qt::UserRole;
    // "1" for a failed image, "0" otherwise (the failures-only filter).
    static constexpr int kFailedRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void clear();
    void add(ImageResult result);
    const ImageResult& at(int row) const { return results_[static_cast<std::size_t>(row)]; }

private:
    std::vector<ImageResult> results_;
};

class ResultsPanel : public QWidget {
    Q_OBJECT

public:
    explicit ResultsPanel(QWidget* parent = nullptr);

    // The last run's results go; a new run starts.
    void clear();
    // The next image reported.
    void add(ImageResult result);

signals:
    // The image of a double-clicked row, or of the row Enter was pressed on, by the path the run took
    // it from.
    void image_chosen(const QString& path);

private:
    ImageResultsModel* model_ = nullptr;
    QSortFilterProxyModel* shown_ = nullptr;
    QCheckBox* chk_failures_only = nullptr;
    QTableView* results_table = nullptr;
};

}  // namespace sc
