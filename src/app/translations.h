#pragma once
// Qt's own texts (the standard buttons of message boxes, Qt's file dialog, the context menus of text
// fields) in Japanese like the rest of the window, whatever language the system runs in.

#include <QString>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace sc {

// Where Qt's Japanese texts are looked for, in order: the translations folder of the Qt the program
// runs with, then a "translations" folder beside the program (installs that bring their own Qt).
// Needs the application object.
QStringList qt_translation_folders();

// Loads Qt's Japanese texts (qtbase_ja.qm) into `translator` from the first folder of `folders`
// that holds them. False when none does; the translator is then not to be installed.
bool load_qt_japanese(QTranslator& translator, const QStringList& folders);

// Loads them from qt_translation_folders() into a translator owned by `app` and installs it. False
// when they are not found: the program goes on with Qt's English texts.
bool install_qt_japanese(QCoreApplication& app);

}  // namespace sc
