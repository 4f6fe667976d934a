// The run button from end to end in the offscreen window: the checks and their order, the
// output folder, the run on its worker thread, the log panel, the files, the closing message box.

#include <QProgressBar>

#include <gtest/gtest.h>

#include "run_fixture.h"
#include "support/param_names.h"
#include "ui/verbatim_spin_box.h"

namespace sc::testing {
namespace {

// Clicks the run button in an offscreen window and checks everything a user could then see: log
// panel, files, saved settings and message box. Together the tests fix the order of a start:
// output folder given, targets found, numbers, colours, settings saved, output folder created,
// then the run. A refusal at one of the first four steps changes nothing, while a failure to
// create the folder comes after the save. Accepted starts are followed by processing events until
// btn_run is enabled again, because the run's results reach the window through the event loop.
TEST_F(RunTest, FolderRunWritesImagesAndTableAndReportsEveryImage) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}, {20, 10, 5, kRed}, {34, 20, 8, kGray}});
    write_picture(input / "b.PNG", {{10, 10, 4, kPink}});
    // Has a picture's extension but no picture in it, so it is taken as a target and fails on
    // reading; notes.txt is not taken at all.
    write_bytes(input / "c_broken.png", "no picture here");
    write_bytes(input / "notes.txt", "not taken");
    // Lies in a subfolder and holds no squares: it must be found, logged by its bare file name,
    // written straight into the output folder and given a row of zeros.
    write_picture(input / "sub" / "d.png", {});
    auto& w = window_for(input, output);
    // Missing from the expected lines below, since an accepted start clears the panel.
    w.log("an old line");

    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    EXPECT_FALSE(find_widget<QPushButton>(w, "btn_run")->isEnabled());
    // The click has already counted the targets: a.png, b.PNG, c_broken.png and d.png make 4.
    EXPECT_EQ(find_widget<QProgressBar>(w, "pbar")->maximum(), 4);
    ASSERT_TRUE(process_events_until([&] { return find_widget<QPushButton>(w, "btn_run")->isEnabled(); }));

    const QString csv_path = q((output / "square_results.csv").string());
    QStringList expected = header_lines(4, output);
    expected << QStringLiteral("[1/4] a.png: 灰=2, 赤=1, 桃=0 (合計=3) -> a_Output.png 保存")
             << QStringLiteral("[2/4] b.PNG: 灰=0, 赤=0, 桃=1 (合計=1) -> b_Output.PNG 保存")
             << QStringLiteral("[3/4] c_broken.png: 読み込み失敗") << kNotAPicture
             << QStringLiteral("[4/4] d.png: 灰=0, 赤=0, 桃=0 (合計=0) -> d_Output.png 保存") << QString()
             << QStringLiteral("[完了] 解析結果CSVを保存しました: ") + csv_path;
    EXPECT_EQ(lines_of(find_widget<QPlainTextEdit>(w, "txt")), expected);

    // Compared byte by byte, so the byte order mark, the bare line feeds and the row order are all
    // fixed. c_broken.png gets no row, and the last column is the sum of the three before it, as
    // in 2 + 1 + 0 = 3 for a.png.
    EXPECT_EQ(read_bytes(output / "square_results.csv"),
              "\xEF\xBB\xBF"
              "画像ファイル名,灰色四角数,赤色四角数,ピンク四角数,合計四角数\n"
              "a.png,2,1,0,3\n"
              "b.PNG,0,0,1,1\n"
              "d.png,0,0,0,0\n");
    for (const char* name : {"a_Output.png", "b_Output.PNG", "d_Output.png"}) {
        RgbImage decoded;
        EXPECT_TRUE(decode_image_file((output / name).string(), decoded).ok()) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(output / "c_broken_Output.png"));

    // One unreadable image turns the closing box into a warning, though the table and the other
    // pictures were written.
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "warning");
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("完了（一部エラー）"));
    EXPECT_EQ(dialogs->calls[0].text,
              QStringLiteral("解析は完了しましたが、処理できなかった画像があります。\n\n読み込み失敗: 1 件\n\n"
                             "出力先フォルダー:\n") +
                  q(output.string()) +
                  failed_images_text(QStringLiteral("失敗した画像:"), {"c_broken.png — " + kNotAPictureState}));
    // Failed images move the bar too, so it ends full at 4.
    EXPECT_EQ(find_widget<QProgressBar>(w, "pbar")->value(), 4);
    EXPECT_FALSE(w.is_processing());
    EXPECT_TRUE(std::filesystem::exists(config_file));  // saved at the start
}

