#pragma once

// The quick view's "Hinweise" card: the appointment's visible indicators as rows, the critical ones first
// when there are both kinds, and for a held appointment e-mail a "Zur Freigabe" button. Nothing shows
// without an indicator.

#include <functional>

#include <QColor>
#include <QList>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/ui/shared/views/calendar/appointment_indicators.h"
#include "app/ui/shared/views/icons/symbol.h"

class ButtonPrimary;

class AppointmentQuickViewHints final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        // "Zur Freigabe": the held e-mail of the appointment.
        std::function<void(const AppointmentWithDetails&)> releaseMail;
    };

    // The visible indicators; when some but not all are critical, the critical ones first, each group in
    // its order.
    static QList<AppointmentIndicator> hintsFor(const AppointmentWithDetails& appointment, const IndicatorMoment& now);
    static Symbol symbolOf(AppointmentIndicatorIcon icon);
    // Normal green; critical red when the viewer must act, else teal.
    static QColor colorOf(const AppointmentWithDetails& appointment, const AppointmentIndicator& hint,
                          const IndicatorMoment& now, const IndicatorViewer& viewer);

    AppointmentQuickViewHints(const AppointmentWithDetails& appointment, IndicatorViewer viewer, Callbacks callbacks,
                              const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    const QList<AppointmentIndicator>& hints() const { return hints_; }
    // Null without the held e-mail's hint.
    ButtonPrimary* releaseButton() const { return release_; }

private:
    QList<AppointmentIndicator> hints_;
    ButtonPrimary* release_ = nullptr;
};
