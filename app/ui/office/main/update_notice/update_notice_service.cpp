/*
 * Keeps one day key in the preferences and compares it with today's key. The check writes nothing,
 * so callers must mark the day themselves.
 */
#include "app/ui/office/main/update_notice/update_notice_service.h"

#include <QDateTime>

UpdateNoticeService::UpdateNoticeService(std::shared_ptr<Preferences> preferences, const Clock& clock)
    : preferences_(std::move(preferences)), clock_(clock)
{
}

QString UpdateNoticeService::dayKey(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

bool UpdateNoticeService::shouldShow(const std::optional<QString>& lastShownKey, const QString& todayKey)
{
    return !lastShownKey || *lastShownKey != todayKey;
}

QString UpdateNoticeService::todayKey() const
{
    // Microseconds divided by 1000 give the milliseconds Qt expects. The date is taken in local
    // time, so the key changes at local midnight.
    return dayKey(QDateTime::fromMSecsSinceEpoch(clock_.nowMicros() / 1000).toLocalTime().date());
}

QCoro::Task<bool> UpdateNoticeService::shouldShowToday() const
{
    co_return shouldShow(preferences_->getString(kLastShownKey), todayKey());
}

QCoro::Task<void> UpdateNoticeService::markShownToday()
{
    preferences_->setString(kLastShownKey, todayKey());
    // With no co_await in the body, this statement is what makes the function a coroutine.
    co_return;
}
