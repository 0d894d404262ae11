#pragma once

// The one primitive of every bar: a panel in the bar colour (at the alpha the bar asks for) with its own
// corner radius, holding its content. Qt Widgets cannot blur what lies behind a widget cheaply, so, as the
// frosted cards do, the bar draws its translucent fill alone; the blur stays a parameter nothing draws.

#include <optional>

#include <QColor>
#include <QMargins>
#include <QWidget>

#include "app/ui/shared/views/layout/rounded_path.h"

struct BarBlurredOptions {
    QMargins padding;
    // ThemeHelpers::primaryColor() when none.
    std::optional<QColor> color;
    std::optional<int> height;
    // No colour at all.
    bool transparent = false;
    // The colour mixed 10 % towards black first.
    bool darken = false;
    // 0…255; the colour's own when none. The kit's bars pass kBarAlpha.
    std::optional<int> alpha;
    qreal blur = 0;
    CornerRadii radius;
};

class BarBlurred : public QWidget {
    Q_OBJECT
public:
    using Options = BarBlurredOptions;
    // Opaque: without a blur behind it, a translucent bar let the text scrolled under it show through the
    // text on it.
    static constexpr int kBarAlpha = 255;
    static constexpr qreal kBarBlur = 4;

    explicit BarBlurred(QWidget* child, Options options = {}, QWidget* parent = nullptr);

    // The fill of a bar with these options.
    static QColor fillColor(const Options& options);
    static CornerRadii allCorners(qreal radius) { return {radius, radius, radius, radius}; }

    QColor fillColor() const { return fillColor(options_); }
    const Options& options() const { return options_; }
    QWidget* child() const { return child_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    QWidget* child_;
};
