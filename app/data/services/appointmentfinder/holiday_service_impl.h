#pragma once

// Holidays are computed per state and year from fixed dates and Easter Sunday and kept for the life of the
// service; nothing is ever evicted (16 states × the years asked for stay small).

#include <map>
#include <utility>
#include <vector>

#include <QDate>

#include "app/data/services/appointmentfinder/holiday_service.h"

class HolidayServiceImpl final : public HolidayService {
public:
    bool isHoliday(const DateTime& date, const std::optional<QString>& postalCode) override;
    bool isHoliday(const DateTime& date, GermanFederalState state) override;
    std::set<DateTime> holidaysInRange(const DateTime& start, const DateTime& end,
                                       const std::optional<QString>& postalCode) override;
    std::set<DateTime> holidaysInRange(const DateTime& start, const DateTime& end, GermanFederalState state) override;
    QList<DateTimeRange> getHolidayRanges(const std::optional<QString>& postalCode, const DateTimeRange& range) override;
    QList<DateTimeRange> getHolidayRanges(GermanFederalState state, const DateTimeRange& range) override;
    std::optional<QString> holidayLabel(const DateTime& date, const std::optional<QString>& postalCode) override;
    std::optional<QString> holidayLabel(const DateTime& date, GermanFederalState state) override;

    // Easter Sunday of the Gregorian calendar.
    static QDate easterSunday(int year);
    // Buß- und Bettag: the Wednesday between 16 and 22 November.
    static QDate bussUndBettag(int year);

private:
    // Date -> label in the order the holidays were added (a later one on a used date keeps the position).
    using Labels = std::vector<std::pair<QDate, QString>>;
    using Key = std::pair<GermanFederalState, int>;

    const Labels& labelsFor(GermanFederalState state, int year);
    const std::set<QDate>& datesFor(GermanFederalState state, int year);

    std::map<Key, Labels> labels_;
    std::map<Key, std::set<QDate>> dates_;
};
