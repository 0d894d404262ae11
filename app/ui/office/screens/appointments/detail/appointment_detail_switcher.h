#pragma once

// Shows one appointment's page at a time and slides to a neighbour: forward the new page comes in from the
// right while the old one leaves to the left, backwards the reverse, both in 300 ms. Every switch builds a
// new page (and with it a new view model); the old one is deleted once it has left. For 300 ms after a
// switch further switches are ignored, so a double click or quick key presses cannot stack slides.

#include <functional>

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class QParallelAnimationGroup;

class AppointmentDetailSwitcher final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;
    using PageBuilder = std::function<QWidget*(const AppointmentWithDetails&)>;

    AppointmentDetailSwitcher(AppointmentWithDetails initial, PageBuilder builder, Scheduler& scheduler,
                              QWidget* parent = nullptr);
    ~AppointmentDetailSwitcher() override;

    // Asks the nearest switcher around `context` to switch; nothing happens without one.
    static void switchTo(QWidget* context, const AppointmentWithDetails& next, bool forward);
    // Ignored while a switch runs or for the appointment already shown.
    void switchTo(const AppointmentWithDetails& next, bool forward);

    // Called with the outgoing page as soon as it starts to leave.
    void setOnRetired(std::function<void(QWidget* page)> onRetired) { onRetired_ = std::move(onRetired); }

    const AppointmentWithDetails& shown() const { return shown_; }
    QWidget* currentPage() const { return current_; }
    bool isSwitching() const { return switching_; }
    bool isForward() const { return forward_; }

    // The incoming page's and the outgoing page's curves.
    static QEasingCurve incomingCurve();
    static QEasingCurve outgoingCurve();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildPage(const AppointmentWithDetails& appointment);

    AppointmentWithDetails shown_;
    PageBuilder builder_;
    Scheduler& scheduler_;
    QPointer<QWidget> current_;
    QPointer<QWidget> leaving_;
    QPointer<QParallelAnimationGroup> slide_;
    bool forward_ = true;
    bool switching_ = false;
    Subscription lock_;
    std::function<void(QWidget*)> onRetired_;
};