TEST_F(RunTest, TheFileFieldWinsOverTheFolderField) {
    write_picture(input / "a.png", {{2, 2, 6, kRed}});
    write_picture(input / "b.png", {});
    // Kept outside the input folder, which holds two pictures of its own: a header count of 1 and
    // the name single.bmp can only come from the file field.
    const std::filesystem::path single = folder / "single.bmp";
    write_picture(single, {{2, 2, 6, kPink}});
    auto& w = window_for(input, output);
    find_widget<QLineEdit>(w, "ent_file")
        ->setText(q(single.string()) + QStringLiteral("  "));  // blanks around are removed
    click_run_and_wait(w);
    QStringList expected = header_lines(1, output);
    expected << QStringLiteral("[1/1] single.bmp: 灰=0, 赤=0, 桃=1 (合計=1) -> single_Output.bmp 保存") << QString()
             << QStringLiteral("[完了] 解析結果CSVを保存しました: ") + q((output / "square_results.csv").string());
    EXPECT_EQ(lines_of(find_widget<QPlainTextEdit>(w, "txt")), expected);
}

// The defaults from min_area on are values the window accepts. A case lists its members in the
// order declared here and stops where the defaults will do: {"", "IN", "OUT", "15.0"} changes only
// min_area. Reordering the members would silently change the table's cases.
struct Fields {
    QString file, dir, out, min_area = "15", color_tol = "38.0", min_extent = "0.45";
    QString gray = "#d0d7db", red = "#c83838", pink = "#f2cbd1";
};

struct RefusedCase {
    std::string name;
    Fields fields;  // "IN" in dir or file stands for a folder with one picture, "EMPTY" for one without
    QString title;
    QString text;
};

class RefusedStart : public RunTest, public ::testing::WithParamInterface<RefusedCase> {};

// Each case fills in the whole form, clicks run and expects one warning with the exact title and
// text. The log, the settings file and the output folder must stay as they were.
TEST_P(RefusedStart, WarnsAndChangesNothing) {
    write_picture(input / "a.png", {});
    const std::filesystem::path empty = folder / "empty";
    std::filesystem::create_directories(empty);
    // Makes the folder non-empty, so the refusal rests on there being no picture and not on there
    // being no file.
    write_bytes(empty / "readme.txt", "");
    // The temporary folders exist only once a test is running, so the table uses placeholder words
    // that are replaced here; other text goes into the field unchanged.
    const auto resolve = [&](const QString& text) {
        if (text == "IN") return q(input.string());
        if (text == "EMPTY") return q(empty.string());
        return text;
    };
    const Fields& f = GetParam().fields;
    auto& w = open_window();
    find_widget<QLineEdit>(w, "ent_file")->setText(resolve(f.file));
    find_widget<QLineEdit>(w, "ent_dir")->setText(resolve(f.dir));
    find_widget<QLineEdit>(w, "ent_out_dir")
        ->setText(f.out.isEmpty() ? QString() : (f.out == "OUT" ? q(output.string()) : f.out));
    // The text is put in as typed, so that entries such as "abc" or "15.0" reach the check made at
    // the start.
    find_widget<VerbatimSpinBox>(w, "spin_min")->setText(f.min_area);
    find_widget<VerbatimSpinBox>(w, "spin_tol")->setText(f.color_tol);
    find_widget<VerbatimSpinBox>(w, "spin_extent")->setText(f.min_extent);
    find_widget<QLineEdit>(w, "ent_hex_gray")->setText(f.gray);
    find_widget<QLineEdit>(w, "ent_hex_red")->setText(f.red);
    find_widget<QLineEdit>(w, "ent_hex_pink")->setText(f.pink);
    w.log("an old line");

    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "warning");
    EXPECT_EQ(dialogs->calls[0].title, GetParam().title);
    EXPECT_EQ(dialogs->calls[0].text, GetParam().text);
    EXPECT_TRUE(find_widget<QPushButton>(w, "btn_run")->isEnabled());
    EXPECT_FALSE(w.is_processing());
    // The panel is cleared only for a start that is accepted, so the old line is still there.
    EXPECT_EQ(find_widget<QPlainTextEdit>(w, "txt")->toPlainText(), QStringLiteral("an old line\n"));
    EXPECT_FALSE(std::filesystem::exists(config_file));  // not saved
    EXPECT_FALSE(std::filesystem::exists(output));
}

