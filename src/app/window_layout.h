#pragma once
// The window's sizes and the spacing of its controls, in pixels unless named otherwise. The
// window tests check the sizes and that every control fits at the minimum size.

namespace sc::window_layout {

// The window as it opens, and the smallest size at which every control is still whole (the log
// keeping three lines under the tabs of the log and the results). It still fits the free area of a
// 1920 x 1080 laptop at 150 %.
inline constexpr int kInitialWidth = 760;
inline constexpr int kInitialHeight = 780;
inline constexpr int kMinimumWidth = 700;
inline constexpr int kMinimumHeight = 530;

// Around each of the five sections stacked in the window.
inline constexpr int kSectionLeftRight = 10;
inline constexpr int kSectionAbove = 5;
inline constexpr int kSectionBelow = 5;
// The exit button's section sits right under the log panel's and keeps a wider edge to the
// window's bottom.
inline constexpr int kExitSectionAbove = 0;
inline constexpr int kExitSectionBelow = 10;

// Rows inside the two group boxes; the output folder's row, the last of its group, has more room.
inline constexpr int kRowLeftRight = 10;
inline constexpr int kRowAboveBelow = 4;
inline constexpr int kOutputRowAboveBelow = 6;

// Horizontal gaps: between a label and its field (and a path field and its "参照..." button, and
// around the reset check box), after a colour code's shorter label, after each field before the
// next label, and between the run button, the stop button and the progress bar.
inline constexpr int kLabelGap = 5;
inline constexpr int kColourLabelGap = 2;
inline constexpr int kFieldGap = 15;
inline constexpr int kRunRowGap = 10;

// Inside the log panel's group box.
inline constexpr int kLogMargin = 5;
// The log panel's natural height and its least height, in text lines.
inline constexpr int kLogLines = 10;
inline constexpr int kLogMinimumLines = 3;

// Field widths, in characters of the digit zero: room for the longest value each one takes.
inline constexpr int kMinAreaChars = 7;
inline constexpr int kToleranceChars = 5;
inline constexpr int kExtentChars = 6;
inline constexpr int kColourCodeChars = 9;

// Extra height above and below the labels of the run and exit buttons; the run button is the
// window's main action and the larger one.
inline constexpr int kRunButtonPadding = 5;
inline constexpr int kExitButtonPadding = 3;

}  // namespace sc::window_layout
