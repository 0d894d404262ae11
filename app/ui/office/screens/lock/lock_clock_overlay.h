#pragma once

// On tablets a large clock covers an idle lock screen. The desktop program is never a tablet, so here the
// layer only holds the lock screen and adds nothing.

#include <QWidget>

class LockClockOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit LockClockOverlay(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // Always false on the desktop.
    bool isClockShown() const { return false; }

private:
    QWidget* child_;
};
