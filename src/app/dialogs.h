#pragma once
// Every dialog the window opens goes through this seam, so that tests can answer them.

#include <optional>

#include <QString>
#include <QStringList>

class QUrl;
class QWidget;

namespace sc {

// The button a question box starts on, which Enter presses.
enum class DefaultAnswer { Yes, No };

// The look of a box that offers to open a folder.
enum class BoxKind { Information, Warning };

class UiDialogs {
public:
    virtual ~UiDialogs() = default;

    // A file-open dialog with the given filters, first one selected, showing `start_folder` (empty:
    // the dialog's own choice). Empty when cancelled.
    virtual std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& start_folder,
                                             const QStringList& filters) = 0;
    // A file-save dialog with the given filters, starting on `start_file`. Empty when cancelled.
    virtual std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& start_file,
                                             const QStringList& filters) = 0;
    // A folder-choice dialog showing `start_folder` (empty: the dialog's own choice). Empty when cancelled.
    virtual std::optional<QString> choose_folder(QWidget* parent, const QString& title,
                                                 const QString& start_folder) = 0;

    // Modal message boxes.
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A yes/no question starting on `default_answer`; true for yes.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text,
                            DefaultAnswer default_answer) = 0;
    // A message box with an OK button, on which it starts, and a "フォルダーを開く" button; true when
    // the latter was pressed.
    virtual bool offer_folder(QWidget* parent, BoxKind kind, const QString& title, const QString& text) = 0;

    // Shows a folder in the system's file manager; false when nothing could be started for it.
    virtual bool open_folder(const QUrl& folder) = 0;
};

// The real dialogs: QFileDialog and QMessageBox; folders open through QDesktopServices.
class QtDialogs : public UiDialogs {
public:
    std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& start_folder,
                                     const QStringList& filters) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& start_file,
                                     const QStringList& filters) override;
    std::optional<QString> choose_folder(QWidget* parent, const QString& title, const QString& start_folder) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text, DefaultAnswer default_answer) override;
    bool offer_folder(QWidget* parent, BoxKind kind, const QString& title, const QString& text) override;
    bool open_folder(const QUrl& folder) override;
};

}  // namespace sc
