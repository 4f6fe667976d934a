#pragma once
// Every dialog the window opens goes through this seam, so that tests can answer them.

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;

namespace sc {

// The button a question box starts on, which Enter presses.
enum class DefaultAnswer { Yes, No };

class UiDialogs {
public:
    virtual ~UiDialogs() = default;

    // A file-open dialog with the given filters, first one selected. Empty when cancelled.
    virtual std::optional<QString> open_file(QWidget* parent, const QString& title, const QStringList& filters) = 0;
    // A folder-choice dialog. Empty when cancelled.
    virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title) = 0;

    // Modal message boxes.
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A yes/no question starting on `default_answer`; true for yes.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                            DefaultAnswer default_answer) = 0;
};

// The real dialogs: QFileDialog and QMessageBox.
class QtDialogs : public UiDialogs {
public:
    std::optional<QString> open_file(QWidget* parent, const QString& title, const QStringList& filters) override;
    std::optional<QString> choose_folder(QWidget* parent, const QString& title) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, DefaultAnswer default_answer) override;
};

}  // namespace sc
