#include "app/ui/office/screens/office/office_view_model.h"

#include "app/data/services/notify/toast_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/life_guard.h"

using namespace Qt::StringLiterals;

namespace {

const QStringList kToastWeekdays{u"Montag"_s,  u"Dienstag"_s, u"Mittwoch"_s, u"Donnerstag"_s,
                            u"Freitag"_s, u"Samstag"_s,  u"Sonntag"_s};

} // namespace

OfficeViewModel::OfficeViewModel(Dependencies dependencies, QObject* parent)
    : StateViewModel<OfficeState>(OfficeState{}, dependencies.toasts, parent), d_(std::move(dependencies))
{
    listenTo(d_.meetings, [this](const std::vector<TherapistMeeting>& rows) {
        std::vector<TherapistMeeting> meetings;
        for (const TherapistMeeting& meeting : rows) {
            if (!meeting.deleted)
                meetings.push_back(meeting);
        }
        update([&](OfficeState& s) {
            s.meetings = std::move(meetings);
            ++s.revision;
        });
    });
}

OfficeViewModel::~OfficeViewModel() = default;

DateTime OfficeViewModel::nextOccurrenceOfWeekday(int weekday) const
{
    const QDate today = DateTime::now(*d_.clock).toLocal().toQDate();
    // Calendar days, so a clock change in between never shifts the day.
    const int days = (((weekday + 1) - today.dayOfWeek()) % 7 + 7) % 7;
    const QDate day = today.addDays(days);
    return DateTime::local(day.year(), day.month(), day.day());
}

QCoro::Task<void> OfficeViewModel::onSaveMeeting(int weekday, TimeOfDay startTime, TimeOfDay endTime, QString title)
{
    const auto alive = lifeToken();
    QCoro::Task<qint64> asking = d_.officeId();
    const qint64 officeId = co_await asking;
    if (!alive)
        co_return;
    TherapistMeeting meeting;
    meeting.createdAt = DateTime::now(*d_.clock);
    meeting.officeId = officeId;
    meeting.title = title.trimmed();
    meeting.weekday = weekday;
    meeting.startTime = startTime;
    meeting.endTime = endTime;
    QCoro::Task<std::optional<TherapistMeeting>> adding = d_.children->add<TherapistMeeting>(meeting);
    const std::optional<TherapistMeeting> stored = co_await adding;
    if (!alive)
        co_return;
    if (!stored) {
        toastService().logError(dialogParent(), u"Meeting konnte nicht erstellt werden."_s);
        co_return;
    }
    if (d_.storeLocally) {
        try {
            QCoro::Task<void> storing = d_.storeLocally(*stored);
            co_await storing;
        } catch (...) {
            // The row arrives with the next synchronisation.
        }
        if (!alive)
            co_return;
    }
    toastService().logInfo(dialogParent(), u"Meeting erstellt — im Kalender ab "_s + kToastWeekdays.value(weekday) + u", "_s +
                                               DateTimeFormatting::formattedDate(nextOccurrenceOfWeekday(weekday)) + u'.');
}

QCoro::Task<void> OfficeViewModel::onUpdateMeeting(TherapistMeeting meeting)
{
    if (!meeting.id)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<bool> updating = d_.children->update<TherapistMeeting>(meeting);
    const bool updated = co_await updating;
    if (!alive)
        co_return;
    if (updated)
        toastService().logInfo(dialogParent(), u"Meeting aktualisiert."_s);
    else
        toastService().logError(dialogParent(), u"Meeting konnte nicht aktualisiert werden."_s);
}

QCoro::Task<void> OfficeViewModel::onDeleteMeeting(TherapistMeeting meeting)
{
    if (!meeting.id)
        co_return;
    const auto alive = lifeToken();
    QCoro::Task<bool> removing = d_.children->remove<TherapistMeeting>(*meeting.id);
    const bool removed = co_await removing;
    if (!alive)
        co_return;
    if (!removed) {
        toastService().logError(dialogParent(), u"Meeting konnte nicht gelöscht werden."_s);
        co_return;
    }
    if (d_.removeLocally) {
        try {
            QCoro::Task<void> removingLocally = d_.removeLocally(*meeting.id);
            co_await removingLocally;
        } catch (...) {
            // Ignored: the soft delete is stored; the list follows with the next delivery.
        }
        if (!alive)
            co_return;
    }
    toastService().logInfo(dialogParent(), u"Meeting gelöscht."_s);
}
