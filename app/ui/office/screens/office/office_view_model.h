#pragma once

// The practice page's logic. For now the weekly team meetings: the live list and creating, changing and
// deleting them, each reported by toast.

#include <functional>
#include <memory>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/therapist_meeting.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class UniversalOneToManyService;

struct OfficeState {
    std::vector<TherapistMeeting> meetings;
    // Bumped with every list from the stream: the rows themselves need no equality.
    qint64 revision = 0;

    bool operator==(const OfficeState& other) const { return revision == other.revision; }
};

class OfficeViewModel final : public StateViewModel<OfficeState> {
    Q_OBJECT
public:
    struct Dependencies {
        // Every meeting row, deleted ones included or not.
        Stream<std::vector<TherapistMeeting>> meetings;
        std::function<QCoro::Task<qint64>()> officeId;
        std::shared_ptr<UniversalOneToManyService> children;
        // The local meeting table; a failure there is ignored (the row comes with the next sync).
        std::function<QCoro::Task<void>(TherapistMeeting)> storeLocally;
        std::function<QCoro::Task<void>(qint64 id)> removeLocally;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
    };

    explicit OfficeViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~OfficeViewModel() override;

    QCoro::Task<void> onSaveMeeting(int weekday, TimeOfDay startTime, TimeOfDay endTime, QString title);
    QCoro::Task<void> onUpdateMeeting(TherapistMeeting meeting);
    QCoro::Task<void> onDeleteMeeting(TherapistMeeting meeting);
    // The next day from today on (today included) that falls on `weekday` (0 = Monday), at local midnight.
    DateTime nextOccurrenceOfWeekday(int weekday) const;

private:
    Dependencies d_;
};
