#pragma once

#include <chrono>

#include <QString>
#include <QWidget>

#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

// The wizard header's progress: a 6 high rounded line filled in on-primary over a track of on-primary at
// 18 %, and the label beside it. The fill moves to a new value over 400 ms (easing out), from 0 when first
// shown; the value is clamped to 0 … 1.
class WizardProgressBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{400};

    WizardProgressBar(double progress, const QString& label, Scheduler& scheduler = Scheduler::system(),
                      QWidget* parent = nullptr);

    void setProgress(double progress);
    // The share drawn now and the one it moves to.
    double shownProgress() const { return shown_; }
    double targetProgress() const { return target_; }
    // The filled part of the line, in the bar's coordinates.
    QRectF filledRect() const;
    QRectF lineRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void animateTo(double target);

    double shown_ = 0;
    double target_;
    bool started_ = false;
    QWidget* label_;
    TimedTransition transition_;
};
