/*
 * Stores a treatment abort, its withdrawal and the follow-up flag on the open prescription, and
 * prints the back side and the appointment list. The three edits describe each change twice, as a
 * Row for the database and as Prescription::Changes for the screen, and hand both to
 * writePrescriptionFields, which touches the state only after the row is written. Every coroutine
 * takes a life token before its first co_await and tests it afterwards, because the view model may
 * be gone when it resumes.
 */
#include <algorithm>
#include <chrono>

#include <QScopeGuard>

#include "app/data/documents/gkv_back_side_pdf/gkv_back_side_pdf_service.h"
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"
#include "app/data/entities/row_rules.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

// `fields` and `changes` must describe the same values, as nothing here compares them. The answer
// is true only when the row was written and the view model still lives.
QCoro::Task<bool> PrescriptionDetailViewModel::writePrescriptionFields(Row fields, Prescription::Changes changes)
{
    // Without an id there is no row to address; the caller gets the same false as for a failed
    // write.
    if (!state().prescription || !state().prescription->prescription.id)
        co_return false;
    // Copied before the suspension, because the state may hold another prescription, or none, when
    // the write returns.
    const qint64 id = *state().prescription->prescription.id;
    const LifeGuard::Token alive = lifeToken();
    // The own shared_ptr keeps the service alive across the co_await even if the view model and
    // its dependencies go.
    const std::shared_ptr<UniversalEntityService> entities = dependencies_.entities;
    bool written = false;
    try {
        QCoro::Task<bool> writing = entities->updateFields<Prescription>(id, std::move(fields));
        written = co_await writing;
    } catch (...) {
        // The exception ends here and `written` stays false, so callers have a single failure
        // path.
        devLog(u"❌ Prescription fields not written: "_s + describeError(std::current_exception()));
    }
    // A dead view model also answers false, even if the row was stored. Callers therefore test
    // their own token before they report a failure.
    if (!alive || !written)
        co_return false;
    // The row may have gone meanwhile (another prescription attached): only its own copy changes.
    if (state().prescription && state().prescription->prescription.id == id) {
        update([&](PrescriptionDetailState& s) {
            s.prescription = s.prescription->copyWith({.prescription = s.prescription->prescription.copyWith(changes)});
        });
    }
    co_return true;
}

// Stores the moment and the trimmed reason of the abort; nothing changes on screen until the write
// has succeeded.
QCoro::Task<void> PrescriptionDetailViewModel::abortTreatment(QString reason)
{
    if (!state().prescription || !state().prescription->prescription.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    // One instant serves the row and the state, so both carry the same time.
    const DateTime now = DateTime::now(clock());
    const QString trimmed = reason.trimmed();
    // A reason of blanks counts as none: "  Umzug " is stored as "Umzug", "   " as null.
    const std::optional<QString> stored = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    Row fields = Row::object();
    fields["treatment_aborted_at"] = wr::utcTimestamp(now);
    fields["abort_reason"] = stored ? rowValue(*stored) : Row(nullptr);
    Prescription::Changes changes;
    changes.treatmentAbortedAt = now;
    // `clear` empties the field in the copy, whereas a change left unset keeps the old value.
    // Without it an earlier reason would stay on screen although the row holds null.
    if (stored)
        changes.abortReason = *stored;
    else
        changes.abortReason = clear;
    const bool written = co_await writePrescriptionFields(std::move(fields), changes);
    if (!alive)
        co_return;
    if (!written)
        toastService().logError(context(), u"Behandlungsabbruch konnte nicht gespeichert werden."_s);
    else
        toastService().logInfo(context(), u"Behandlungsabbruch dokumentiert."_s);
}

// Empties both columns together, so no reason is left behind without an abort. Success stays
// silent; only a failure raises a toast.
QCoro::Task<void> PrescriptionDetailViewModel::revertTreatmentAbort()
{
    if (!state().prescription || !state().prescription->prescription.id)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    Row fields = Row::object();
    fields["treatment_aborted_at"] = nullptr;
    fields["abort_reason"] = nullptr;
    Prescription::Changes changes;
    changes.treatmentAbortedAt = clear;
    changes.abortReason = clear;
    const bool written = co_await writePrescriptionFields(std::move(fields), changes);
    if (alive && !written)
        toastService().logError(context(), u"Abbruch konnte nicht zurückgenommen werden."_s);
}

QCoro::Task<void> PrescriptionDetailViewModel::setFollowUp(bool followUp)
{
    if (!state().prescription || !state().prescription->prescription.id)
        co_return;
    // Choosing the value that is already set causes no write.
    if (state().prescription->prescription.isFollowUp == followUp)
        co_return;
    const LifeGuard::Token alive = lifeToken();
    Row fields = Row::object();
    fields["is_follow_up"] = followUp;
    Prescription::Changes changes;
    changes.isFollowUp = followUp;
    const bool written = co_await writePrescriptionFields(std::move(fields), changes);
    if (alive && !written)
        toastService().logError(context(), u"Änderung konnte nicht gespeichert werden."_s);
}

// Prints one row per completed appointment, oldest first, with the treatment names joined by
// commas. Success brings no toast here.
QCoro::Task<void> PrescriptionDetailViewModel::printBackSideDocumentation()
{
    if (!state().prescription)
        co_return;
    QList<GkvBackSideRow> rows;
    std::vector<AppointmentWithDetails> completed;
    for (const AppointmentWithDetails& entry : state().appointments) {
        if (entry.appointment.appointmentStatus() == AppointmentStatus::completed)
            completed.push_back(entry);
    }
    // Stable, so appointments with the same start keep the order they have in the state.
    std::stable_sort(completed.begin(), completed.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
        return a.appointment.start < b.appointment.start;
    });
    for (const AppointmentWithDetails& entry : completed) {
        QStringList names;
        for (const Treatment& treatment : entry.treatments)
            names.append(treatment.name);
        // The cast cuts off seconds: 09:00:00 to 09:25:40 counts as 25 minutes.
        const auto minutes =
            std::chrono::duration_cast<std::chrono::minutes>(entry.appointment.end.difference(entry.appointment.start));
        rows.append(GkvBackSideRow{.date = entry.appointment.start,
                                   .service = names.join(u", "_s),
                                   .minutes = int(minutes.count()),
                                   .homeVisit = entry.appointment.homeVisit});
    }
    const LifeGuard::Token alive = lifeToken();
    // With nothing completed the call ends before the PDF service is asked, and the toast gives
    // the reason instead of a general failure.
    if (rows.isEmpty()) {
        toastService().logBlocked(
            context(), u"Noch keine stattgefundenen Termine — die Rückseite dokumentiert nur erbrachte Behandlungen."_s);
        co_return;
    }
    const std::shared_ptr<GkvBackSidePdfService> pdfs = dependencies_.backSidePdfs;
    bool produced = false;
    // A missing service leaves `produced` false and so ends in the same error toast as a failed
    // print.
    if (pdfs) {
        try {
            QCoro::Task<bool> printing =
                pdfs->printBackSide(state().patient.patient, state().prescription->prescription, std::move(rows));
            produced = co_await printing;
        } catch (...) {
            devLog(u"❌ Back side not printed: "_s + describeError(std::current_exception()));
        }
    }
    // A back side that never came out must not pass for printed.
    if (alive && !produced)
        toastService().logError(context(), u"Dokument konnte nicht erstellt werden."_s);
}

