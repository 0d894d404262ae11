#pragma once

#include <functional>

#include <QWidget>

// Turns the arrow keys into callbacks while it (or its child) has the keyboard focus: a key press calls
// the key's callback once, held keys do not repeat, and releases call nothing. Keys without a callback
// (and every other key) pass on to the enclosing widgets.
class DirectionKeyListener final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> up;
        std::function<void()> down;
        std::function<void()> left;
        std::function<void()> right;
    };

    DirectionKeyListener(QWidget* child, Callbacks callbacks, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const std::function<void()>* callbackFor(int key) const;

    Callbacks callbacks_;
};
