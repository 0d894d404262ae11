/*
 * Lays out named widgets in a grid and turns them into an audited PNG. A test builds a Sheet,
 * passes its samples to add(), may set a hook with beforeGrab(), and calls save() last, since the
 * window is shown and grabbed there. The free functions build simple content for the cells.
 * Widgets are created without a parent and belong to the layout they are put into.
 */
#pragma once

// The kit sheet's frame, shared by the sheet tests: labelled samples in a grid on the themed background,
// saved as one picture under the build's tests/screenshots/kit/, and small stand-ins for content.

#include <functional>
#include <initializer_list>

#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/views/kit_support.h"
#include "tests/support/ui_audit.h"

namespace kit_sheet {

using namespace Qt::StringLiterals;
using lumrik::test::KitWindow;

// The folder lies beside the test program, whatever the working directory is. mkpath() also
// creates missing parents and accepts a folder that already exists.
inline QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + u"/screenshots/kit"_s;
    QDir().mkpath(dir);
    return dir;
}

// A filled block to stand in for content.
class Swatch final : public QWidget {
public:
    // The size is merely a hint: a layout may give the block more room, and painting then fills
    // all of it.
    Swatch(QColor color, QSize size) : color_(std::move(color)), size_(size) {}
    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
    QSize size_;
};

inline QWidget* swatch(int width = 60, int height = 24)
{
    return new Swatch(ThemeHelpers::white(0.3), QSize(width, height));
}

// A page of labelled samples on the themed background, saved as one picture.
class Sheet {
public:
    // The window takes over the grid through the themed wrapper, so grid_ is a plain pointer into
    // its widget tree. `columns` must not be 0, as add() divides by it.
    Sheet(int width, int height, int columns = 2) : window_(width, height), columns_(columns)
    {
        auto* grid = new QWidget;
        grid_ = new QGridLayout(grid);
        grid_->setContentsMargins(16, 16, 16, 16);
        grid_->setHorizontalSpacing(24);
        grid_->setVerticalSpacing(12);
        window_.add(new SystemUiOverlayThemed(grid, {.showImage = false}));
    }

    // Answers the widget in its own type, so a test can create it inside the call and still work
    // with it afterwards.
    template<class W>
    W* add(const QString& name, W* widget)
    {
        auto* cell = new QWidget;
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        // White: the sheet's captions are read by the audit like any text.
        column->addWidget(new TextBodySmall(name, {.color = ThemeHelpers::white()}));
        column->addWidget(widget);
        column->addStretch();
        // Fills the grid row by row: with two columns, the sample with count_ 5 goes to row 2,
        // column 1, both counted from 0.
        grid_->addWidget(cell, count_ / columns_, count_ % columns_);
        ++count_;
        return widget;
    }

    QWidget& window() { return window_.window; }

    QImage save(const QString& name)
    {
        window_.show();
        KitWindow::settle();
        // The hook runs on a window that is already shown and laid out; the second settle() lets
        // its changes take effect before the grab.
        if (before_)
            before_();
        KitWindow::settle();
        const QImage image = window_.window.grab().toImage();
        // A failed audit marks the test as failed but doesn't stop it, so the picture is still
        // returned.
        EXPECT_TRUE(lumrik::test::saveAudited(image, &window_.window, screenshotDir() + u"/"_s + name + u".png"_s));
        return image;
    }

    // Holds one hook: a second call replaces the first, and the hook runs again at each save().
    void beforeGrab(std::function<void()> hook) { before_ = std::move(hook); }

private:
    KitWindow window_;
    QGridLayout* grid_;
    int columns_;
    int count_ = 0;
    std::function<void()> before_;
};

inline QWidget* column(std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    return box;
}

inline QWidget* row(std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    // Takes up the spare width, so the widgets stay together on the left. column() has no such
    // stretch.
    layout->addStretch();
    return box;
}


} // namespace kit_sheet
