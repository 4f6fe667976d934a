// The "結果" tab: the run's images listed as they are reported, the failures-only filter, sorting by
// a column, a row opened in the preview with the run's settings, and the closing box naming the
// first failed images.

#include <QCheckBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include "app/results_panel.h"
#include "preview/preview_view.h"
#include "preview/preview_window.h"
#include "run_fixture.h"
#include "ui/verbatim_spin_box.h"

namespace sc::testing {
namespace {

class ResultsTest : public RunTest {
protected:
    // Four images in the run's order: counted; counted but its copy's place is taken by a folder;
    // no picture; counted, in a subfolder.
    void write_images() {
        write_picture(input / "a.png", {{2, 2, 6, kGray}, {20, 10, 5, kRed}, {34, 20, 8, kGray}});
        write_picture(input / "b.PNG", {{10, 10, 4, kPink}});
        write_bytes(input / "c_broken.png", "no picture here");
        write_picture(input / "sub" / "d.png", {});
        std::filesystem::create_directories(output / "b_Output.PNG");
    }

    // The results tab made current as a user does, by its tab.
    QTableView* show_results(TargetColorSquareCounterGUI& w) {
        auto* tabs = find_widget<QTabWidget>(w, "log_tabs");
        QTabBar* bar = tabs->tabBar();
        EXPECT_EQ(bar->tabText(1), QStringLiteral("結果"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        EXPECT_EQ(tabs->currentIndex(), 1);
        return find_widget<QTableView>(w, "results_table");
    }

    // The list as shown, row by row, each row's cells joined by "|".
    static QStringList rows_of(const QTableView* table) {
        const QAbstractItemModel* model = table->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c) cells << model->index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // The first column of each row shown.
    static QStringList names_of(const QTableView* table) {
        QStringList names;
        for (const QString& row : rows_of(table)) names << row.section(QLatin1Char('|'), 0, 0);
        return names;
    }

    // What the system sends for a double click: a click, then the double click and its release.
    static void double_click(QTableView* table, const QModelIndex& index) {
        const QPoint at = table->visualRect(index).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
    }

    static void click_header(QTableView* table, int column) {
        QHeaderView* header = table->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(ResultsTest, ListsEachImageAsItIsReportedAndStartsAfreshWithTheNextRun) {
    write_images();
    StopGate gate;
    auto& w = window_for(input, output, gate.runner(2));
    QTableView* table = show_results(w);
    const QAbstractItemModel* model = table->model();
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c) headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"画像", "灰", "赤", "桃", "合計", "状態"}));

    // Held after its second image: the two reported so far are listed, the others not yet.
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return gate.holding() && model->rowCount() == 2; }));
    const QString a_row = QStringLiteral("a.png|2|1|0|3|正常");
    QStringList during = rows_of(table);
    ASSERT_EQ(during.size(), 2);
    EXPECT_EQ(during[0], a_row);
    EXPECT_TRUE(during[1].startsWith(QStringLiteral("b.PNG|0|0|1|1|画像保存失敗: ")) &&
                during[1].size() > QStringLiteral("b.PNG|0|0|1|1|画像保存失敗: ").size())
        << during[1].toStdString();
    const auto stop_and_wait = [&] {
        QTest::mouseClick(find_widget<QPushButton>(w, "btn_stop"), Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return find_widget<QPushButton>(w, "btn_run")->isEnabled(); }));
    };
    stop_and_wait();
    EXPECT_EQ(rows_of(table), during);

    // The next run starts with an empty list: held after its second image again, it lists two.
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_TRUE(
        process_events_until([&] { return gate.holding() && find_widget<QProgressBar>(w, "pbar")->value() == 2; }));
    EXPECT_EQ(rows_of(table), during);
    stop_and_wait();

    // The whole run, in the run's order, each image by its path below the input folder.
    window.reset();
    auto& whole = window_for(input, output);
    table = show_results(whole);
    click_run_and_wait(whole);
    const QString sub_d = q((std::filesystem::path("sub") / "d.png").string());
    const QStringList rows = rows_of(table);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], a_row);
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("b.PNG|0|0|1|1|画像保存失敗: ")));
    EXPECT_EQ(rows[2], QStringLiteral("c_broken.png|||||") + kNotAPictureState);
    EXPECT_EQ(rows[3], sub_d + QStringLiteral("|0|0|0|0|正常"));
}

