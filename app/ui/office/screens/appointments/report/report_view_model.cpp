/*
 * Holds the report text and decides when it becomes a draft, a saved report or a new text in the
 * field. Edits restart a short timer that stores or clears the draft, and closing runs a pending
 * write at once. Saving, cancelling and discarding stop that timer before they clear the draft,
 * otherwise a late write would bring it back. Coroutines that wait for a service check a life
 * token afterwards, as the object may be gone by then.
 */
#include "app/ui/office/screens/appointments/report/report_view_model.h"

#include "app/data/entities/appointment.h"
#include "app/data/services/appointments/report_draft_service.h"
#include "app/data/services/appointments/report_improver_helper.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/async/detach.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

// savedText_ is trimmed while text_ keeps its blanks, so comparisons between them trim text_
// first; added spaces at the end alone do not count as a change.
ReportViewModel::ReportViewModel(Dependencies dependencies, Arguments arguments, QObject* parent)
    : StateViewModel<ReportState>(ReportState{.appointmentId = arguments.appointmentId}, dependencies.toasts, parent),
      d_(std::move(dependencies)),
      text_(arguments.initialReport.value_or(QString())),
      savedText_(arguments.initialReport.value_or(QString()).trimmed()),
      previousReport_(arguments.previousReport.value_or(QString())),
      finding_(arguments.finding.value_or(QString())),
      appointmentStatus_(arguments.appointmentStatus),
      appointmentStart_(arguments.appointmentStart)
{
    detach(restoreDraft());
    focusTimer_ = d_.scheduler->singleShot(kFocusDelay, [this] { emit focusRequested(); });
}

ReportViewModel::~ReportViewModel()
{
    close();
}

bool ReportViewModel::pageShown() const
{
    return !closed_ && !isDisposed();
}

// The start itself counts as begun: for 10:00, saving at 10:00 completes the appointment, saving
// at 9:59 does not. An empty report or an unknown start never completes it.
bool ReportViewModel::marksCompleted(const QString& text) const
{
    return !text.trimmed().isEmpty() && appointmentStatus_ == u"planned"_s && appointmentStart_
           && !appointmentStart_->isAfter(DateTime::now(*d_.clock));
}

bool ReportViewModel::keepsPlannedStatus() const
{
    return appointmentStatus_ == u"planned"_s && appointmentStart_ && appointmentStart_->isAfter(DateTime::now(*d_.clock));
}

QCoro::Task<void> ReportViewModel::restoreDraft()
{
    const LifeGuard::Token alive = lifeToken();
    const std::optional<QString> draft = d_.drafts->load(state().appointmentId);
    if (!alive || closed_ || !draft)
        co_return;
    // A draft equal to the saved report holds nothing new and is removed without showing the
    // notice.
    if (draft->trimmed() == savedText_) {
        d_.drafts->clear(state().appointmentId);
        co_return;
    }
    // Text that already differs from the saved report wins over the draft.
    if (text_.trimmed() != savedText_)
        co_return;
    replaceText(*draft);
    cancelDraftTimer();
    update([](ReportState& s) { s.draftRestored = true; });
}

void ReportViewModel::replaceText(const QString& text)
{
    // Assigned before the signal, so that the field's echo finds the same text in onTextEdited and
    // schedules nothing.
    text_ = text;
    emit textReplaced(text_);
}

void ReportViewModel::onTextEdited(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    scheduleDraftWrite();
}

void ReportViewModel::scheduleDraftWrite()
{
    if (closed_)
        return;
    // Each edit restarts the delay: edits at 0 and 300 ms lead to one write at 700 ms.
    draftTimer_.cancel();
    draftPending_ = true;
    draftTimer_ = d_.scheduler->singleShot(kDraftDelay, [this] { writeDraft(); });
}

void ReportViewModel::cancelDraftTimer()
{
    draftPending_ = false;
    // Dropping the handle cancels the timer; the timer may be the one running this.
    Subscription finished = std::exchange(draftTimer_, Subscription());
    finished.cancel();
}

void ReportViewModel::writeDraft()
{
    cancelDraftTimer();
    // Returning to the saved text removes the draft, so the next visit has nothing to restore.
    if (text_.trimmed() == savedText_)
        d_.drafts->clear(state().appointmentId);
    else
        d_.drafts->save(state().appointmentId, text_);
}

