// Editing the practice's day notes from a day head: one note per day, an empty text deletes it.

#include "app/ui/office/screens/calendar/calendar_view_model.h"


#include "app/data/services/appointmentfinder/holiday_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "platform/async/outcome.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;
namespace nav = calendar_navigation;

// The text offered for editing comes from dayNotes_ under the day's key, or is empty when that day
// has no note. A reply without a value ends here and changes nothing, whereas an empty string goes
// on to saveDayNote, which treats it as a deletion.
QCoro::Task<void> CalendarViewModel::openDayNoteDialog(DateTime day)
{
    if (!context())
        co_return;
    const auto alive = lifeToken();
    const auto found = dayNotes_.constFind(nav::dateKey(day));
    const QString current = found != dayNotes_.constEnd() ? found->note : QString();
    const std::optional<QString> holiday = d_.holidays ? d_.holidays->holidayLabel(day, officeZip_) : std::nullopt;
    // This copy of the shared pointer keeps the dialogs object alive while the coroutine waits,
    // even if the view model goes away meanwhile.
    const std::shared_ptr<CalendarDialogs> dialogs = d_.dialogs;
    const std::optional<QString> text = co_await dialogs->editDayNote(context(), day, current, holiday);
    // The life token has to be asked before any member is touched again, because the view model
    // may have been destroyed while the dialog was open.
    if (!alive || !text)
        co_return;
    co_await saveDayNote(day, *text);
}

QCoro::Task<void> CalendarViewModel::saveDayNote(DateTime day, QString text)
{
    const auto alive = lifeToken();
    // Both the view model and its widget may have gone by the time a save fails, so the message is
    // dropped then. Holding alive by reference works because it lives in the same coroutine frame
    // as this lambda.
    const auto toastError = [this, &alive](const QString& message) {
        if (alive && contextMounted())
            toastService().logError(context(), message);
    };
    const QString trimmed = text.trimmed();
    const auto found = dayNotes_.constFind(nav::dateKey(day));
    // A copy, not the iterator, is carried through the waits below, since dayNotes_ may change
    // while the coroutine is suspended.
    const std::optional<CalendarDayNote> existing =
        found != dayNotes_.constEnd() ? std::optional<CalendarDayNote>(*found) : std::nullopt;
    if (!officeId_) {
        if (hasDialogParent())
            toastService().logError(context(), u"Praxisdaten konnten nicht geladen werden."_s);
        co_return;
    }
    const qint64 officeId = *officeId_;
    const std::shared_ptr<UniversalEntityService> entities = d_.entities;
    const Clock& clock = *d_.clock;
    std::exception_ptr failure;
    try {
        if (trimmed.isEmpty()) {
            // Blank text for a day without a stored note leaves nothing to delete, so it ends
            // without a message.
            if (!existing || !existing->id)
                co_return;
            const bool removed = co_await entities->remove<CalendarDayNote>(*existing->id);
            // The row in the dao is deleted after the service has reported success. A refused
            // removal leaves that row in place and shows the error.
            if (removed) {
                QCoro::Task<void> drop = entities->getConfig<CalendarDayNote>().dao->deleteById(*existing->id);
                co_await std::move(drop);
                if (alive && contextMounted())
                    toastService().logInfo(context(), u"Tagesnotiz gelöscht."_s);
            } else {
                toastError(u"Tagesnotiz konnte nicht gelöscht werden."_s);
            }
            co_return;
        }
        const DateTime stamp = DateTime::now(clock);
        if (existing && existing->id) {
            // An update sends just the changed fields. Setting deleted to false brings back a row
            // that still carries the mark.
            Row fields = Row::object();
            fields["note"] = trimmed.toStdString();
            fields["updated_at"] = stamp.toUtc().toIso8601String().toStdString();
            fields["deleted"] = false;
            const bool updated = co_await entities->updateFields<CalendarDayNote>(*existing->id, std::move(fields));
            if (!updated) {
                toastError(u"Tagesnotiz konnte nicht gespeichert werden."_s);
                co_return;
            }
            // The dao takes a whole entity, so the known note is copied and given the same changes
            // as the fields above; its id, office, date and creation time stay as they were.
            CalendarDayNote note = *existing;
            note.note = trimmed;
            note.updatedAt = stamp;
            note.deleted = false;
            QCoro::Task<void> store = entities->getConfig<CalendarDayNote>().dao->insertOrUpdate(std::move(note));
            co_await std::move(store);
        } else {
            CalendarDayNote note;
            note.officeId = officeId;
            // The note belongs to a local calendar day, so the time is cut off: 14:30 on the 3rd
            // is stored as the 3rd.
            note.date = day.toLocal().dateOnly();
            note.note = trimmed;
            note.createdAt = stamp;
            note.updatedAt = stamp;
            const std::optional<CalendarDayNote> added = co_await entities->add(std::move(note));
            if (!added) {
                toastError(u"Tagesnotiz konnte nicht gespeichert werden."_s);
                co_return;
            }
            // What add returned is stored, not the local note, which was moved from in the call.
            QCoro::Task<void> store = entities->getConfig<CalendarDayNote>().dao->insertOrUpdate(*added);
            co_await std::move(store);
        }
        if (alive && contextMounted())
            toastService().logInfo(context(), u"Tagesnotiz gespeichert."_s);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        toastError(u"Tagesnotiz konnte nicht gespeichert werden."_s);
        devLog(u"❌ Failed to save calendar day note: "_s + describeError(failure));
    }
}
