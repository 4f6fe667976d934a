// The window's conveniences around a run: files and folders dropped on it, paths pasted in quotes,
// where the pickers start, the progress bar's text, a log that follows its end only while it is
// at the end, and the closing box's button that opens the output folder.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollBar>
#include <QUrl>

#include <gtest/gtest.h>

#include "run_fixture.h"
#include "support/param_names.h"

namespace sc::testing {
namespace {

// ---- drops ---------------------------------------------------------------------------------------

enum class DropOn { Window, OutputField, Log };

// Rows fill this by position, so a row must spell out as_text, in spite of its default, to reach
// taken and folder. When taken is false, folder is not read; when as_text is true, neither of the
// two is.
struct DropCase {
    std::string name;
    DropOn target;
    std::vector<std::string> urls;  // "{in}" is the input folder, "{image}" a picture in it
    bool as_text = false;           // the drop carries the URLs' text only, as from a text editor
    bool taken;
    bool folder;  // when taken: the folder field is filled, else the file field
};

class Drops : public RunTest, public ::testing::WithParamInterface<DropCase> {
protected:
    // The log's drop target is its viewport, because a scroll area's contents lie in that child
    // widget and drags over the text arrive there. The window is returned after the switch, so the
    // function has a return value on each path.
    QWidget* target_of(TargetColorSquareCounterGUI& w, DropOn on) const {
        switch (on) {
            case DropOn::OutputField: return find_widget<QLineEdit>(w, "ent_out_dir");
            case DropOn::Log: return find_widget<QPlainTextEdit>(w, "txt")->viewport();
            case DropOn::Window: break;
        }
        return &w;
    }

    QUrl url_of(std::string text) const {
        const std::string image = (input / "a.png").string();
        if (text == "{in}") return QUrl::fromLocalFile(q(input.string()));
        if (text == "{image}") return QUrl::fromLocalFile(q(image));
        return QUrl(q(text));
    }
};

// Sends the drag and the drop straight to the target widget, then compares all three fields and
// the log with what they held before. The same checks serve taken and refused drops; only the
// expected texts differ.
TEST_P(Drops, FillTheInputFieldsAsThePickersDo) {
    const DropCase& c = GetParam();
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    auto& w = open_window();
    // Each field starts with its own text, so that a field that was cleared can be told from one
    // that was left alone.
    find_widget<QLineEdit>(w, "ent_file")->setText("typed file");
    find_widget<QLineEdit>(w, "ent_dir")->setText("typed dir");
    find_widget<QLineEdit>(w, "ent_out_dir")->setText("typed out");
    find_widget<QPlainTextEdit>(w, "txt")->setPlainText("log");

    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& u : c.urls) urls << url_of(u);
    if (c.as_text) {
        QStringList texts;
        for (const QUrl& u : urls) texts << u.toString();
        mime.setText(texts.join(QLatin1Char('\n')));
    } else {
        mime.setUrls(urls);
        // A line edit accepts plain text by itself. With both formats present, the output field
        // would gain this text if the drop were handled as text and not as URLs.
        mime.setText(QStringLiteral("text the fields would take"));  // as file managers add
    }
    QWidget* target = target_of(w, c.target);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the event has been handled, so the accepted flag can be read at
    // once.
    QApplication::sendEvent(target, &enter);