const QString kNoOutput = QStringLiteral("出力フォルダーを指定してください。");
const QString kNoTargets = QStringLiteral("対象の画像ファイルまたは入力フォルダを指定してください。");
const QString kBadNumber = QStringLiteral("設定項目には有効な数値を入力してください。");
// Ends in a line break, after which the cases add the reason.
const QString kBadHex = QStringLiteral("カラーコードの形式が不正です（例: #d1d8dc）:\n");

// Several cases are wrong in more than one field, and the expected text shows which check comes
// first. BlankOutputFolder also lacks an input and has a bad number, yet only the output folder is
// named. NumbersBeforeColours has a bad gray as well, but "1e3" is refused first, as it is no
// whole number in plain digits. In GrayFailureOnly all three colours are bad and one message
// appears, for the five digits of gray.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedStart,
    ::testing::Values(
        RefusedCase{"BlankOutputFolder", {"", "", " \t\u3000 ", "abc"}, "入力エラー", kNoOutput},
        RefusedCase{"NoInputAtAll", {"", "", "OUT", "abc"}, "入力エラー", kNoTargets},
        RefusedCase{"MissingFileAndFolder", {"/no/such.png", "/no/such", "OUT"}, "入力エラー", kNoTargets},
        RefusedCase{"FolderWithoutPictures", {"", "EMPTY", "OUT"}, "入力エラー", kNoTargets},
        RefusedCase{"TargetsBeforeNumbers",
                    {"", "EMPTY", "OUT", "abc", "x", "y", "bad", "bad", "bad"},
                    "入力エラー",
                    kNoTargets},
        RefusedCase{"MinAreaWithAPoint", {"", "IN", "OUT", "15.0"}, "設定エラー", kBadNumber},
        RefusedCase{"ToleranceNoNumber", {"", "IN", "OUT", "15", "abc"}, "設定エラー", kBadNumber},
        RefusedCase{"ExtentEmpty", {"", "IN", "OUT", "15", "38", ""}, "設定エラー", kBadNumber},
        RefusedCase{"NumbersBeforeColours", {"", "IN", "OUT", "1e3", "38", "0.45", "bad"}, "設定エラー", kBadNumber},
        RefusedCase{"GrayFailureOnly",
                    {"", "IN", "OUT", "15", "38.0", "0.45", "#d0d7d", "#zzzzzz", "#12"},
                    "HEX指定エラー",
                    kBadHex + QStringLiteral("6桁のカラーコードを指定してください。")},
        RefusedCase{"RedAfterGoodGray",
                    {"", "IN", "OUT", "15", "38.0", "0.45", "#d0d7db", "#c8383", "#f2cbd1"},
                    "HEX指定エラー",
                    kBadHex + QStringLiteral("6桁のカラーコードを指定してください。")}),
    NameField());

// Kept as text because the spelling is what is tested, not just the value.
struct AcceptedCase {
    std::string name;
    QString min_area, color_tol, min_extent;
};

class AcceptedNumbers : public RunTest, public ::testing::WithParamInterface<AcceptedCase> {};

// Values outside any sensible range must still start a run. The picture is plain white and
// readable, so no warning can come from the image itself, and the table shows that the run got to
// its end.
TEST_P(AcceptedNumbers, StartARunWithoutRangeChecks) {
    write_picture(input / "a.png", {});
    auto& w = window_for(input, output);
    find_widget<VerbatimSpinBox>(w, "spin_min")->setText(GetParam().min_area);
    find_widget<VerbatimSpinBox>(w, "spin_tol")->setText(GetParam().color_tol);
    find_widget<VerbatimSpinBox>(w, "spin_extent")->setText(GetParam().min_extent);
    click_run_and_wait(w);
    EXPECT_TRUE(std::filesystem::exists(output / "square_results.csv"));
    EXPECT_EQ(dialogs->of_kind("warning").size(), 0u);
}

// The last case covers spelling: full-width digits, blanks around a number and an exponent are
// accepted. The exponent is allowed for the extent, whereas the minimum area refuses "1e3" in the
// table above.
INSTANTIATE_TEST_SUITE_P(Table, AcceptedNumbers,
                         ::testing::Values(AcceptedCase{"ZeroAndOutOfRange", "0", "500", "2"},
                                           AcceptedCase{"NegativeAndSmall", "-5", "5", "-0.5"},
                                           AcceptedCase{"ToleranceWithoutPoint", "15", "38", "0.45"},
                                           AcceptedCase{"FullWidthAndBlanks", " １５ ", "３８.０", "4.5e-1"}),
                         NameField());

