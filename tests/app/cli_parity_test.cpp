// The command-line program and the window, given the same folder and settings, print the same
// lines and write the same files, byte for byte.

#include <QCheckBox>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "platform/conventions.h"
#include "platform/path_text.h"
#include "run_fixture.h"
#include "support/system.h"
#include "ui/verbatim_spin_box.h"

namespace sc::testing {
namespace {

TEST_F(RunTest, CommandLineProgramWritesWhatTheWindowWrites) {
    // The last square lies 32 from gray: counted at the default tolerance, not at 30.
    write_picture(input / "a.png",
                  {{2, 2, 6, kGray}, {20, 10, 5, kRed}, {34, 20, 8, kGray}, {40, 2, 6, {233, 235, 219}}});
    write_picture(input / "b.jpg", {{10, 10, 9, kPink}, {30, 4, 7, kRed}});
    write_picture(input / "c, d.tif", {{1, 1, 5, kPink}});
    write_bytes(input / "broken.bmp", "BM not really");
    write_picture(input / "sub" / "e.bmp", {{5, 5, 10, kGray}});

    // A folder in the place of one copy in both output folders: its failure lines must match too.
    const std::filesystem::path window_out = folder / "window_out";
    const std::filesystem::path cli_out = folder / "cli_out";
    std::filesystem::create_directories(window_out / "b_Output.jpg");
    std::filesystem::create_directories(cli_out / "b_Output.jpg");
    auto& w = window_for(input, window_out);
    find_widget<VerbatimSpinBox>(w, "spin_tol")->setText(QStringLiteral("30"));
    find_widget<QCheckBox>(w, "chk_hollow")->setChecked(false);
    click_run_and_wait(w);
    const QStringList window_lines = lines_of(find_widget<QPlainTextEdit>(w, "txt"));

    // Run as a program is run on its platform (no shell: a shell's quoting is not Windows').
    const std::filesystem::path scratch = folder / "cli_scratch";
    std::filesystem::create_directories(scratch);
    const ProgramRun cli = run_program(
        SC_CLI_PATH, {"--tolerance", "30", "--no-hollow", "-o", path_to_utf8(cli_out), path_to_utf8(input)}, scratch);
    EXPECT_EQ(cli.status, 3);  // one image unreadable, one copy not written

    // The lines differ only where they name the output folder.
    QString cli_text = QString::fromStdString(cli.out);
    cli_text.replace(q(std::string(kLineEnd)), QStringLiteral("\n"));
    cli_text.replace(q(path_to_utf8(cli_out)), q(path_to_utf8(window_out)));
    QStringList cli_lines = cli_text.split(QLatin1Char('\n'));
    ASSERT_EQ(cli_lines.last(), QString());
    cli_lines.removeLast();
    EXPECT_EQ(cli_lines, window_lines);
    EXPECT_EQ(window_lines.size(), 3 + 5 + 1 + 1 + 2);  // the unreadable image's reason on a line of its own
    const qsizetype unreadable =
        window_lines.indexOf(QRegularExpression(QStringLiteral("^\\[\\d/5\\] broken\\.bmp: 読み込み失敗$")));
    ASSERT_GE(unreadable, 0) << window_lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window_lines[unreadable + 1], reason_line(FailureCause::Damaged));
    EXPECT_TRUE(window_lines.contains(QStringLiteral("[1/5] a.png: 灰=2, 赤=1, 桃=0 (合計=3) -> a_Output.png 保存")))
        << window_lines.join(QLatin1Char('\n')).toStdString();
    const qsizetype failed =
        window_lines.indexOf(QRegularExpression(QStringLiteral("^\\[2/5\\] b\\.jpg: .* 保存失敗$")));
    ASSERT_GE(failed, 0) << window_lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(window_lines[failed + 1].startsWith(QStringLiteral("  -> 画像保存失敗 (b.jpg): ")));
    // The system's reason in the user's words: a folder holds the copy's place.
    EXPECT_TRUE(window_lines[failed + 1].endsWith(
        QStringLiteral(": ") + q(std::string(failure_text(FailureCause::IsAFolder))) + QStringLiteral(")")))
        << window_lines[failed + 1].toStdString();

    const auto window_files = files_in(window_out);
    EXPECT_EQ(window_files.size(), 5u);  // three annotated images, the folder in the fourth's place and the table
    EXPECT_EQ(files_in(cli_out), window_files);
}

}  // namespace
}  // namespace sc::testing