    // Text rows end here, before a drop is sent: what matters is that the output field still
    // accepts text and the window does not.
    if (c.as_text) {
        // Text is the field's business, as before.
        EXPECT_EQ(enter.isAccepted(), c.target != DropOn::Window);
        EXPECT_EQ(find_widget<QLineEdit>(w, "ent_file")->text(), QStringLiteral("typed file"));
        return;
    }
    // An assertion that stops the test: with the wrong answer to the drag, the field checks below
    // would say nothing useful.
    ASSERT_EQ(enter.isAccepted(), c.taken);
    if (c.taken) {
        // Only an accepted drag ends in a drop.
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    // A taken drop fills one input field and empties the other; a refused one leaves both.
    // FileOnTheWindow expects the path of a.png and an empty folder field, FolderOnTheWindow an
    // empty file field and the input folder, NotLocal the two typed texts.
    const QString file = !c.taken ? QStringLiteral("typed file") : c.folder ? QString() : q((input / "a.png").string());
    const QString dir = !c.taken ? QStringLiteral("typed dir") : c.folder ? q(input.string()) : QString();
    EXPECT_EQ(find_widget<QLineEdit>(w, "ent_file")->text(), file);
    EXPECT_EQ(find_widget<QLineEdit>(w, "ent_dir")->text(), dir);
    // Holds even when the drop lands on the output field itself: a dropped path is an input
    // wherever it falls.
    EXPECT_EQ(find_widget<QLineEdit>(w, "ent_out_dir")->text(), QStringLiteral("typed out"));
    EXPECT_EQ(find_widget<QPlainTextEdit>(w, "txt")->toPlainText(), QStringLiteral("log"));
    // A refused drop is silent too, with no message box.
    EXPECT_TRUE(dialogs->calls.empty());
}

// The rows with several URLs show that the first one decides. In FirstNotLocal the image in second
// place is not used as a fallback, and the whole drop is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, Drops,
    ::testing::Values(
        DropCase{"FileOnTheWindow", DropOn::Window, {"{image}"}, false, true, false},
        DropCase{"FolderOnTheWindow", DropOn::Window, {"{in}"}, false, true, true},
        DropCase{"FileOnTheOutputField", DropOn::OutputField, {"{image}"}, false, true, false},
        DropCase{"FolderOnTheLog", DropOn::Log, {"{in}"}, false, true, true},
        DropCase{"SeveralTheFirstCounts", DropOn::Window, {"{in}", "{image}"}, false, true, true},
        DropCase{"SeveralFileFirst", DropOn::OutputField, {"{image}", "{in}"}, false, true, false},
        DropCase{"NotLocal", DropOn::Window, {"https://example.com/a.png"}, false, false, false},
        DropCase{"NotLocalOnAField", DropOn::OutputField, {"https://example.com/a.png"}, false, false, false},
        DropCase{"FirstNotLocal", DropOn::Window, {"https://example.com/a.png", "{image}"}, false, false, false},
        DropCase{"MissingFile", DropOn::Window, {"file:///nonexistent/a.png"}, false, false, false},
        DropCase{"TextOnTheWindow", DropOn::Window, {"{image}"}, true, false, false},
        DropCase{"TextOnAField", DropOn::OutputField, {"{image}"}, true, false, false}),
    NameField());

// ---- quoted paths and the pickers ------------------------------------------------------------------

QString quoted(const std::filesystem::path& path) { return QStringLiteral("\"%1\"").arg(q(path.string())); }

// Runs twice in one window, first from a quoted file and then from a quoted folder. The blank
// before the first quote checks that space around the pair is dropped as well.
TEST_F(RunTest, PathsPastedInQuotesAreTakenWithoutThem) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    auto& w = open_window();
    find_widget<QLineEdit>(w, "ent_file")->setText(QStringLiteral(" ") + quoted(input / "a.png"));
    find_widget<QLineEdit>(w, "ent_out_dir")->setText(quoted(output));
    click_run_and_wait(w);
    // The header names the output folder without quotes, and the single image gives a count of 1.
    EXPECT_EQ(lines_of(find_widget<QPlainTextEdit>(w, "txt")).mid(0, 3), header_lines(1, output));
    EXPECT_EQ(names_in(output), (std::vector<std::string>{"a_Output.png", "square_results.csv"}));
    // The output folder is saved as the run took it.
    EXPECT_EQ(load_settings(config_file, w.DEFAULTS)["output_dir"], output.string());

    // A quoted input folder too.
    find_widget<QLineEdit>(w, "ent_dir")->setText(quoted(input));
    // Emptied so that the folder is the one input given for the second run.
    find_widget<QLineEdit>(w, "ent_file")->clear();
    click_run_and_wait(w);
    // The recorded calls add up over both runs, one closing box each.
    EXPECT_EQ(dialogs->of_kind("information").size(), 2u);
}

// The text is built by a function because the input folder's path is known only once the fixture
// exists. The lambdas in the table capture nothing, which lets them convert to this plain pointer.
struct QuoteCase {
    std::string name;
    QString (*dir_text)(const std::filesystem::path& input);
};

class QuotedFolderRefused : public RunTest, public ::testing::WithParamInterface<QuoteCase> {};

// Clicks the button directly and does not wait, since a refused input must not start a run. The
// warning is the one that asks for an image file or an input folder.
TEST_P(QuotedFolderRefused, WhenTheQuotesAreNoPair) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    auto& w = window_for(input, output);
    // Replaces the valid folder that window_for was given, so the quotes are the one thing wrong
    // with the input.
    find_widget<QLineEdit>(w, "ent_dir")->setText(GetParam().dir_text(input));
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "warning");
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("対象の画像ファイルまたは入力フォルダを指定してください。"));
    // The refusal must come before the output folder is created.
    EXPECT_FALSE(std::filesystem::exists(output));
}

