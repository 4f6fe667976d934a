#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace sc {

QStringList qt_translation_folders() {
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
}

bool load_qt_japanese(QTranslator& translator, const QStringList& folders) {
    // The whole window speaks Japanese, so the system's language does not choose Qt's either.
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    for (const QString& folder : folders) {
        if (folder.isEmpty() || !QDir(folder).exists()) continue;
        // Without a suffix argument load() tries only the locale's names (qtbase_ja_JP.qm, qtbase_ja.qm,
        // ...), never a bare qtbase.qm in some other language.
        if (translator.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return true;
        // windeployqt merges the modules' texts that a deployed program uses into one qt_ja.qm.
        if (translator.load(japanese, QStringLiteral("qt"), QStringLiteral("_"), folder)) return true;
    }
    return false;
}

bool install_qt_japanese(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!load_qt_japanese(*translator, qt_translation_folders())) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace sc
