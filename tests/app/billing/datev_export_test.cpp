#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "app/data/billing/datev_export_service.h"
#include "platform/errors/errors.h"
#include "tests/support/fixtures.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

DatevExportRow exportRow(qint64 id, std::optional<QString> number, const DateTime& createdAt, qint64 totalCents,
                         qint64 feeCents, const QString& name)
{
    DatevExportRow row;
    row.invoice.id = id;
    row.invoice.publicInvoiceNumber = std::move(number);
    row.invoice.createdAt = createdAt;
    row.invoice.totalCents = totalCents;
    row.dunningFeeCents = feeCents;
    row.patientName = name;
    return row;
}

FakeClock exportClock()
{
    return FakeClock(DateTime::local(2026, 1, 15, 9, 8, 7).microsecondsSinceEpoch());
}

// The file's lines, split at CR LF.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    return bytes.split('\n');
}

// The fields of the first booking line of a one-invoice file.
QList<QByteArray> firstBookingFields(const DatevExportRow& row)
{
    const FakeClock clock = exportClock();
    const QByteArray bytes = DatevExportService(clock).buildBookingBatchBytes({row});
    QByteArray line = linesOf(bytes).value(2);
    if (line.endsWith('\r'))
        line.chop(1);
    return line.split(';');
}

} // namespace

TEST(DatevExport, WritesTheGoldenFileByteForByte)
{
    const FakeClock clock = exportClock();
    const QList<DatevExportRow> rows = {
        exportRow(1, u"R2502-00001"_s, DateTime::local(2025, 2, 3, 10), 11900, 500, u"Anna Müller"_s),
        exportRow(2, u"G2503-00002"_s, DateTime::local(2025, 3, 10, 8), -5000, 300, u"Bernd Schäfer"_s),
        exportRow(3, std::nullopt, DateTime::local(2025, 4, 15, 12), 500, 500, u"Clara Weiß"_s),
        exportRow(4, u"R2512-00004"_s, DateTime::local(2025, 12, 20, 18), 0, 0, u"Dora €uro"_s),
    };
    const QByteArray bytes = DatevExportService(clock).buildBookingBatchBytes(rows);
    const QByteArray golden = lumrik::test::readFixtureBytes(u"datev/EXTF_Buchungsstapel_2025_20260115.csv"_s);
    EXPECT_EQ(bytes, golden);
    EXPECT_FALSE(bytes.endsWith("\r\n"));
    for (const QByteArray& line : linesOf(bytes).mid(1))
        EXPECT_EQ(line.count(';'), 124);
    EXPECT_EQ(linesOf(bytes).first().count(';'), 30);
}

