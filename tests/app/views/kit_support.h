#pragma once

// Shared by the widget kit's tests: the bundled fonts (so text metrics do not depend on the machine's
// fonts), a shown top-level window of a given size, and pixel helpers for grabbed images.

#include <functional>
#include <optional>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/shared/theme/app_fonts.h"
#include "tests/support/event_loop.h"

namespace lumrik::test {

inline void registerKitFonts()
{
    static const bool registered = [] {
        registerAppFonts(bundledFontsDir());
        return true;
    }();
    (void)registered;
}

// A shown top-level window holding `content` filling it.
class KitWindow {
public:
    explicit KitWindow(int width = 800, int height = 600)
    {
        registerKitFonts();
        window.resize(width, height);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    template<class W>
    W* add(W* widget, Qt::Alignment alignment = {})
    {
        static_cast<QVBoxLayout*>(window.layout())->addWidget(widget, 0, alignment);
        return widget;
    }

    void show()
    {
        window.show();
        settle();
    }

    // Lets layouts and queued calls finish.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            drainEvents();
        }
    }

    QWidget window;
};

// A click through the window at `local` in `widget` (its centre when none): it reaches whatever lies on
// top there, as a real click would.
inline void clickAt(QWidget* widget, std::optional<QPoint> local = std::nullopt)
{
    QWidget* window = widget->window();
    const QPoint point = widget->mapTo(window, local.value_or(widget->rect().center()));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point);
    KitWindow::settle();
}

// How many pixels of `image` within `area` are close to `color` (each channel within `tolerance`).
inline int countPixels(const QImage& image, const QColor& color, int tolerance = 8, QRect area = {})
{
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    if (area.isNull())
        area = rgb.rect();
    area = area.intersected(rgb.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = rgb.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance
                && std::abs(pixel.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace lumrik::test
