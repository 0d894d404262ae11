/*
 * Each change to the overlay state is built as a modified copy of the current one and goes through
 * setState, which stores it and then notifies the listeners. start comes first, since the other
 * mutators do nothing while inactive. Label and fraction are computed from the state on demand.
 */
#include "app/data/services/sync/sync_progress_service.h"

#include <algorithm>

#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

QString groupedThousands(qint64 number)
{
    return DateTimeFormatting::germanLocale().toString(number);
}

SyncProgressState SyncProgressState::copyWith(std::optional<QString> newMessage, const Changes& changes) const
{
    SyncProgressState next;
    next.isActive = changes.isActive.value_or(isActive);
    next.completed = changes.completed.value_or(completed);
    next.total = changes.total.value_or(total);
    next.title = defaultTitle();
    // An absent message keeps the old one, so passing nullopt cannot clear it.
    next.message = newMessage ? std::move(newMessage) : message;
    next.countsRows = changes.countsRows.value_or(countsRows);
    return next;
}

QString SyncProgressState::counterLabel() const
{
    if (countsRows)
        return groupedThousands(completed) + u" von "_s + groupedThousands(total) + u" Datensätzen"_s;
    return QString::number(completed) + u" / "_s + QString::number(total);
}

std::optional<double> SyncProgressState::progress() const
{
    if (total <= 0)
        return std::nullopt;
    // Dividing as doubles keeps the fraction: 3 of 4 gives 0.75, not 0.
    return std::clamp(double(completed) / double(total), 0.0, 1.0);
}

void SyncProgressService::start(const QString& message, qint64 totalSteps)
{
    // Has no active check, so calling it mid-run restarts at 0 and drops row counting.
    setState(state_.copyWith(message, {.completed = 0, .countsRows = false, .isActive = true, .total = totalSteps}));
}

void SyncProgressService::step(qint64 amount, std::optional<QString> message)
{
    if (!state_.isActive)
        return;
    // With 9 of 10 done, an amount of 3 stops at 10. A negative total is raised to 0 because
    // std::clamp needs its upper bound not below the lower.
    const qint64 completed = std::clamp<qint64>(state_.completed + amount, 0, std::max<qint64>(state_.total, 0));
    setState(state_.copyWith(std::move(message), {.completed = completed}));
}

void SyncProgressService::switchToRowCounting(std::optional<QString> message, qint64 totalRows)
{
    if (!state_.isActive || totalRows <= 0)
        return;
    // Steps already done are not rows, so the count restarts together with the unit.
    setState(state_.copyWith(std::move(message), {.completed = 0, .countsRows = true, .total = totalRows}));
}

void SyncProgressService::finish()
{
    if (!state_.isActive)
        return;
    setState(state_.copyWith(std::nullopt, {.isActive = false}));
}

void SyncProgressService::setState(SyncProgressState state)
{
    // Stored before notifying, so listeners that read state() see the new value.
    state_ = std::move(state);
    notifyListeners();
}
