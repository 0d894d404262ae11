#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

class QAbstractButton;

// One chip of a FilterChipsBar.
struct FilterChipOption {
    QString label;
    bool selected = false;
    std::function<void(bool)> onSelected;
    // The fill of the selected chip; the primary colour when none.
    std::optional<QColor> accentColor;
};

// "Filtern:", the chips (wrapping) and, with a close callback, a close button, 16 above what follows;
// nothing while not visible.
// Showing and hiding animate its height over 250 ms.
class FilterChipsBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTransition{250};

    FilterChipsBar(bool visible, QList<FilterChipOption> options, std::function<void()> onClose = {},
                   Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    bool isShown() const { return shown_; }
    void setShown(bool shown);
    QList<QAbstractButton*> chips() const { return chips_; }
    // Null without a close callback.
    QWidget* closeButton() const { return close_; }

private:
    int fullHeight() const;

    bool shown_;
    QWidget* body_;
    QWidget* close_ = nullptr;
    QList<QAbstractButton*> chips_;
    TimedTransition transition_;
};
