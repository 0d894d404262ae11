#pragma once

// The kit's two scales, in logical pixels on a 4-pixel grid: sizes for gaps and paddings, and corner radii.
// Screens take their numbers from here (or from the spacer and padding widgets built on them), never raw.

namespace PracticeSize {
inline constexpr int xxxs = 2;
inline constexpr int xxs = 4;
inline constexpr int xs = 4;
inline constexpr int s = 8;
inline constexpr int sm = 12;
inline constexpr int m = 16;
inline constexpr int ml = 20;
inline constexpr int l = 24;
inline constexpr int xl = 32;
inline constexpr int xxl = 44;
inline constexpr int xxxl = 80;
} // namespace PracticeSize

namespace PracticeBorderRadius {
inline constexpr int xs = 4;
inline constexpr int s = 8;
inline constexpr int m = 16;
inline constexpr int ml = 20;
inline constexpr int l = 24;
inline constexpr int xl = 32;
inline constexpr int xxl = 44;
} // namespace PracticeBorderRadius
