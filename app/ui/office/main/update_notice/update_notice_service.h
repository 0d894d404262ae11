#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include "platform/prefs/preferences.h"
#include "platform/time/clock.h"

// At most one update notice per local calendar day: the day it was last shown is kept in the device's
// preferences ("update_notice_last_shown"), read again on every call.
class UpdateNoticeService {
public:
    static inline const QString kLastShownKey = QStringLiteral("update_notice_last_shown");

    UpdateNoticeService(std::shared_ptr<Preferences> preferences, const Clock& clock);

    // "2024-03-07": year padded to 4 digits, month and day to 2.
    static QString dayKey(const QDate& date);
    // Whether a notice is due: the keys differ (no stored key counts as different).
    static bool shouldShow(const std::optional<QString>& lastShownKey, const QString& todayKey);

    QCoro::Task<bool> shouldShowToday() const;
    QCoro::Task<void> markShownToday();

private:
    QString todayKey() const;

    std::shared_ptr<Preferences> preferences_;
    const Clock& clock_;
};
