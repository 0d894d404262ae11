#pragma once

#include <QWidget>

#include "app/ui/shared/views/layout/practice_size.h"

// An empty box of exactly its size: the gap between two widgets of a row or column. The named spacers fix
// the size; Height* spacers are 0 wide, Width* spacers 0 high.
class SpacerBox : public QWidget {
    Q_OBJECT
public:
    SpacerBox(int width, int height, QWidget* parent = nullptr);

    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

private:
    QSize size_;
};

// A spacer of fixed size; the named spacers below are its instances.
template<int Width, int Height>
class FixedSpacer final : public SpacerBox {
public:
    explicit FixedSpacer(QWidget* parent = nullptr) : SpacerBox(Width, Height, parent) {}
};

using HeightXXS = FixedSpacer<0, PracticeSize::xxxs>;
using HeightXS = FixedSpacer<0, PracticeSize::xs>;
using HeightS = FixedSpacer<0, PracticeSize::s>;
using HeightSM = FixedSpacer<0, PracticeSize::sm>;
using HeightM = FixedSpacer<0, PracticeSize::m>;
using HeightL = FixedSpacer<0, PracticeSize::l>;
using HeightXL = FixedSpacer<0, PracticeSize::xl>;
using HeightXXL = FixedSpacer<0, PracticeSize::xxl>;
using WidthXS = FixedSpacer<PracticeSize::xs, 0>;
using WidthS = FixedSpacer<PracticeSize::s, 0>;
using WidthSM = FixedSpacer<PracticeSize::sm, 0>;
using WidthM = FixedSpacer<PracticeSize::m, 0>;
using WidthL = FixedSpacer<PracticeSize::l, 0>;
