/*
 * Words the conflict dialogs in German and runs the questions that lead from a list of conflicts
 * to a yes or no. The reassignment service splits the conflicts into transferable and remaining
 * ones; this plan feeds both the dialog's lines and the final transfer. The questions come first
 * and a run makes at most one write, cancelAll or applyTransfer, as its last step. The window can
 * close while the coroutine is suspended, so it is tested again before the next dialog or toast.
 */
#include "app/ui/office/screens/shared/appointment_conflict_flow.h"

#include <algorithm>

#include "app/data/services/notify/toast_service.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace appointment_conflict_texts {

namespace {

// Just 1 takes the singular; 0 takes the plural, as German does.
QString count(int number, const QString& one, const QString& many)
{
    return number == 1 ? one : many;
}

} // namespace

// The opening and closing lines always appear, while a group of size 0 gets no line. With 3
// transferable and 1 remaining, total is 4 and the two group lines read "3 können" and "1 kann".
QStringList conflictDialogLines(const AppointmentTransferPlan& plan, const Therapist& source, AppointmentConflictCause cause)
{
    const int automatic = static_cast<int>(plan.transferable.size());
    const int manual = static_cast<int>(plan.remaining.size());
    const int total = automatic + manual;
    QStringList lines;
    if (cause == AppointmentConflictCause::workingHours) {
        lines << QString::number(total) + count(total, u" geplanter Termin liegt"_s, u" geplante Termine liegen"_s) +
                     u" außerhalb der neuen Arbeitszeit:"_s;
        // The plan keeps two separate lists, so they are joined in a copy and sorted by start to
        // list the appointments in order of time. The sort is stable: at the same start a
        // transferable one stays ahead of a remaining one.
        std::vector<AppointmentWithDetails> all = plan.transferable;
        all.insert(all.end(), plan.remaining.begin(), plan.remaining.end());
        std::stable_sort(all.begin(), all.end(), [](const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
            return a.appointment.start.isBefore(b.appointment.start);
        });
        constexpr int kListed = 5;
        // The smaller bound keeps the index inside the list: a total of 3 gives three lines, a
        // total of 7 gives five lines and "… und 2 weitere".
        for (int i = 0; i < std::min(total, kListed); ++i) {
            const DateTime start = all[std::size_t(i)].appointment.start.toLocal();
            QString line = u"• "_s + DateTimeFormatting::formattedDate(start) + u", "_s +
                           DateTimeFormatting::formattedTime(start) + u" Uhr"_s;
            // Without a name the line ends after the time, with no dangling dash.
            if (const QString name = all[std::size_t(i)].patient.formattedName(); !name.isEmpty())
                line += u" – "_s + name;
            lines << line;
        }
        if (total > kListed)
            lines << u"… und "_s + QString::number(total - kListed) + u" weitere"_s;
    } else {
        lines << source.formattedName() + u" hat "_s + QString::number(total) + u" zukünftige "_s +
                     count(total, u"Termin"_s, u"Termine"_s) + u" in diesem Zeitraum."_s;
    }
    if (automatic > 0)
        lines << QString::number(automatic) + u" "_s + count(automatic, u"kann"_s, u"können"_s) +
                     u" automatisch an Therapeuten mit gleicher Rolle übertragen werden."_s;
    if (manual > 0)
        lines << QString::number(manual) + u" "_s + count(manual, u"kann"_s, u"können"_s) +
                     u" nicht automatisch übertragen werden (kein freier Therapeut mit gleicher Rolle) — du wählst anschließend, wer "_s +
                     count(manual, u"ihn"_s, u"sie"_s) + u" übernimmt."_s;
    lines << u"Mit „Ignorieren“ wird die Änderung trotzdem gespeichert und die Termine bleiben unverändert."_s;
    return lines;
}

// A plan with both kinds keeps "übertragen"; the wording changes only when nothing can move
// automatically.
QString transferButtonLabel(const AppointmentTransferPlan& plan)
{
    return plan.transferable.empty() ? u"An andere übergeben"_s : u"An andere übertragen"_s;
}

QString transferTargetText(const Therapist& source, int number)
{
    return u"Für "_s + QString::number(number) + u" "_s + count(number, u"Termin"_s, u"Termine"_s) +
           u" gibt es keinen freien Therapeuten mit gleicher Rolle wie "_s + source.formattedName() +
           u". Bitte wähle, wer die Termine übernimmt."_s;
}