TEST_F(ResultsTest, ShowsOnlyTheFailuresOnRequestAndSortsByTheClickedColumn) {
    write_images();
    auto& w = window_for(input, output);
    QTableView* table = show_results(w);
    click_run_and_wait(w);
    const QString sub_d = q((std::filesystem::path("sub") / "d.png").string());
    EXPECT_EQ(names_of(table), (QStringList{"a.png", "b.PNG", "c_broken.png", sub_d}));

    auto* failures_only = find_widget<QCheckBox>(w, "chk_failures_only");
    EXPECT_EQ(failures_only->text(), QStringLiteral("失敗のみ"));
    QTest::mouseClick(failures_only, Qt::LeftButton);
    EXPECT_EQ(names_of(table), (QStringList{"b.PNG", "c_broken.png"}));
    QTest::mouseClick(failures_only, Qt::LeftButton);
    EXPECT_EQ(names_of(table), (QStringList{"a.png", "b.PNG", "c_broken.png", sub_d}));

    // One click sorts up, the next one down; numbers as numbers, an image without counts lowest.
    const struct {
        int column;
        QStringList up;
    } sorts[] = {
        {ImageResultsModel::Total, {"c_broken.png", sub_d, "b.PNG", "a.png"}},
        {ImageResultsModel::Gray, {"c_broken.png", "b.PNG", sub_d, "a.png"}},
        {ImageResultsModel::Pink, {"c_broken.png", "a.png", sub_d, "b.PNG"}},
        {ImageResultsModel::Name, {"a.png", "b.PNG", "c_broken.png", sub_d}},
    };
    for (const auto& sort : sorts) {
        click_header(table, sort.column);
        if (table->horizontalHeader()->sortIndicatorOrder() != Qt::AscendingOrder) click_header(table, sort.column);
        const QStringList up = names_of(table);
        // Ties (gray 0 of b and d, pink 0 of a and d) keep no promised order.
        if (sort.column == ImageResultsModel::Gray || sort.column == ImageResultsModel::Pink) {
            EXPECT_EQ(up.first(), sort.up.first()) << sort.column;
            EXPECT_EQ(up.last(), sort.up.last()) << sort.column;
        } else {
            EXPECT_EQ(up, sort.up) << sort.column;
        }
        click_header(table, sort.column);
        QStringList down = names_of(table);
        std::reverse(down.begin(), down.end());
        EXPECT_EQ(down.first(), up.first()) << sort.column;
        EXPECT_EQ(down.last(), up.last()) << sort.column;
    }
    // Sorted and filtered at once.
    click_header(table, ImageResultsModel::State);
    QTest::mouseClick(failures_only, Qt::LeftButton);
    EXPECT_EQ(names_of(table).size(), 2);
    EXPECT_TRUE(names_of(table).contains(QStringLiteral("b.PNG")) &&
                names_of(table).contains(QStringLiteral("c_broken.png")));
}

TEST_F(ResultsTest, ADoubleClickedRowOpensItsImageWithTheSettingsOfTheRun) {
    write_images();
    auto& w = window_for(input, output);
    QTableView* table = show_results(w);
    click_run_and_wait(w);
    // Changed after the run: no square of a.png is this large.
    find_widget<VerbatimSpinBox>(w, "spin_min")->setText(QStringLiteral("500"));
    click_header(table, ImageResultsModel::Total);
    if (table->horizontalHeader()->sortIndicatorOrder() != Qt::DescendingOrder)
        click_header(table, ImageResultsModel::Total);
    const QModelIndex a_row = table->model()->index(0, ImageResultsModel::Gray);
    ASSERT_EQ(a_row.siblingAtColumn(0).data().toString(), QStringLiteral("a.png"));

    double_click(table, a_row);
    auto* preview = w.findChild<PreviewWindow*>(QStringLiteral("run_preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    const std::string a_path = (input / "a.png").string();
    ASSERT_TRUE(process_events_until([&] {
        const PreviewResult* shown = preview->view->result();
        return shown != nullptr && shown->path == a_path && shown->image != nullptr;
    }));
    const PreviewResult* shown = preview->view->result();
    EXPECT_EQ(shown->params.min_area, 15);
    EXPECT_EQ(shown->counts, (SquareCounts{2, 1, 0, 3}));
    EXPECT_EQ(find_widget<VerbatimSpinBox>(w, "spin_min")->text(), QStringLiteral("500"));

    // Another row, chosen with the keyboard: the same preview shows that image.
    const QModelIndex b_row = table->model()->index(1, ImageResultsModel::Name);
    ASSERT_EQ(b_row.data().toString(), QStringLiteral("b.PNG"));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(table->currentIndex().row(), 1);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(w.findChildren<PreviewWindow*>().size(), 1);
    const std::string b_path = (input / "b.PNG").string();
    ASSERT_TRUE(process_events_until([&] {
        const PreviewResult* now = preview->view->result();
        return now != nullptr && now->path == b_path && now->image != nullptr;
    }));
    EXPECT_EQ(preview->view->result()->counts, (SquareCounts{0, 0, 1, 1}));
}

TEST_F(ResultsTest, TheClosingBoxNamesTheFirstFiveFailedImages) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    for (const char* name : {"b1.png", "b2.png", "b3.png", "b4.png", "b5.png", "b6.png", "b7.png"})
        write_bytes(input / name, "garbage");
    auto& w = window_for(input, output);
    click_run_and_wait(w);

    ASSERT_EQ(dialogs->calls.size(), 1u);
    QStringList named;
    for (const char* name : {"b1.png", "b2.png", "b3.png", "b4.png", "b5.png"})
        named << QString::fromLatin1(name) + QStringLiteral(" — ") + kNotAPictureState;
    EXPECT_EQ(dialogs->calls[0].text,
              QStringLiteral("解析は完了しましたが、処理できなかった画像があります。\n\n読み込み失敗: 7 件\n\n"
                             "出力先フォルダー:\n") +
                  q(output.string()) + failed_images_text(QStringLiteral("失敗した画像（最初の 5 件）:"), named));
    // All seven are in the list.
    QTableView* table = show_results(w);
    QTest::mouseClick(find_widget<QCheckBox>(w, "chk_failures_only"), Qt::LeftButton);
    EXPECT_EQ(table->model()->rowCount(), 7);
}

}  // namespace
}  // namespace sc::testing