// TwoPairs wraps an already quoted path again, so taking off one pair would still leave quotes
// around it. EmptyQuotes is a proper pair with nothing inside, and counts as no folder given.
INSTANTIATE_TEST_SUITE_P(
    Table, QuotedFolderRefused,
    ::testing::Values(
        QuoteCase{"OnlyTheStart",
                  [](const std::filesystem::path& in) { return QStringLiteral("\"") + q(in.string()); }},
        QuoteCase{"OnlyTheEnd", [](const std::filesystem::path& in) { return q(in.string()) + QStringLiteral("\""); }},
        QuoteCase{"TwoPairs", [](const std::filesystem::path& in) { return QStringLiteral("\"%1\"").arg(quoted(in)); }},
        QuoteCase{"EmptyQuotes", [](const std::filesystem::path&) { return QStringLiteral("\"\""); }}),
    NameField());

struct StartCase {
    std::string name;
    int picker;                  // 0 file, 1 input folder, 2 output folder
    std::string file, dir, out;  // the fields; "{in}" is the input folder, "{image}" a picture in it
    std::string start;           // where the picker starts; "" the dialog's own choice
};

class PickerStart : public RunTest, public ::testing::WithParamInterface<StartCase> {
protected:
    // Replaces placeholders anywhere in the text, unlike url_of, so quotes, blanks and endings
    // around them survive: "{in}/new" becomes a path below the input folder. Empty text stays
    // empty.
    QString expand(const std::string& text) const {
        QString expanded = q(text);
        expanded.replace(QStringLiteral("{image}"), q((input / "a.png").string()));
        expanded.replace(QStringLiteral("{in}"), q(input.string()));
        return expanded;
    }
};

// Calls the picker's method directly and reads the start folder from the one recorded dialog call.
// The expected value goes through expand as well, so both sides name the same temporary folder.
TEST_P(PickerStart, IsTheFieldsFolder) {
    const StartCase& c = GetParam();
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    auto& w = open_window();
    find_widget<QLineEdit>(w, "ent_file")->setText(expand(c.file));
    find_widget<QLineEdit>(w, "ent_dir")->setText(expand(c.dir));
    find_widget<QLineEdit>(w, "ent_out_dir")->setText(expand(c.out));
    if (c.picker == 0) w.choose_file();
    if (c.picker == 1) w.choose_dir();
    if (c.picker == 2) w.choose_output_dir();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].start_folder, expand(c.start));
}

// FileFromNowhere shows that the output field does not help the file picker. A missing output
// folder starts in its parent, but "/nonexistent/x/y", whose parent is missing too, gives the
// empty start and not some folder further up.
INSTANTIATE_TEST_SUITE_P(Table, PickerStart,
                         ::testing::Values(StartCase{"FileFromTheFilesFolder", 0, "{image}", "", "", "{in}"},
                                           StartCase{"FileFromAQuotedFile", 0, "\"{image}\"", "", "", "{in}"},
                                           StartCase{"FileFromTheInputFolder", 0, "", " \"{in}\" ", "", "{in}"},
                                           StartCase{"FileFromNowhere", 0, "", "", "{in}", ""},
                                           StartCase{"FolderFromTheFolder", 1, "", "\"{in}\"", "", "{in}"},
                                           StartCase{"FolderFromTheFilesFolder", 1, "{image}", "", "", "{in}"},
                                           StartCase{"FolderFromAFolderNotThere", 1, "", "/nonexistent/x/y", "", ""},
                                           StartCase{"OutputFromTheOutput", 2, "", "", "\"{in}\"", "{in}"},
                                           StartCase{"OutputNotYetThereStartsInItsParent", 2, "", "", "{in}/new",
                                                     "{in}"}),
                         NameField());

// ---- the progress bar and the log ---------------------------------------------------------------