// Expects unfit to be at least 1, which the flow ensures by asking only for a non-empty list. One
// unfit appointment reads "Ein Termin liegt bei" and drops the total; 2 of 5 reads "2 von 5
// Terminen liegen bei".
QString unfitText(const Therapist& target, int unfit, int total)
{
    const QString ending =
        u" außerhalb der Arbeitszeit, in einer Abwesenheit, in einem Meeting oder auf einem bestehenden Termin. Trotzdem übergeben?"_s;
    if (unfit == 1)
        return u"Ein Termin liegt bei "_s + target.formattedName() + ending;
    return QString::number(unfit) + u" von "_s + QString::number(total) + u" Terminen liegen bei "_s +
           target.formattedName() + ending;
}

} // namespace appointment_conflict_texts

namespace {

// QPointer turns null when the widget is destroyed, so the null test has to precede isVisible(). A
// hidden window counts as gone too.
bool mounted(const QPointer<QWidget>& context)
{
    return context && context->isVisible();
}

} // namespace

// The arguments are taken by value because the coroutine outlives the caller's statement;
// references could dangle after the first suspension.
QCoro::Task<bool> resolveAppointmentConflictsFlow(QPointer<QWidget> context, std::vector<AppointmentWithDetails> conflicts,
                                                  Therapist source, AppointmentConflictFlow flow,
                                                  AppointmentConflictCause cause)
{
    if (conflicts.empty() || !source.id)
        co_return true;
    const qint64 sourceId = *source.id;
    AppointmentTransferPlan plan = co_await flow.reassignment->planTransfer(sourceId, conflicts);
    if (!mounted(context))
        co_return false;
    const std::optional<AppointmentConflictAction> action =
        co_await flow.dialogs->showAppointmentConflictDialog(context, plan, source, cause);
    // A dismissed dialog counts as abort. If the window has gone, the chosen action is dropped as
    // well, before anything is written.
    if (!action || *action == AppointmentConflictAction::abort || !mounted(context))
        co_return false;
    if (*action == AppointmentConflictAction::ignore)
        co_return true;
    if (*action == AppointmentConflictAction::cancelAll) {
        const bool cancelled = co_await flow.reassignment->cancelAll(conflicts);
        // The window only decides about the toast. The result is returned either way, since the
        // write has already been tried.
        if (!cancelled && mounted(context))
            flow.toasts->logError(context, u"Termine konnten nicht abgesagt werden."_s);
        co_return cancelled;
    }

    // Stays empty when the plan has no remaining appointments; applyTransfer then gets no fallback
    // therapist.
    std::optional<qint64> fallback;
    if (!plan.remaining.empty()) {
        const std::vector<TherapistWithDetails> all = co_await flow.therapists();
        QList<Therapist> candidates;
        for (const TherapistWithDetails& entry : all) {
            const Therapist& therapist = entry.therapist;
            // The id is tested before it is read, and the source is left out so that the
            // appointments cannot go back to the same therapist.
            if (!therapist.deleted && therapist.active && therapist.id && *therapist.id != sourceId)
                candidates << therapist;
        }
        if (!mounted(context))
            co_return false;
        // Without a candidate the whole transfer is refused, including the part that could have
        // moved automatically.
        if (candidates.isEmpty()) {
            flow.toasts->logError(context, u"Kein anderer Therapeut für die Übergabe vorhanden."_s);
            co_return false;
        }
        const int remaining = static_cast<int>(plan.remaining.size());
        const std::optional<Therapist> target =
            co_await flow.dialogs->showTransferTargetDialog(context, source, remaining, candidates);
        if (!target || !target->id || !mounted(context))
            co_return false;
        // Only the remaining appointments are checked against the chosen therapist, as the choice
        // was asked for these alone.
        const std::vector<AppointmentWithDetails> unfit = co_await flow.reassignment->unfitForTarget(plan.remaining, *target->id);
        if (!mounted(context))
            co_return false;
        if (!unfit.empty()) {
            const bool confirmed = co_await flow.dialogs->confirmUnfitTransfer(
                context, appointment_conflict_texts::unfitText(*target, static_cast<int>(unfit.size()), remaining));
            if (!confirmed || !mounted(context))
                co_return false;
        }
        // Set only once the target fits or the user has confirmed the misfits.
        fallback = target->id;
    }
    // The plan is moved away here, so nothing after this line may read it.
    const bool transferred = co_await flow.reassignment->applyTransfer(std::move(plan), fallback);
    if (!transferred && mounted(context))
        flow.toasts->logError(context, u"Termine konnten nicht übertragen werden."_s);
    co_return transferred;
}
