#pragma once

// The booking batch handed to the practice's tax accountant: a semicolon-separated file with a header
// record (31 fields), the 125 column titles and one booking line per amount, written one byte per UTF-16
// code unit (Latin-1, anything above as "?"). One file holds one calendar year; callers split with
// groupRowsByYear first.

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/data/entities/invoice.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

// One invoice to book, with the dunning fees charged on it and the name for the booking text.
struct DatevExportRow {
    Invoice invoice;
    qint64 dunningFeeCents = 0;
    QString patientName;
};

// The rows of one calendar year of their invoices' created_at, in input order.
struct DatevYearGroup {
    QList<DatevExportRow> rows;
    int year = 0;
};

class DatevExportService {
public:
    // The clock gives the header's creation time.
    explicit DatevExportService(const Clock& clock = Clock::system()) : clock_(clock) {}

    // "EXTF_Buchungsstapel_" [label "_"] yyyyMMdd ".csv".
    static QString fileName(const DateTime& date, const std::optional<QString>& label = std::nullopt);

    // The file's bytes. Throws ArgumentError for an empty list or rows of more than one year.
    QByteArray buildBookingBatchBytes(const QList<DatevExportRow>& rows) const;

    // Groups ascending by year, each with its rows in input order.
    static QList<DatevYearGroup> groupRowsByYear(const QList<DatevExportRow>& rows);

    // A text field: quotation marks doubled, CR, LF and ";" as blanks, cut to maxLength characters
    // without splitting a doubled quotation mark, enclosed in quotation marks.
    static QString textField(const QString& value, int maxLength);

private:
    const Clock& clock_;
};