// Cancelled appointments alone are enough, because printAppointments hands them over as the
// additional list.
bool PrescriptionDetailViewModel::hasPrintableAppointments() const
{
    return !state().appointments.empty() || !state().canceledAppointments.empty();
}

QCoro::Task<void> PrescriptionDetailViewModel::printAppointments()
{
    // A second call while the first is suspended returns at once. The flag is set before any
    // co_await, so no other call can slip in between.
    if (isPrintingAppointments_)
        co_return;
    isPrintingAppointments_ = true;
    notifyListeners();
    const LifeGuard::Token alive = lifeToken();
    // The guard lives in the coroutine frame and resets the flag on each way out, early returns
    // included. It tests its own token copy first, as `this` may no longer exist by then.
    const auto done = qScopeGuard([this, alive] {
        if (!alive)
            return;
        isPrintingAppointments_ = false;
        notifyListeners();
    });
    // The prescribed number is read from the form field, so an edit not yet saved counts; an empty
    // or unreadable field gives 0.
    PrescriptionAppointmentsRequest request{
        .appointments = state().appointments,
        .additional = state().canceledAppointments,
        .prescribedTotal =
            int(prescription_form::parsedInteger(field(PrescriptionFormField::numberOfAppointments).text()).value_or(0)),
        .patient = state().patient,
        .prescription = state().prescription,
    };
    const std::shared_ptr<PrescriptionAppointmentsPdfService> pdfs = dependencies_.appointmentListPdfs;
    bool produced = false;
    bool failed = false;
    if (pdfs) {
        try {
            QCoro::Task<bool> printing = pdfs->printAppointments(std::move(request));
            produced = co_await printing;
        } catch (...) {
            failed = true;
            devLog(u"❌ Appointment list not printed: "_s + describeError(std::current_exception()));
        }
    }
    if (!alive)
        co_return;
    // Three outcomes: an exception is reported as failed printing, true as filed, and false or a
    // missing service as a document that could not be created.
    if (failed)
        toastService().logError(context(), u"Drucken der Termine fehlgeschlagen."_s);
    else if (produced)
        toastService().logInfo(context(), u"Terminübersicht abgelegt unter den Dokumenten des Patienten."_s);
    else
        toastService().logError(context(), u"Terminübersicht konnte nicht erstellt werden."_s);
}
