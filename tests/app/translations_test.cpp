// Qt's own texts in Japanese: the standard buttons of a message box and Qt's own file dialog, and a
// program that still starts, in English, when the Japanese texts are missing.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTranslator>

#include <gtest/gtest.h>

#include "app/translations.h"
#include "support/qt_printers.h"
#include "support/temp_folder.h"

namespace sc::testing {
namespace {

QString qt_path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The button texts of a real yes/no question, which is what the window asks before it overwrites.
std::pair<QString, QString> yes_no_texts() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("上書きしますか?"),
                    QMessageBox::Yes | QMessageBox::No);
    return {box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text()};
}

// A translator that leaves the application again at the end of the test, so that the other window
// tests see Qt as they always have.
class QtJapaneseTest : public ::testing::Test {
protected:
    QTranslator translator;
};

TEST_F(QtJapaneseTest, FoldersAreQtsOwnThenOneBesideTheProgram) {
    const QStringList folders = qt_translation_folders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    EXPECT_EQ(QDir::cleanPath(folders[1]), QDir::cleanPath(QCoreApplication::applicationDirPath() + "/translations"));
}

TEST_F(QtJapaneseTest, MessageBoxButtonsSpeakJapanese) {
    ASSERT_TRUE(load_qt_japanese(translator, qt_translation_folders()))
        << "qtbase_ja.qm not found in " << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString()
        << " (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const auto [yes, no] = yes_no_texts();
    EXPECT_EQ(yes, QStringLiteral("はい(&Y)"));
    EXPECT_EQ(no, QStringLiteral("いいえ(&N)"));
}

TEST(QtJapanese, TheProgramsStartInstallsThem) {
    QCoreApplication& app = *QCoreApplication::instance();
    ASSERT_TRUE(install_qt_japanese(app));
    EXPECT_EQ(yes_no_texts().first, QStringLiteral("はい(&Y)"));
    // The application owns the translator; deleting it takes it out again for the other tests.
    qDeleteAll(app.findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly));
    EXPECT_EQ(yes_no_texts().first, QStringLiteral("&Yes"));
}

TEST_F(QtJapaneseTest, QtsOwnFileDialogSpeaksJapanese) {
    ASSERT_TRUE(load_qt_japanese(translator, qt_translation_folders()));
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    QFileDialog dialog(nullptr, QStringLiteral("画像ファイルを選択"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList buttons;
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) buttons << button->text();
    EXPECT_TRUE(buttons.contains(QStringLiteral("開く(&O)"))) << buttons.join(" | ").toStdString();
    EXPECT_TRUE(buttons.contains(QStringLiteral("キャンセル"))) << buttons.join(" | ").toStdString();
}

TEST_F(QtJapaneseTest, AFolderBesideTheProgramIsUsedWhenQtsOwnHasNone) {
    const TempFolder missing("qt-ja-missing");
    const TempFolder beside("qt-ja-beside");
    const QString installed = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_ja.qm");
    ASSERT_TRUE(QFile::copy(installed, qt_path(beside / "qtbase_ja.qm")));

    const QStringList folders{qt_path(missing / "nothing"), qt_path(missing.path()), qt_path(beside.path())};
    ASSERT_TRUE(load_qt_japanese(translator, folders));
    EXPECT_EQ(QDir::cleanPath(translator.filePath()), QDir::cleanPath(qt_path(beside / "qtbase_ja.qm")));
}

// What windeployqt puts beside a deployed program: the texts of the modules it uses merged into one
// qt_ja.qm (stood in for here by qtbase's own).
TEST_F(QtJapaneseTest, TheMergedFileThatWindeployqtWritesIsUsed) {
    const TempFolder beside("qt-ja-deployed");
    const QString installed = QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_ja.qm");
    ASSERT_TRUE(QFile::copy(installed, qt_path(beside / "qt_ja.qm")));
    ASSERT_TRUE(load_qt_japanese(translator, {qt_path(beside.path())}));
    EXPECT_EQ(QDir::cleanPath(translator.filePath()), QDir::cleanPath(qt_path(beside / "qt_ja.qm")));
    QCoreApplication::installTranslator(&translator);
    const auto [yes, no] = yes_no_texts();
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(yes, QStringLiteral("はい(&Y)"));
}

TEST_F(QtJapaneseTest, MissingTextsAreReportedAndQtStaysEnglish) {
    const TempFolder empty("qt-ja-empty");
    EXPECT_FALSE(load_qt_japanese(translator, {qt_path(empty / "no-such-folder")}));
    EXPECT_FALSE(load_qt_japanese(translator, {qt_path(empty.path())}));
    EXPECT_FALSE(load_qt_japanese(translator, {}));
    const auto [yes, no] = yes_no_texts();
    EXPECT_EQ(yes, QStringLiteral("&Yes"));
    EXPECT_EQ(no, QStringLiteral("&No"));
}

}  // namespace
}  // namespace sc::testing
