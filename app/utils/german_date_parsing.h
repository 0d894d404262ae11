#pragma once

// Dates in text that comes from character recognition of German forms: day-first dates (05.03.2024,
// 5.3.24, 05/03/2024, one blank allowed around each separator) and ISO dates (2024-03-05), with the usual
// recognition mistakes (letter O for zero, I, l or a bar for one) tolerated and impossible dates rejected.

#include <optional>

#include <QList>
#include <QString>

#include "platform/values/date_time.h"

struct GermanDateMatch {
    DateTime date;  // local midnight
    qsizetype start = 0; // UTF-16 index of the matched text
    QString raw;    // the matched text as it stands

    // "GermanDateMatch(05.03.1980 → 05.03.1980)", for logs.
    QString toString() const;
    bool operator==(const GermanDateMatch& other) const = default;
};

// Blanks (U+0020 only) removed; O, o, Q → 0; I, l, |, !, i → 1; S, s → 5; B → 8; Z, z → 2.
QString normalizeOcrDigits(const QString& text);
// The number of ASCII digits.
int countRealDigits(const QString& text);
// The date from recognised day, month and year texts, or none. Two-digit years (also longer texts of value
// below 100) fall into the century that keeps them at most one year after `referenceYear`'s two digits:
// with 2026, 00…27 are 2000…2027 and 28…99 are 1928…1999. Years outside 1900…2035 and dates that do not
// exist give none.
std::optional<DateTime> buildGermanDate(const QString& day, const QString& month, const QString& year,
                                        int referenceYear);
// Every date found in `text`, in text order; the same date written twice is found twice.
QList<GermanDateMatch> findGermanDates(const QString& text, int referenceYear);
// "05.03.2024".
QString formatGermanDate(const DateTime& date);
// From 1915 on, and at least `minimumAgeYears` old on the day of `now`.
bool isPlausibleBirthDate(const DateTime& date, int minimumAgeYears, const DateTime& now);
