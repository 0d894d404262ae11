#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QMargins>
#include <QScrollArea>

#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

// A scrolling column of children that tells its owner whether the user has seen its end: "read" once the
// view was scrolled to within 24 pixels of the end, or 1.5 seconds after the content was last found to fit
// without scrolling; "not read" again only when the content then grows by more than 24 pixels beyond the
// extent at which it was read. The questionnaire's documents step unlocks signing with it.
class ReadToEndListView final : public QScrollArea {
    Q_OBJECT
public:
    using OnReadToEndChanged = std::function<void(bool)>;

    static constexpr int kEndTolerance = 24;
    static constexpr Scheduler::Duration kFitDelay = std::chrono::milliseconds(1500);

    ReadToEndListView(QList<QWidget*> children, QMargins padding, OnReadToEndChanged onReadToEndChanged,
                      Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~ReadToEndListView() override;

    bool isReadToEnd() const { return readToEnd_; }
    QWidget* content() const { return widget(); }

private:
    void evaluate();
    void report(bool value);

    OnReadToEndChanged onReadToEndChanged_;
    Scheduler* scheduler_;
    bool readToEnd_ = false;
    int readAtExtent_ = 0;
    Subscription fitTimer_;
    LifeGuard life_;
};