void ReportViewModel::applyPreviousReport()
{
    replaceText(previousReport_.trimmed());
    // The echo from the field is ignored as unchanged, so the draft write has to be scheduled
    // here.
    scheduleDraftWrite();
    notifyListeners();
}

QCoro::Task<void> ReportViewModel::discardDraft()
{
    cancelDraftTimer();
    replaceText(savedText_);
    update([](ReportState& s) { s.draftRestored = false; });
    d_.drafts->clear(state().appointmentId);
    co_return;
}

QCoro::Task<void> ReportViewModel::cancel()
{
    // With no write pending and the draft cleared, the close() that follows the page's end cannot
    // store the cancelled text again.
    cancelDraftTimer();
    d_.drafts->clear(state().appointmentId);
    if (pageShown() && d_.close)
        d_.close(std::nullopt);
    co_return;
}

void ReportViewModel::close()
{
    // Both the page and the destructor call this; only the first call has an effect.
    if (closed_)
        return;
    closed_ = true;
    // The last keystrokes before leaving still reach the store.
    if (draftPending_)
        writeDraft();
    cancelDraftTimer();
    focusTimer_.cancel();
}

QCoro::Task<void> ReportViewModel::saveReport()
{
    if (state().isSaving)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    update([](ReportState& s) { s.isSaving = true; });
    // The text is fixed before waiting, so the toast, the result and savedText_ refer to what was
    // really sent.
    const QString text = text_.trimmed();
    Row fields = Row::object();
    fields["report"] = text.toStdString();
    fields["report_updated_at"] = DateTime::now(*d_.clock).toUtc().toIso8601String().toStdString();
    if (marksCompleted(text))
        fields["status"] = "completed";
    bool ok = false;
    try {
        ok = co_await d_.entities->updateFields<Appointment>(state().appointmentId, std::move(fields));
    } catch (...) {
        // An exception is treated like a refused update: the error is shown and the draft stays.
        ok = false;
    }
    if (!alive)
        co_return;
    if (ok) {
        savedText_ = text;
        cancelDraftTimer();
        d_.drafts->clear(state().appointmentId);
        update([](ReportState& s) { s.draftRestored = false; });
    }
    // If the page was closed during the save, the outcome is still recorded above, but no toast
    // appears and nothing is closed.
    if (pageShown()) {
        if (ok) {
            toastService().logInfo(dialogParent(), u"Bericht gespeichert."_s);
            update([](ReportState& s) { s.isSaving = false; });
            if (d_.close)
                d_.close(text);
            co_return;
        }
        toastService().logError(dialogParent(), u"Bericht konnte nicht gespeichert werden."_s);
    }
    update([](ReportState& s) { s.isSaving = false; });
}

QCoro::Task<void> ReportViewModel::improveReportWithAi()
{
    if (improving_)
        co_return;
    const QString text = text_.trimmed();
    if (text.isEmpty()) {
        toastService().logError(dialogParent(), u"Bitte zuerst einen Berichtstext eingeben."_s);
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    improving_ = true;
    // improving_ is not part of ReportState, so listeners must be notified by hand, here and at
    // the end.
    notifyListeners();
    if (d_.tracking)
        d_.tracking->track(u"scanner_used"_s, Row{{"type", "ki"}});
    try {
        const std::optional<QString> result = co_await d_.improver->improveReport(text, finding_);
        if (!alive)
            co_return;
        if (!result || result->trimmed().isEmpty()) {
            if (pageShown())
                toastService().logError(dialogParent(), u"KI konnte keinen Bericht erzeugen."_s);
        } else {
            replaceText(result->trimmed());
            scheduleDraftWrite();
            if (pageShown())
                toastService().logInfo(dialogParent(), u"Bericht mit KI verbessert."_s);
        }
    } catch (...) {
        // The object may also be gone when the service throws, so the token is checked before any
        // member is touched.
        if (!alive)
            co_return;
        if (pageShown())
            toastService().logError(dialogParent(), u"KI-Verbesserung fehlgeschlagen."_s);
    }
    improving_ = false;
    notifyListeners();
}
