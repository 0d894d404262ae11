#pragma once

// The booking batch handed to the practice's tax accountant: a semicolon-separated file with a header
// record (31 fields), the 125 column titles and one booking line per amount other than zero, every line
// ending in CR LF. The format reads Windows-1252: "€" is byte 0x80, and a character the code page lacks
// becomes a close letter (its base letter, or a blank when there is none), never "?". One file holds one
// calendar year; callers split with groupRowsByYear first.

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/data/entities/invoice.h"
#include "app/data/entities/office.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

// One invoice to book, with the dunning fees charged on it and the name for the booking text.
struct DatevExportRow {
    Invoice invoice;
    qint64 dunningFeeCents = 0;
    QString patientName;
};

// The practice's own numbers in the accountant's system. The defaults are the format's sample values, which
// an accountant's import would file under the wrong client or refuse.
struct DatevNumbers {
    static constexpr qint64 kDefaultConsultant = 1001;
    static constexpr qint64 kDefaultClient = 1;
    static constexpr qint64 kDefaultRevenueAccount = 8120;

    qint64 consultantNumber = kDefaultConsultant; // "Beraternummer", 1001 to 9999999
    qint64 clientNumber = kDefaultClient;         // "Mandantennummer", 1 to 99999
    qint64 revenueAccount = kDefaultRevenueAccount; // "Erlöskonto", four digits (the ledger accounts' length)

    // The practice's numbers, the defaults where it has none.
    static DatevNumbers of(const std::optional<Office>& office);
    // What is wrong with a typed number, in German for the settings form; none when it is valid.
    static std::optional<QString> consultantNumberProblem(const QString& text);
    static std::optional<QString> clientNumberProblem(const QString& text);
    static std::optional<QString> revenueAccountProblem(const QString& text);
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

    // The file's bytes. Throws ArgumentError for rows of more than one year or without any booking.
    QByteArray buildBookingBatchBytes(const QList<DatevExportRow>& rows, const DatevNumbers& numbers = {}) const;

    // Whether the row gives a booking line: amounts of zero are left out (the format wants positive ones),
    // so an invoice of 0,00 EUR gives none.
    static bool hasBooking(const DatevExportRow& row);

    // Groups ascending by year, each with its rows in input order.
    static QList<DatevYearGroup> groupRowsByYear(const QList<DatevExportRow>& rows);

    // A text field: characters the code page lacks as close letters, quotation marks doubled, CR, LF and ";"
    // as blanks, cut to maxLength characters without splitting a doubled quotation mark, enclosed in
    // quotation marks.
    static QString textField(const QString& value, int maxLength);
    // The text with every character the code page holds and a close one for every other.
    static QString inCodePage(const QString& text);
    // Windows-1252 bytes of a text inCodePage gave.
    static QByteArray encode(const QString& text);

private:
    const Clock& clock_;
};