TEST(DatevExport, TextFieldsStayWellFormedAndLatin1)
{
    const DateTime day = DateTime::local(2025, 6, 1, 9);
    struct Case {
        const char* name;
        std::optional<QString> number;
        QString patient;
        QByteArray documentField; // field 11
        QByteArray bookingText;   // field 14
    };
    const QString seventy = QString(61, u'x'); // "Rechnung " and 61 letters: 70 characters
    const QString forty = QString(40, u'7');
    const Case cases[] = {
        {"semicolon becomes a blank", u"R1"_s, u"Anna;Berg"_s, "\"R1\"", "\"Rechnung Anna Berg\""},
        {"line breaks become blanks", u"R1"_s, u"Anna\r\nBerg"_s, "\"R1\"", "\"Rechnung Anna  Berg\""},
        {"long text cut to 60", u"R1"_s, seventy, "\"R1\"", "\"Rechnung " + QByteArray(51, 'x') + "\""},
        {"long number cut to 36", forty, u"A"_s, "\"" + QByteArray(36, '7') + "\"", "\"Rechnung A\""},
        {"no number gives the id", std::nullopt, u"A"_s, "\"42\"", "\"Rechnung A\""},
        {"quotation mark counts twice", u"R1"_s, QString(48, u'a') + u"\"bc"_s, "\"R1\"",
         "\"Rechnung " + QByteArray(48, 'a') + "\"\"b\""},
        {"cut inside a doubled pair cuts before it", u"R1"_s, QString(50, u'a') + u"\"bc"_s, "\"R1\"",
         "\"Rechnung " + QByteArray(50, 'a') + "\""},
        {"Latin-1 letters as one byte", u"R1"_s, u"äöüß"_s, "\"R1\"", "\"Rechnung \xE4\xF6\xFC\xDF\""},
        {"euro sign as a question mark", u"R1"_s, u"5 €"_s, "\"R1\"", "\"Rechnung 5 ?\""},
        {"emoji as two question marks", u"R1"_s, u"A 😀"_s, "\"R1\"", "\"Rechnung A ??\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QByteArray> fields = firstBookingFields(exportRow(42, c.number, day, 1000, 0, c.patient));
        ASSERT_EQ(fields.size(), 125);
        EXPECT_EQ(fields[10], c.documentField);
        EXPECT_EQ(fields[13], c.bookingText);
    }
}

TEST(DatevExport, BooksAmountsAndFeesOnTheirAccounts)
{
    const DateTime day = DateTime::local(2025, 2, 3, 9);
    struct Case {
        const char* name;
        qint64 total;
        qint64 fee;
        QList<QByteArray> wanted; // amount;mark;account per line
    };
    const Case cases[] = {
        {"invoice with fee", 11900, 500, {"114,00;\"S\";8120", "5,00;\"S\";2700"}},
        {"credit note ignores the fee", -5000, 500, {"50,00;\"H\";8120"}},
        {"wholly a fee", 500, 500, {"5,00;\"S\";2700"}},
        {"zero without fee", 0, 0, {"0,00;\"S\";8120"}},
        {"five cents", 5, 0, {"0,05;\"S\";8120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeClock clock = exportClock();
        const QByteArray bytes =
            DatevExportService(clock).buildBookingBatchBytes({exportRow(1, u"R1"_s, day, c.total, c.fee, u"A"_s)});
        QList<QByteArray> got;
        for (QByteArray line : linesOf(bytes).mid(2)) {
            if (line.endsWith('\r'))
                line.chop(1);
            const QList<QByteArray> fields = line.split(';');
            got << fields[0] + ';' + fields[1] + ';' + fields[7];
            EXPECT_EQ(fields[9], "0302");
        }
        EXPECT_EQ(got, c.wanted);
    }
}

TEST(DatevExport, RejectsMixedYearsAndEmptyLists)
{
    const FakeClock clock = exportClock();
    const DatevExportService service(clock);
    const QList<DatevExportRow> rows = {
        exportRow(1, u"R1"_s, DateTime::local(2026, 1, 2), 100, 0, u"A"_s),
        exportRow(2, u"R2"_s, DateTime::local(2025, 12, 30), 200, 0, u"B"_s),
        exportRow(3, u"R3"_s, DateTime::local(2026, 3, 1), 300, 0, u"C"_s),
    };
    try {
        service.buildBookingBatchBytes(rows);
        ADD_FAILURE() << "mixed years accepted";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), u"DATEV-Buchungsstapel darf nur ein Kalenderjahr enthalten (enthalten: 2025, "
                                   "2026). Vorher mit groupRowsByYear aufteilen."_s);
    }
    try {
        service.buildBookingBatchBytes({});
        ADD_FAILURE() << "empty list accepted";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), u"DATEV-Buchungsstapel braucht mindestens eine Rechnung."_s);
    }

    const QList<DatevYearGroup> groups = DatevExportService::groupRowsByYear(rows);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].year, 2025);
    ASSERT_EQ(groups[0].rows.size(), 1);
    EXPECT_EQ(groups[0].rows[0].invoice.id, 2);
    EXPECT_EQ(groups[1].year, 2026);
    ASSERT_EQ(groups[1].rows.size(), 2);
    EXPECT_EQ(groups[1].rows[0].invoice.id, 1);
    EXPECT_EQ(groups[1].rows[1].invoice.id, 3);
    for (const DatevYearGroup& group : groups)
        EXPECT_NO_THROW(service.buildBookingBatchBytes(group.rows));
}

TEST(DatevExport, NamesTheFile)
{
    const DateTime date = DateTime::local(2026, 1, 15, 14, 30);
    EXPECT_EQ(DatevExportService::fileName(date, u"2025"_s), u"EXTF_Buchungsstapel_2025_20260115.csv"_s);
    EXPECT_EQ(DatevExportService::fileName(date), u"EXTF_Buchungsstapel_20260115.csv"_s);
}
