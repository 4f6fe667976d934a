#pragma once
// The window's field texts, held once. The main window's fields and the preview both bind to this
// object and hear of every change through `changed`, so that neither reaches into the other's widgets
// (the way qView's settings manager and Tiled's documents tell their views).

#include <QObject>
#include <QString>

#include <map>
#include <string>
#include <string_view>

#include "batch/run_request.h"
#include "settings/setting_rows.h"

class QCheckBox;
class QLineEdit;

namespace sc {

class VerbatimSpinBox;

class SettingsModel : public QObject {
    Q_OBJECT

public:
    // The two input fields, held beside the settings' keys; they are never saved.
    static constexpr char kInputFile[] = "input_file";
    static constexpr char kInputFolder[] = "input_folder";

    explicit SettingsModel(QObject* parent = nullptr);

    QString text(std::string_view key) const;
    // Emits `changed` when the text is new.
    void set_text(std::string_view key, const QString& text);
    bool checked(std::string_view key) const;
    void set_checked(std::string_view key, bool on);

    // Every setting's field, for the settings file; with the input fields, for a run.
    FieldTexts fields() const;
    RunRequestTexts request_texts() const;
    // Takes the settings of `values`; the output folder too only when `with_folders` (resetting to the
    // defaults leaves the user's folder alone).
    void show(const FieldTexts& values, bool with_folders);

    // Two-way bindings: the widget's edits reach the model, the model's changes reach the widget.
    void bind(QLineEdit* entry, std::string_view key);
    void bind(VerbatimSpinBox* spin, std::string_view key);
    void bind(QCheckBox* box, std::string_view key);

signals:
    void changed(const QString& key);

private:
    std::map<std::string, QString, std::less<>> texts_;
};

}  // namespace sc
