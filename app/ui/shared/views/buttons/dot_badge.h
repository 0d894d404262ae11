#pragma once

#include <array>
#include <optional>

#include <QColor>
#include <QWidget>

#include "app/ui/shared/main/main_nav_badge_tone.h"

// A small dot: 8 across, or 12 with a 2-pixel ring in the ring colour.
class DotBadge final : public QWidget {
    Q_OBJECT
public:
    explicit DotBadge(const QColor& color, std::optional<QColor> ringColor = std::nullopt, QWidget* parent = nullptr);

    // The dot of a navigation badge tone.
    static DotBadge* fromTone(MainNavBadgeTone tone, std::optional<QColor> ringColor = std::nullopt,
                              QWidget* parent = nullptr);
    // Error and warning are the error colour, success the status green.
    static QColor colorForTone(MainNavBadgeTone tone);

    QColor color() const { return color_; }
    std::optional<QColor> ringColor() const { return ringColor_; }
    int diameter() const { return ringColor_ ? 12 : 8; }

    QSize sizeHint() const override { return {diameter(), diameter()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    std::optional<QColor> ringColor_;
};

// A coloured 1-pixel line. With faded ends it is inset by `sideInset` on both sides and fades in and out
// over 16 pixels at each end (over its whole width when narrower than 32).
class DividerColored final : public QWidget {
    Q_OBJECT
public:
    DividerColored(const QColor& color, bool fadedEnds = false, int sideInset = 0, QWidget* parent = nullptr);

    // The gradient stops (0, f, 1 − f, 1) for a line `width` wide: f = 16 / width within 0 … 0.5, 0 for no
    // width.
    static std::array<qreal, 4> fadeStops(qreal width);

    QColor color() const { return color_; }
    bool fadedEnds() const { return fadedEnds_; }
    // The line's rectangle within the widget.
    QRectF lineRect() const;

    QSize sizeHint() const override { return {0, 1}; }
    QSize minimumSizeHint() const override { return {0, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool fadedEnds_;
    int sideInset_;
};
