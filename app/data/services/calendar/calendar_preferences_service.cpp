/*
 * Maps the calendar's remembered choices to entries of the device preferences and back. Each
 * getter reads the preferences afresh and leaves the stream alone, so the stream holds none until
 * setSelectedTherapistIds() is first called, even when ids are stored. No body awaits anything,
 * and QCoro starts its tasks eagerly, so the read or write is done when the call returns.
 */
#include "app/data/services/calendar/calendar_preferences_service.h"

#include <QStringList>

#include "platform/prefs/preferences.h"

using namespace Qt::StringLiterals;

// These names address values already stored on devices; under a changed name the earlier choice
// would no longer be found.
const QString CalendarPreferencesService::kViewModeKey = u"calendar_main_view_mode"_s;
const QString CalendarPreferencesService::kWeekendFilterKey = u"calendar_main_weekend_filter"_s;
const QString CalendarPreferencesService::kSelectedTherapistsKey = u"calendar_main_selected_therapist_ids"_s;

CalendarPreferencesService::CalendarPreferencesService(std::shared_ptr<Preferences> preferences)
    : preferences_(std::move(preferences))
{
}

CalendarPreferencesService::~CalendarPreferencesService()
{
    selectedIds_.close();
}

QCoro::Task<std::optional<CalendarViewMode>> CalendarPreferencesService::getViewMode()
{
    const std::optional<QString> name = preferences_->getString(kViewModeKey);
    co_return name ? calendarViewModeNamed(*name) : std::nullopt;
}

QCoro::Task<void> CalendarPreferencesService::setViewMode(CalendarViewMode mode)
{
    preferences_->setString(kViewModeKey, calendarViewModeName(mode));
    co_return;
}

QCoro::Task<std::optional<bool>> CalendarPreferencesService::getWeekendFilterEnabled()
{
    co_return preferences_->getBool(kWeekendFilterKey);
}

QCoro::Task<void> CalendarPreferencesService::setWeekendFilterEnabled(bool enabled)
{
    preferences_->setBool(kWeekendFilterKey, enabled);
    co_return;
}

QCoro::Task<std::optional<QList<qint64>>> CalendarPreferencesService::getSelectedTherapistIds()
{
    const std::optional<QStringList> stored = preferences_->getStringList(kSelectedTherapistsKey);
    // Nothing stored stays distinct from a stored list without readable ids, which gives an empty
    // list.
    if (!stored)
        co_return std::nullopt;
    QList<qint64> ids;
    for (const QString& text : *stored) {
        bool ok = false;
        // Base 10 is fixed, so "012" reads as 12 and not as octal; "12a" or a number beyond 64
        // bits is skipped.
        const qint64 id = text.toLongLong(&ok, 10);
        if (ok)
            ids.append(id);
    }
    co_return ids;
}

QCoro::Task<void> CalendarPreferencesService::setSelectedTherapistIds(QList<qint64> ids)
{
    QStringList texts;
    for (const qint64 id : ids)
        texts << QString::number(id);
    // Storing precedes publishing, so a listener that reads the preferences back finds the new
    // list. The ids are moved away last, after the loop has read them; once the stream is closed
    // they are still stored.
    preferences_->setStringList(kSelectedTherapistsKey, texts);
    if (!selectedIds_.isClosed())
        selectedIds_.add(std::optional<QList<qint64>>(std::move(ids)));
    co_return;
}
