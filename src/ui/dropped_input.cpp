#include "ui/dropped_input.h"

#include <QFileInfo>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "ui/settings_model.h"

namespace sc {

QString dropped_input_path(const QMimeData* mime) {
    if (mime == nullptr || !mime->hasUrls()) return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return {};
    const QString path = urls.first().toLocalFile();
    const QFileInfo info(path);
    return info.isFile() || info.isDir() ? path : QString();
}

void set_dropped_input(SettingsModel& fields, const QString& path) {
    const bool folder = QFileInfo(path).isDir();
    // The field cleared first: the input never names the new file and the old folder at once.
    fields.set_text(folder ? SettingsModel::kInputFile : SettingsModel::kInputFolder, QString());
    fields.set_text(folder ? SettingsModel::kInputFolder : SettingsModel::kInputFile, path);
}

}  // namespace sc
