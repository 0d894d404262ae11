#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"

// A symbol drawn from its symbol font in a square of `size`, in the given colour or
// ThemeHelpers::onPrimary(). IconL, IconML and IconM fix the size at 24, 20 and 16.
class PracticeIcon : public QWidget {
    Q_OBJECT
public:
    PracticeIcon(Symbol symbol, int size, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    Symbol symbol() const { return symbol_; }
    int iconSize() const { return size_; }
    QColor color() const;
    void setColor(std::optional<QColor> color);

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws `symbol` centred in `rect` at `size` in `color`: for widgets that paint their icons themselves.
    static void paint(QPainter& painter, const QRectF& rect, Symbol symbol, qreal size, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    int size_;
    std::optional<QColor> color_;
};

class IconL final : public PracticeIcon {
public:
    explicit IconL(Symbol symbol, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr)
        : PracticeIcon(symbol, 24, color, parent)
    {
    }
};

class IconML final : public PracticeIcon {
public:
    explicit IconML(Symbol symbol, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr)
        : PracticeIcon(symbol, 20, color, parent)
    {
    }
};

class IconM final : public PracticeIcon {
public:
    explicit IconM(Symbol symbol, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr)
        : PracticeIcon(symbol, 16, color, parent)
    {
    }
};
