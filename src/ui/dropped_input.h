#pragma once
// A file or folder dropped on either window becomes the run's input: one rule for both, so that the
// preview never shows another input than the run would take.

#include <QString>

class QMimeData;

namespace sc {

class SettingsModel;

// The first URL of a drop when it is a local file or folder that exists; empty otherwise.
QString dropped_input_path(const QMimeData* mime);

// The path as the run's input: a folder into the folder field, anything else into the file field,
// the other field cleared (as the pickers set them).
void set_dropped_input(SettingsModel& fields, const QString& path);

}  // namespace sc
