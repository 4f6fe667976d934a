/*
 * Turns the program's dialog calls into Qt's stock file choosers, message boxes and desktop
 * services. The choosers and boxes are modal, so those calls return only after the user has
 * answered, and the answer comes back as a plain value. Offering a folder and opening it are
 * separate steps: offer_folder only reports the wish, and open_folder acts on it.
 */
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/dialogs.h"

namespace sc {

std::optional<QString> QtDialogs::open_file(QWidget* parent, const QString& title, const QString& start_folder,
                                            const QStringList& filters) {
    // Qt expects the filters in one string, split by two semicolons: "A (*.a)" and "B (*.b)"
    // become "A (*.a);;B (*.b)".
    const QString path = QFileDialog::getOpenFileName(parent, title, start_folder, filters.join(QStringLiteral(";;")));
    // Qt answers a cancelled chooser with an empty string; callers get nullopt, never an empty
    // path.
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::save_file(QWidget* parent, const QString& title, const QString& start_file,
                                            const QStringList& filters) {
    const QString path = QFileDialog::getSaveFileName(parent, title, start_file, filters.join(QStringLiteral(";;")));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::choose_folder(QWidget* parent, const QString& title, const QString& start_folder) {
    const QString path = QFileDialog::getExistingDirectory(parent, title, start_folder);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

bool QtDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text, DefaultAnswer default_answer) {
    // The starting button is the one Enter presses; Escape counts as No either way.
    const QMessageBox::StandardButton start = default_answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No;
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, start) == QMessageBox::Yes;
}

bool QtDialogs::offer_folder(QWidget* parent, BoxKind kind, const QString& title, const QString& text) {
    QMessageBox box(kind == BoxKind::Information ? QMessageBox::Information : QMessageBox::Warning, title, text,
                    QMessageBox::Ok, parent);
    QPushButton* open = box.addButton(QStringLiteral("フォルダーを開く"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // A button added by hand has no standard code to compare with, so the clicked button's pointer
    // decides.
    return box.clickedButton() == open;
}

bool QtDialogs::open_folder(const QUrl& folder) { return QDesktopServices::openUrl(folder); }

}  // namespace sc
