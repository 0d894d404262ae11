#pragma once

#include <QMargins>
#include <QWidget>

// Holds its child at fixed insets (left, top, right, bottom). The named paddings fix the insets and take
// only the child; the child may be null (an empty padded box).
class Pad : public QWidget {
    Q_OBJECT
public:
    Pad(const QMargins& insets, QWidget* child, QWidget* parent = nullptr);

    QMargins insets() const { return insets_; }
    QWidget* child() const { return child_; }

private:
    QMargins insets_;
    QWidget* child_;
};

// A padding with fixed insets; the named paddings below are its instances.
template<int Left, int Top, int Right, int Bottom>
class FixedPad final : public Pad {
public:
    explicit FixedPad(QWidget* child, QWidget* parent = nullptr) : Pad(QMargins(Left, Top, Right, Bottom), child, parent) {}
};

using PaddingS = FixedPad<8, 8, 8, 8>;
using PaddingM = FixedPad<16, 16, 16, 16>;
using PaddingL = FixedPad<24, 24, 24, 24>;
using PaddingXL = FixedPad<32, 32, 32, 32>;
using PaddingHorizontalXS = FixedPad<4, 0, 4, 0>;
using PaddingHorizontalS = FixedPad<8, 0, 8, 0>;
using PaddingHorizontalM = FixedPad<16, 0, 16, 0>;
using PaddingHorizontalML = FixedPad<20, 0, 20, 0>;
using PaddingHorizontalL = FixedPad<24, 0, 24, 0>;
using PaddingVerticalS = FixedPad<0, 8, 0, 8>;
using PaddingVerticalM = FixedPad<0, 16, 0, 16>;
using PaddingTopXS = FixedPad<0, 4, 0, 0>;
using PaddingTopS = FixedPad<0, 8, 0, 0>;
using PaddingTopM = FixedPad<0, 16, 0, 0>;
using PaddingTopL = FixedPad<0, 24, 0, 0>;
using PaddingTopXL = FixedPad<0, 32, 0, 0>;
using PaddingBottomS = FixedPad<0, 0, 0, 8>;
using PaddingBottomM = FixedPad<0, 0, 0, 16>;
using PaddingLeftS = FixedPad<8, 0, 0, 0>;
using PaddingLeftM = FixedPad<16, 0, 0, 0>;
using PaddingRightXS = FixedPad<0, 0, 4, 0>;
using PaddingRightS = FixedPad<0, 0, 8, 0>;
