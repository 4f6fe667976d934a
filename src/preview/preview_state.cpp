/*
 * Keeps the window's state in an INI file through QSettings, under the same keys for reading and
 * writing. Reading starts from PreviewState's defaults and checks the geometry, pick size and zoom
 * before taking them over, so a missing or hand-edited entry leaves the default.
 */
#include "preview/preview_state.h"

#include <QSettings>
#include <QString>

#include <algorithm>
#include <system_error>

#include "platform/path_text.h"

namespace sc {

namespace {

QString qpath(const std::filesystem::path& file) { return QString::fromStdString(path_to_utf8(file)); }

}  // namespace

PreviewState read_preview_state(const std::filesystem::path& file) {
    PreviewState state;
    std::error_code error;
    // The overload with an error code reports failure without throwing; a failed check counts as
    // no file.
    if (file.empty() || !std::filesystem::exists(file, error)) return state;
    const QSettings kept(qpath(file), QSettings::IniFormat);
    const QRect geometry = kept.value("window/geometry").toRect();
    // A missing key gives a null rectangle, which is not valid, so the geometry stays unset.
    if (geometry.isValid()) state.geometry = geometry;
    state.splitter = kept.value("window/splitter").toByteArray();
    state.rejected = kept.value("view/rejected", state.rejected).toBool();
    state.mask = kept.value("view/mask", state.mask).toBool();
    state.settings = kept.value("view/settings", state.settings).toBool();
    state.classes[0] = kept.value("view/gray", true).toBool();
    state.classes[1] = kept.value("view/red", true).toBool();
    state.classes[2] = kept.value("view/pink", true).toBool();
    const int pick = kept.value("view/pick_size", state.pick_size).toInt();
    if (std::find(kPickSizes.begin(), kPickSizes.end(), pick) != kPickSizes.end()) state.pick_size = pick;
    const double zoom = kept.value("view/zoom", 0.0).toDouble();
    // Zero, negative or larger values leave the zoom at 0, the fitted view.
    if (zoom > 0.0 && zoom <= 64.0) state.zoom = zoom;
    return state;
}

void write_preview_state(const std::filesystem::path& file, const PreviewState& state) {
    if (file.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    QSettings kept(qpath(file), QSettings::IniFormat);
    // Without a geometry, one already in the file stays.
    if (state.geometry) kept.setValue("window/geometry", *state.geometry);
    kept.setValue("window/splitter", state.splitter);
    kept.setValue("view/rejected", state.rejected);
    kept.setValue("view/mask", state.mask);
    kept.setValue("view/settings", state.settings);
    kept.setValue("view/gray", state.classes[0]);
    kept.setValue("view/red", state.classes[1]);
    kept.setValue("view/pink", state.classes[2]);
    kept.setValue("view/pick_size", state.pick_size);
    kept.setValue("view/zoom", state.zoom);
    // Writes now instead of waiting for the destructor.
    kept.sync();
}

}  // namespace sc
