#pragma once

// A therapist's dated shifts (roster mode), edited as a whole in memory and written in one step: every
// shift row of the therapist is replaced by the edited plan, after the appointments the new plan leaves
// uncovered were resolved.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>

#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/time_range.h"
#include "app/ui/office/screens/shared/appointment_conflict_flow.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/time/clock.h"

class TextController;
class UniversalOneToManyService;

struct ShiftScheduleState {
    // Local midnight of each day -> its shifts, sorted by start.
    std::map<DateTime, QList<TimeRange>> shiftsPerDate;

    bool operator==(const ShiftScheduleState&) const = default;
};

class ShiftScheduleViewModel final : public StateViewModel<ShiftScheduleState> {
    Q_OBJECT
public:
    struct Dependencies {
        TherapistWithDetails therapist;
        std::function<QCoro::Task<qint64>()> officeId;
        std::shared_ptr<UniversalOneToManyService> children;
        AppointmentConflictFlow conflicts;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
    };

    explicit ShiftScheduleViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~ShiftScheduleViewModel() override;

    const TherapistWithDetails& therapist() const { return d_.therapist; }
    const std::shared_ptr<TextController>& freeText() const { return freeText_; }

    // The days in ascending order.
    QList<DateTime> sortedDates() const;
    // Sets one day (an empty list removes it); a different previous date is removed (the day moved).
    void upsertDay(const DateTime& date, QList<TimeRange> ranges, std::optional<DateTime> previousDate = std::nullopt);
    void deleteDay(const DateTime& date);
    // Days the text names replace their shifts; a day read as free stays without shifts.
    void applyFreeText(const QString& text);
    // True when the plan was stored.
    QCoro::Task<bool> save();
    // The day a new entry proposes: the day after today, or after the last planned day when that is not
    // in the past.
    DateTime nextDefaultDate() const;

private:
    static std::map<DateTime, QList<TimeRange>> initialShifts(const TherapistWithDetails& therapist);

    Dependencies d_;
    std::shared_ptr<TextController> freeText_;
};
