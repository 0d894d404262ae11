#pragma once

// The page of AppointmentDetailRoute: one appointment at a time in a switcher that slides to the previous
// or next appointment. Each appointment shown gets its own content and view model, made by the builder.

#include <functional>

#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "platform/time/scheduler.h"

class AppointmentDetailContent;
class AppointmentDetailSwitcher;

class AppointmentDetailScreen final : public QWidget {
    Q_OBJECT
public:
    using ContentBuilder = std::function<AppointmentDetailContent*(const AppointmentWithDetails&)>;

    AppointmentDetailScreen(AppointmentWithDetails appointment, ContentBuilder builder, Scheduler& scheduler,
                            QWidget* parent = nullptr);

    AppointmentDetailSwitcher* switcher() const { return switcher_; }
    // The content of the appointment shown now.
    AppointmentDetailContent* content() const;

private:
    AppointmentDetailSwitcher* switcher_;
};
