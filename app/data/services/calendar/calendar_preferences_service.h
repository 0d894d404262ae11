#pragma once

// The office calendar's three remembered choices on this device (layout, weekends shown, therapists as
// columns), so that it opens as it was left. Device-wide, never sent to the backend; what an absent value
// means is the calendar's decision. The selected ids are also offered as a value stream that always has a
// current value (none at first).

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>

#include "app/data/services/calendar/calendar_view_mode.h"
#include "platform/reactive/subjects.h"

class Preferences;

class CalendarPreferencesService {
public:
    static const QString kViewModeKey;           // "calendar_main_view_mode"
    static const QString kWeekendFilterKey;      // "calendar_main_weekend_filter"
    static const QString kSelectedTherapistsKey; // "calendar_main_selected_therapist_ids"

    explicit CalendarPreferencesService(std::shared_ptr<Preferences> preferences);
    ~CalendarPreferencesService();

    // None when nothing is stored or the stored name is no mode ("month").
    QCoro::Task<std::optional<CalendarViewMode>> getViewMode();
    QCoro::Task<void> setViewMode(CalendarViewMode mode);
    QCoro::Task<std::optional<bool>> getWeekendFilterEnabled();
    QCoro::Task<void> setWeekendFilterEnabled(bool enabled);
    // None when nothing is stored; otherwise the stored texts that read as integers, in stored order.
    QCoro::Task<std::optional<QList<qint64>>> getSelectedTherapistIds();
    // Stores the ids as decimal texts in this order; then they become the stream's current value.
    QCoro::Task<void> setSelectedTherapistIds(QList<qint64> ids);

    const BehaviorSubject<std::optional<QList<qint64>>>& selectedTherapistIds() const { return selectedIds_; }

private:
    std::shared_ptr<Preferences> preferences_;
    BehaviorSubject<std::optional<QList<qint64>>> selectedIds_{std::optional<QList<qint64>>()};
};

// Registered beside the preferences; it has no state and no operations.
class CalendarConnectionService {
public:
    virtual ~CalendarConnectionService() = default;
};
