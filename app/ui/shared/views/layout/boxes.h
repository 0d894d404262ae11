#pragma once

// Small width and position boxes around one child.

#include <QWidget>

// A box exactly `width` wide (290 unless given) with the child centred in it.
class CenteredBox final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 290;

    explicit CenteredBox(QWidget* child, int width = kDefaultWidth, QWidget* parent = nullptr);
};

// Takes the full width its parent allows; the child fills it.
class FillWidth final : public QWidget {
    Q_OBJECT
public:
    explicit FillWidth(QWidget* child, QWidget* parent = nullptr);
};

// The top inset of the main list screens. On the desktop it is zero on every side: the child shows as it
// is.
class WebTopInset final : public QWidget {
    Q_OBJECT
public:
    explicit WebTopInset(QWidget* child, QWidget* parent = nullptr);
};

// The safe area of a main screen. The desktop has no system insets, so only the 24 pixels above the child
// remain, and only when `top` is true.
class PracticeSafeArea final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopPadding = 24;

    explicit PracticeSafeArea(QWidget* child, bool top = true, QWidget* parent = nullptr);

    bool top() const { return top_; }

private:
    bool top_;
};

// The pass-through layer at the root of the application: the window's title bar and controls belong to
// the desktop runner, so it shows its child as it is.
class WindowControlsOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit WindowControlsOverlay(QWidget* child, QWidget* parent = nullptr);
};