TEST_F(RunTest, TheProgressBarShowsImagesDoneOfAll) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    // Placed in a subfolder, so the total of 3 also shows that images below the input folder are
    // counted.
    write_picture(input / "sub" / "b.png", {{2, 2, 6, kRed}});
    write_picture(input / "c.png", {{2, 2, 6, kPink}});
    auto& w = window_for(input, output);
    EXPECT_FALSE(find_widget<QProgressBar>(w, "pbar")->isTextVisible());  // no run yet: nothing to count
    click_run_and_wait(w);
    EXPECT_TRUE(find_widget<QProgressBar>(w, "pbar")->isTextVisible());
    EXPECT_EQ(find_widget<QProgressBar>(w, "pbar")->text(), QStringLiteral("3 / 3"));
    // Only the value changes; the maximum stays at 3 from the run, so the text must be worked out
    // from both.
    find_widget<QProgressBar>(w, "pbar")->setValue(1);  // as a report during a run sets it
    EXPECT_EQ(find_widget<QProgressBar>(w, "pbar")->text(), QStringLiteral("1 / 3"));
}

TEST_F(WindowTest, TheLogFollowsNewLinesOnlyWhileAtItsEnd) {
    auto& w = open_window();
    for (int i = 0; i < 100; ++i) w.log("line " + std::to_string(i));
    QScrollBar* bar = find_widget<QPlainTextEdit>(w, "txt")->verticalScrollBar();
    // Makes sure the log overflows its view by enough that position 10, used below, is truly away
    // from the end.
    ASSERT_GT(bar->maximum(), 20);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(10);  // the user scrolls up to read
    // Kept to show that the 20 lines did lengthen the log. Without that, an unmoved bar would
    // prove nothing.
    const int end_before = bar->maximum();
    for (int i = 0; i < 20; ++i) w.log("more " + std::to_string(i));
    EXPECT_EQ(bar->value(), 10);
    EXPECT_GT(bar->maximum(), end_before);

    bar->setValue(bar->maximum());  // back at the end: followed again
    w.log("last");
    EXPECT_EQ(bar->value(), bar->maximum());
    // Lines logged while the user was reading further up were still appended in order, ahead of
    // the last one.
    EXPECT_TRUE(find_widget<QPlainTextEdit>(w, "txt")->toPlainText().endsWith(QStringLiteral("more 19\nlast\n")));
}

// ---- opening the output folder -----------------------------------------------------------------

struct OpenCase {
    // chosen is the answer given to the closing box's button, opens whether the system manages to
    // open the folder. opens has no effect unless chosen is true.
    std::string name;
    bool chosen;
    bool opens;
};

class OpenFolder : public RunTest, public ::testing::WithParamInterface<OpenCase> {};

// The calls are checked in order: the closing box, then the opening of the folder, then a warning
// if that failed. Each case returns where its sequence should end, after checking that nothing
// more was recorded.
TEST_P(OpenFolder, FromTheClosingBox) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    // Both answers must be set before the run, because the closing box appears within
    // click_run_and_wait.
    dialogs->choose_open_folder = GetParam().chosen;
    dialogs->folder_opens = GetParam().opens;
    auto& w = window_for(input, output);
    // Blank and quotes must be gone by the time the folder is opened; the URL below is compared
    // with the bare path.
    find_widget<QLineEdit>(w, "ent_out_dir")->setText(QStringLiteral(" ") + quoted(output));
    click_run_and_wait(w);

    ASSERT_GE(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "information");
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("完了"));
    EXPECT_TRUE(dialogs->calls[0].offers_folder);
    if (!GetParam().chosen) {
        EXPECT_EQ(dialogs->calls.size(), 1u);
        return;
    }
    ASSERT_GE(dialogs->calls.size(), 2u);
    EXPECT_EQ(dialogs->calls[1].kind, "open_folder");
    EXPECT_EQ(dialogs->calls[1].folder, QUrl::fromLocalFile(q(output.string())));
    // Turning the URL back into a path shows that nothing in the folder's name was lost on the
    // way.
    EXPECT_EQ(dialogs->calls[1].folder.toLocalFile(), q(output.string()));
    if (GetParam().opens) {
        EXPECT_EQ(dialogs->calls.size(), 2u);
        return;
    }
    ASSERT_EQ(dialogs->calls.size(), 3u);
    EXPECT_EQ(dialogs->calls[2].kind, "warning");
    EXPECT_EQ(dialogs->calls[2].title, QStringLiteral("フォルダーを開く"));
    EXPECT_EQ(dialogs->calls[2].text, QStringLiteral("出力フォルダーを開けませんでした:\n") + q(output.string()));
}

// The rows expect one, two and three recorded calls in turn.
INSTANTIATE_TEST_SUITE_P(Table, OpenFolder,
                         ::testing::Values(OpenCase{"NotChosen", false, true}, OpenCase{"Chosen", true, true},
                                           OpenCase{"ChosenButNothingOpens", true, false}),
                         NameField());

}  // namespace
}  // namespace sc::testing
