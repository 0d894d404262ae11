#pragma once

// The kit's one base for a widget that acts when clicked anywhere on it: a tile, a row, a crumb, a field
// that opens its picker. Built on QAbstractButton so every such widget takes keyboard focus, acts on Space,
// Enter and Return as on a click, and reads as a button to assistive technology; a press that leaves the
// widget before it comes up does nothing. It paints nothing itself: the subclass paints its look, hover
// and pressed state from isHighlighted() and isDown().

#include <functional>

#include <QAbstractButton>

class ClickableSurface : public QAbstractButton {
    Q_OBJECT
public:
    explicit ClickableSurface(QWidget* parent = nullptr);
    explicit ClickableSurface(std::function<void()> onClick, QWidget* parent = nullptr);

    // What a click does. Without one the surface is inert: no focus, and presses go to the widget below.
    void setOnClick(std::function<void()> onClick);
    bool hasOnClick() const { return bool(onClick_); }

    bool isHovered() const { return hovered_; }
    // Under the pointer, or reached with the keyboard: the moments the surface shows it can be clicked.
    bool isHighlighted() const { return onClick_ && (hovered_ || keyboardFocus_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::function<void()> onClick_;
    bool hovered_ = false;
    bool keyboardFocus_ = false;
    // Until the event loop turns once after the focus came.
    bool focusJustArrived_ = false;
};
