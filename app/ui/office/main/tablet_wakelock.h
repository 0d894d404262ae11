#pragma once

#include <functional>
#include <optional>

#include <QObject>

// Keeps the screen awake on tablets: whenever the window changes it asks whether the device is a tablet
// and switches the wake lock when the answer differs from the last one. On the desktop the answer is
// always no, so the lock is switched off once and stays off.
class TabletWakelock final : public QObject {
    Q_OBJECT
public:
    TabletWakelock(QWidget* window, std::function<bool()> isTablet, std::function<void(bool)> setWakeLock);

    void evaluate();
    std::optional<bool> lastSeen() const { return lastSeen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> isTablet_;
    std::function<void(bool)> setWakeLock_;
    std::optional<bool> lastSeen_;
};
