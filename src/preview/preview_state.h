#pragma once
// What the preview window keeps of itself between starts: where it was and how large, the split
// between the list and the picture, the modes and the zoom, the size of the colour sample. Kept per
// user in a small file of its own, apart from the settings file, which holds only settings.

#include <QByteArray>
#include <QRect>

#include <array>
#include <filesystem>
#include <optional>

namespace sc {

inline constexpr std::array<int, 4> kPickSizes{1, 3, 5, 9};

struct PreviewState {
    std::optional<QRect> geometry;  // the contents' rectangle
    QByteArray splitter;            // QSplitter::saveState of the list and picture
    bool rejected = false;
    bool mask = false;
    bool settings = false;                          // the settings panel shown
    std::array<bool, 3> classes{true, true, true};  // gray, red, pink shown
    int pick_size = 3;                              // one of kPickSizes
    double zoom = 0.0;                              // 0: fitted
};

// The state kept in `file`, or the defaults for what it does not hold (or when it cannot be read).
PreviewState read_preview_state(const std::filesystem::path& file);
// Keeps the state in `file`, making its folder first. A file that cannot be written is let be: the
// window only opens as new next time.
void write_preview_state(const std::filesystem::path& file, const PreviewState& state);

}  // namespace sc
