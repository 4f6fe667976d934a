/*
 * Keeps field texts in a map under string keys and passes each change on to the bound widgets.
 * Both setters end in set_text(), which stores the text and then emits `changed`; show() and the
 * widgets' edits take the same path. A binding therefore forms a loop from widget to model and
 * back, which ends because set_text() returns early on an equal text and the widget is written
 * only when it differs.
 */
#include "app/settings_model.h"

#include <QCheckBox>
#include <QLineEdit>

#include "app/verbatim_spin_box.h"

namespace sc {

SettingsModel::SettingsModel(QObject* parent) : QObject(parent) {}

QString SettingsModel::text(std::string_view key) const {
    const auto it = texts_.find(key);
    return it == texts_.end() ? QString() : it->second;
}

void SettingsModel::set_text(std::string_view key, const QString& text) {
    auto it = texts_.find(key);
    if (it != texts_.end() && it->second == text) return;
    // A key seen for the first time gets an entry and is announced even when its text is empty,
    // although text() already answered empty for it.
    if (it == texts_.end()) it = texts_.emplace(std::string(key), QString()).first;
    it->second = text;
    // Emitted after the store, since the listeners read the new value back through text(). The
    // size is passed because a string_view need not end in a null character.
    emit changed(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

bool SettingsModel::checked(std::string_view key) const { return text(key) == QLatin1String(kSwitchOn); }

void SettingsModel::set_checked(std::string_view key, bool on) { set_text(key, QString::fromLatin1(switch_text(on))); }

FieldTexts SettingsModel::fields() const {
    FieldTexts fields;
    for (const SettingRow& row : setting_rows()) fields[std::string(row.key)] = text(row.key).toStdString();
    return fields;
}

RunRequestTexts SettingsModel::request_texts() const {
    return RunRequestTexts{text(kInputFile).toStdString(), text(kInputFolder).toStdString(), fields()};
}

// Each differing row emits its own `changed`, so a listener called midway sees some rows new and
// others still old.
void SettingsModel::show(const FieldTexts& values, bool with_folders) {
    for (const SettingRow& row : setting_rows()) {
        if (row.kind == SettingKind::Folder && !with_folders) continue;
        set_text(row.key, QString::fromStdString(field_of(values, row)));
    }
}

void SettingsModel::bind(QLineEdit* entry, std::string_view key) {
    // The lambdas outlive this call, so they hold their own copy of the key.
    const std::string own(key);
    connect(entry, &QLineEdit::textChanged, this, [this, own](const QString& typed) { set_text(own, typed); });
    connect(this, &SettingsModel::changed, entry, [this, entry, own](const QString& changed_key) {
        // Without the comparison, setText() would run on every keystroke and move the cursor to
        // the end.
        if (changed_key.toStdString() == own && entry->text() != text(own)) entry->setText(text(own));
    });
    // The widget's present text wins over whatever the model held under this key.
    set_text(own, entry->text());
}

void SettingsModel::bind(VerbatimSpinBox* spin, std::string_view key) {
    const std::string own(key);
    // The spin box's own line edit: its every change is a change of the text.
    if (QLineEdit* edit = spin->findChild<QLineEdit*>()) {
        connect(edit, &QLineEdit::textChanged, this, [this, own](const QString& typed) { set_text(own, typed); });
    }
    connect(this, &SettingsModel::changed, spin, [this, spin, own](const QString& changed_key) {
        if (changed_key.toStdString() == own && spin->text() != text(own)) spin->setText(text(own));
    });
    set_text(own, spin->text());
}

void SettingsModel::bind(QCheckBox* box, std::string_view key) {
    const std::string own(key);
    connect(box, &QCheckBox::toggled, this, [this, own](bool on) { set_checked(own, on); });
    connect(this, &SettingsModel::changed, box, [this, box, own](const QString& changed_key) {
        if (changed_key.toStdString() == own && box->isChecked() != checked(own)) box->setChecked(checked(own));
    });
    set_checked(own, box->isChecked());
}

}  // namespace sc
