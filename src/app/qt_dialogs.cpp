#include <QFileDialog>
#include <QMessageBox>

#include "app/dialogs.h"

namespace sc {

std::optional<QString> QtDialogs::open_file(QWidget* parent, const QString& title, const QStringList& filters) {
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filters.join(QStringLiteral(";;")));
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> QtDialogs::choose_folder(QWidget* parent, const QString& title) {
    const QString path = QFileDialog::getExistingDirectory(parent, title);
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
    const QMessageBox::StandardButton start = default_answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No;
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, start) == QMessageBox::Yes;
}

}  // namespace sc