TEST_F(RunTest, OutputFolderThatIsAFileIsReportedInABoxAndOnStandardErrorAndNoRunStarts) {
    write_picture(input / "a.png", {});
    const std::filesystem::path occupied = folder / "occupied";
    // A plain file where the folder should go makes creating the folder fail.
    write_bytes(occupied, "a file");
    auto& w = window_for(input, occupied);
    w.log("an old line");
    StreamCapture err(std::cerr);
    QTest::mouseClick(find_widget<QPushButton>(w, "btn_run"), Qt::LeftButton);
    // Gives a run started by mistake the chance to show itself in the checks below.
    drain_events();
    const std::string reported = err.text();
    const std::string start = "出力フォルダーを作成できません: " + occupied.string() + ": ";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It must hold before the reason is cut out by length below.
    ASSERT_EQ(reported.rfind(start, 0), 0u) << reported;
    EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1);
    // The part after the prefix, less 1 for the line break that ends the message.
    const std::string reason = reported.substr(start.size(), reported.size() - start.size() - 1);
    EXPECT_EQ(reason, failure_text(FailureCause::NotAFolder));
    EXPECT_FALSE(w.is_processing());
    EXPECT_TRUE(find_widget<QPushButton>(w, "btn_run")->isEnabled());
    // The panel is not cleared, so the folder is created before the log is reset for a run.
    EXPECT_EQ(find_widget<QPlainTextEdit>(w, "txt")->toPlainText(), QStringLiteral("an old line\n"));
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "error");
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("出力フォルダーエラー"));
    // The box carries the same reason as standard error, but spread over three lines.
    EXPECT_EQ(dialogs->calls[0].text,
              QStringLiteral("出力フォルダーを作成できません:\n") + q(occupied.string()) + "\n" + q(reason));
    EXPECT_TRUE(std::filesystem::exists(config_file));  // the save comes before the folder
}

TEST_F(RunTest, AFailedSaveIsTheFourthLogLineAndTheRunStillRuns) {
    write_picture(input / "a.png", {{2, 2, 6, kGray}});
    // Known content, compared again at the end to show that the failed save left the file
    // untouched.
    write_bytes(config_file, R"({"min_area": 3})");
    // Read-only for its owner, which is what makes the save fail.
    std::filesystem::permissions(config_file, std::filesystem::perms::owner_read);
    auto& w = window_for(input, output);
    StreamCapture out(std::cout);
    click_run_and_wait(w);
    const std::string reason = config_file.string() + ": 読み取り専用のファイルです";
    EXPECT_EQ(out.text(), "設定保存失敗: " + reason + "\n");
    QStringList expected = header_lines(1, output);
    // Comes right after the three header lines and before the first image.
    expected << QStringLiteral("[設定保存失敗] ") + q(reason)
             << QStringLiteral("[1/1] a.png: 灰=1, 赤=0, 桃=0 (合計=1) -> a_Output.png 保存") << QString()
             << QStringLiteral("[完了] 解析結果CSVを保存しました: ") + q((output / "square_results.csv").string());
    EXPECT_EQ(lines_of(find_widget<QPlainTextEdit>(w, "txt")), expected);
    // A failed save does not count as a failed image: the closing box stays an information box.
    EXPECT_EQ(dialogs->of_kind("information").size(), 1u);
    EXPECT_EQ(read_bytes(config_file), R"({"min_area": 3})");
}

TEST_F(RunTest, TableWriteFailureShowsTheErrorBox) {
    write_picture(input / "a.png", {});
    // A folder of that name cannot be opened for writing as a file, so the images go through and
    // only the table fails.
    std::filesystem::create_directories(output / "square_results.csv");  // a folder in the table's place
    auto& w = window_for(input, output);
    click_run_and_wait(w);
    const QStringList lines = lines_of(find_widget<QPlainTextEdit>(w, "txt"));
    // Guards the two lookups from the end of the list that follow.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QString());
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("[CSV保存エラー] "))) << lines.last().toStdString();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "error");
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("保存エラー"));
    // Cutting the prefix off the log line leaves the reason, so the box is checked against the log
    // and the test need not know the wording.
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("CSVファイルの書き出しに失敗しました:\n") +
                                          lines.last().mid(QStringLiteral("[CSV保存エラー] ").size()));
}

}  // namespace
}  // namespace sc::testing
