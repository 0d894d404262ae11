/*
 * These tests feed in-memory invoice rows to DatevExportService under a fixed clock and inspect
 * the bytes it returns. Two tests compare a whole file with a stored fixture and then run
 * expectFieldRules over it, so that a fixture breaking the format's rules fails as well. The
 * others cut the file into lines and semicolon-separated fields and look at single columns,
 * accounts, error messages or number ranges. Lines count from 0 in the code: the header, the
 * column titles, then the bookings from index 2 on. Text is compared as Windows-1252 bytes, which
 * is why expected values carry escapes such as \x80.
 */
#include <optional>

#include <QDate>
#include <QRegularExpression>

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

// The total is signed, a negative one being a credit note, and it already contains the dunning
// fee: 11900 with a fee of 500 is booked as 114,00 and 5,00. Without a number the export falls
// back to the id as document field 1.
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
    // The service takes the time from this clock, so a fixed moment is what makes a byte-for-byte
    // comparison with a stored file possible. Changing it means changing the fixtures too.
    return FakeClock(DateTime::local(2026, 1, 15, 9, 8, 7).microsecondsSinceEpoch());
}

// The file's lines, split at CR LF.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    // The cut is made at the line feed alone, so each line keeps its carriage return and a file
    // that ends in CR LF yields one empty element at the end. Callers chop the one and count or
    // skip the other.
    return bytes.split('\n');
}

// The fields of the first booking line of a one-invoice file.
QList<QByteArray> firstBookingFields(const DatevExportRow& row)
{
    const FakeClock clock = exportClock();
    const QByteArray bytes = DatevExportService(clock).buildBookingBatchBytes({row});
    // Index 2 is the line after header and titles. value() gives an empty array when there is no
    // such line, so a file that is too short fails the caller's check for 125 fields instead of
    // reading out of range.
    QByteArray line = linesOf(bytes).value(2);
    if (line.endsWith('\r'))
        line.chop(1);
    // A plain split does not respect quotation marks. It works because the export turns semicolons
    // inside texts into blanks; one left in would raise the field count above 125.
    return line.split(';');
}

// A quoted text field's inner text with its doubled quotation marks as one; none when it is not well-formed.
std::optional<QByteArray> unquoted(const QByteArray& field)
{
    // The length check comes first because a lone quotation mark both starts and ends with one,
    // and would otherwise pass as a quoted field.
    if (field.size() < 2 || !field.startsWith('"') || !field.endsWith('"'))
        return std::nullopt;
    const QByteArray inner = field.mid(1, field.size() - 2);
    QByteArray text;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == '"') {
            // Inside the field a quotation mark counts only as half of a pair: a""b becomes a"b,
            // while a"b or a mark at the very end makes the field malformed.
            if (i + 1 >= inner.size() || inner[i + 1] != '"')
                return std::nullopt;
            // Skipping the first mark of the pair lets the append below take the second, so the
            // pair enters the text once.
            ++i;
        }
        text += inner[i];
    }
    return text;
}

bool isDate(const QByteArray& digits)
{
    // Parsing checks the calendar as well as the digits: 20250228 passes, 20250230 does not.
    return QDate::fromString(QString::fromLatin1(digits), u"yyyyMMdd"_s).isValid();
}

// The format's published field rules, line by line: every line ends in CR LF; the header's fixed values and
// its number ranges; 125 columns; positive amounts with two decimals; a debit/credit mark; the document
// date as day and month; document field 1 of at most 36 of the allowed characters; a booking text of at
// most 60 characters; no byte Windows-1252 leaves unassigned, no control character.
void expectFieldRules(const QByteArray& bytes)
{
    // The ASSERT macros leave only this function, which is why it returns void; the calling test
    // goes on after a failure here. They guard the steps that later index into lines and fields.
    ASSERT_TRUE(bytes.endsWith("\r\n")) << "a line end after the last line";
    QList<QByteArray> lines = bytes.split('\n');
    // Because the file ends in a line feed, the split leaves an empty last element. It must go
    // before the loop below, which demands a carriage return at the end of each line.
    lines.removeLast();
    // Header, titles and at least one booking; a file without bookings is refused by the service.
    ASSERT_GE(lines.size(), 3);
    for (QByteArray& line : lines) {
        ASSERT_TRUE(line.endsWith('\r')) << line.constData();
        line.chop(1);
        // With the line end chopped off, a carriage return still present would sit inside a field.
        EXPECT_FALSE(line.contains('\r'));
    }
    for (const char c : bytes) {
        // char may be signed, and then a byte such as 0xE4 for ä would be negative and fail the
        // comparison with 0x20.
        const uchar b = uchar(c);
        EXPECT_TRUE(b >= 0x20 || b == '\r' || b == '\n') << "control byte " << int(b);
        EXPECT_FALSE(b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) << "unassigned byte " << int(b);
    }

    const QList<QByteArray> header = lines[0].split(';');
    ASSERT_EQ(header.size(), 31);
    EXPECT_EQ(header[0], "\"EXTF\"");
    EXPECT_EQ(header[1], "700");
    EXPECT_EQ(header[2], "21");
    EXPECT_EQ(header[3], "\"Buchungsstapel\"");
    EXPECT_EQ(header[4], "13");
    EXPECT_TRUE(QRegularExpression(u"^\\d{17}$"_s).match(QString::fromLatin1(header[5])).hasMatch());
    // toLongLong gives 0 for text that is no number, and 0 lies outside both ranges below, so an
    // empty or quoted field fails as well.
    const qint64 consultant = header[10].toLongLong();
    const qint64 client = header[11].toLongLong();
    EXPECT_TRUE(consultant >= 1001 && consultant <= 9999999) << header[10].constData();
    EXPECT_TRUE(client >= 1 && client <= 99999) << header[11].constData();
    EXPECT_TRUE(isDate(header[12]) && header[12].endsWith("0101"));
    EXPECT_EQ(header[13], "4");
    // Both dates have eight digits with the year first, so comparing them as bytes orders them by
    // time.
    EXPECT_TRUE(isDate(header[14]) && isDate(header[15]) && header[14] <= header[15]);
    EXPECT_EQ(header[21], "\"EUR\"");

    EXPECT_EQ(lines[1].split(';').size(), 125);
    // The pattern has no place for a minus sign: the direction of a booking is carried by the S or
    // H mark in the next field.
    const QRegularExpression amount(u"^\\d{1,10},\\d{2}$"_s);
    const QRegularExpression account(u"^\\d{1,9}$"_s);
    const QRegularExpression documentField(u"^[A-Za-z0-9$&%*+\\-/]{1,36}$"_s);
    for (const QByteArray& line : lines.mid(2)) {
        SCOPED_TRACE(line.left(80).constData());
        const QList<QByteArray> f = line.split(';');
        ASSERT_EQ(f.size(), 125);
        EXPECT_TRUE(amount.match(QString::fromLatin1(f[0])).hasMatch());
        // The amount pattern alone would let 0,00 through, so zero needs a check of its own.
        EXPECT_NE(f[0], "0,00") << "amounts are positive";
        EXPECT_TRUE(f[1] == "\"S\"" || f[1] == "\"H\"");
        EXPECT_EQ(f[2], "\"EUR\"");
        EXPECT_TRUE(account.match(QString::fromLatin1(f[6])).hasMatch());
        EXPECT_TRUE(account.match(QString::fromLatin1(f[7])).hasMatch());
        ASSERT_EQ(f[9].size(), 4);
        // The field holds no year, so a leap year is put in; with another year a document dated 29
        // February, written 2902, would be refused.
        EXPECT_TRUE(QDate(2024, f[9].right(2).toInt(), f[9].left(2).toInt()).isValid()) << "DDMM";
        const std::optional<QByteArray> number = unquoted(f[10]);
        ASSERT_TRUE(number);
        EXPECT_TRUE(documentField.match(QString::fromLatin1(*number)).hasMatch()) << number->constData();
        const std::optional<QByteArray> text = unquoted(f[13]);
        ASSERT_TRUE(text);
        // In this code page one byte is one character. Here a doubled quotation mark counts once,
        // whereas the export counts it twice when cutting to 60, as
        // TextFieldsStayWellFormedInTheCodePage shows.
        EXPECT_LE(text->size(), 60);
    }
}

} // namespace

TEST(DatevExport, WritesTheGoldenFileByteForByte)
{
    const FakeClock clock = exportClock();
    // The rows cover one case each: an invoice with a fee (two lines), a credit note whose fee is
    // ignored (one), a total that is wholly a fee (one), a total of zero (none) and a plain
    // invoice (one). That makes the five bookings counted below.
    const QList<DatevExportRow> rows = {
        exportRow(1, u"R2502-00001"_s, DateTime::local(2025, 2, 3, 10), 11900, 500, u"Anna Müller"_s),
        exportRow(2, u"G2503-00002"_s, DateTime::local(2025, 3, 10, 8), -5000, 300, u"Bernd Schäfer"_s),
        exportRow(3, std::nullopt, DateTime::local(2025, 4, 15, 12), 500, 500, u"Clara Weiß"_s),
        exportRow(4, u"R2512-00004"_s, DateTime::local(2025, 12, 20, 18), 0, 0, u"Emil Null"_s),
        exportRow(5, u"R2512-00005"_s, DateTime::local(2025, 12, 22, 8), 2500, 0, u"Dora €uro"_s),
    };
    const QByteArray bytes = DatevExportService(clock).buildBookingBatchBytes(rows);
    const QByteArray golden = lumrik::test::readFixtureBytes(u"datev/EXTF_Buchungsstapel_2025_20260115.csv"_s);
    EXPECT_EQ(bytes, golden);
    expectFieldRules(bytes);
    // Two leading lines, five bookings and the empty element after the last line end.
    EXPECT_EQ(linesOf(bytes).size(), 2 + 5 + 1) << "the invoice of 0,00 EUR gives no line";
    EXPECT_FALSE(bytes.contains("R2512-00004"));
    EXPECT_TRUE(bytes.contains("\"Rechnung Dora \x80uro\"")) << "the euro sign as Windows-1252 byte 0x80";
    // No input contains a question mark, so one in the file would stand for a character that the
    // conversion could not write.
    EXPECT_FALSE(bytes.contains('?'));
}

TEST(DatevExport, WritesThePracticesOwnNumbers)
{
    const FakeClock clock = exportClock();
    const QList<DatevExportRow> rows = {
        exportRow(7, u"R2603-00007"_s, DateTime::local(2026, 3, 2, 11), 8600, 0, u"Jörg Groß"_s),
        exportRow(8, u"R2603-00008"_s, DateTime::local(2026, 3, 9, 16), 12000, 250, u"Zoë Łukasz – 5 €"_s),
    };
    const DatevNumbers numbers{.consultantNumber = 29098, .clientNumber = 55003, .revenueAccount = 4120};
    const QByteArray bytes = DatevExportService(clock).buildBookingBatchBytes(rows, numbers);
    EXPECT_EQ(bytes, lumrik::test::readFixtureBytes(u"datev/EXTF_Buchungsstapel_eigene_Nummern.csv"_s));
    expectFieldRules(bytes);
    const QList<QByteArray> header = linesOf(bytes).first().split(';');
    EXPECT_EQ(header[10], "29098");
    EXPECT_EQ(header[11], "55003");
    for (const QByteArray& line : linesOf(bytes).mid(2, 2))
        EXPECT_EQ(line.split(';').value(7), "4120") << "the practice's revenue account";
    // The revenue account set by the practice must not spread to the fee line.
    EXPECT_EQ(linesOf(bytes).value(4).split(';').value(7), "2700") << "the dunning fee keeps its account";
}

TEST(DatevExport, ColumnTitlesAsTheFormatWritesThem)
{
    const FakeClock clock = exportClock();
    const QByteArray bytes = DatevExportService(clock).buildBookingBatchBytes(
        {exportRow(1, u"R1"_s, DateTime::local(2025, 2, 3, 9), 100, 0, u"A"_s)});
    QByteArray line = linesOf(bytes).value(1);
    // The carriage return has to go, or it would stick to the last title, column 125, and make
    // that comparison fail.
    line.chop(1);
    const QList<QByteArray> titles = line.split(';');
    ASSERT_EQ(titles.size(), 125);
    // Columns are numbered from 1 here, hence the minus one in the lookup. The uneven spelling,
    // "Zusatzinformation - Art" but "Zusatzinformation- Inhalt", is expected to the byte and must
    // not be evened out.
    const std::pair<int, QString> cases[] = {
        {1, u"Umsatz (ohne Soll/Haben-Kz)"_s}, {2, u"Soll/Haben-Kennzeichen"_s}, {3, u"WKZ Umsatz"_s},
        {4, u"Kurs"_s}, {5, u"Basis-Umsatz"_s}, {6, u"WKZ Basis-Umsatz"_s}, {7, u"Konto"_s},
        {8, u"Gegenkonto (ohne BU-Schlüssel)"_s}, {9, u"BU-Schlüssel"_s}, {10, u"Belegdatum"_s},
        {11, u"Belegfeld 1"_s}, {14, u"Buchungstext"_s}, {21, u"Beleginfo - Art 1"_s},
        {36, u"Beleginfo - Inhalt 8"_s}, {48, u"Zusatzinformation - Art 1"_s},
        {49, u"Zusatzinformation- Inhalt 1"_s}, {87, u"Zusatzinformation- Inhalt 20"_s}, {88, u"Stück"_s},
        {101, u"Erlöskonto (Anzahlungen)"_s}, {114, u"Festschreibung"_s}, {117, u"Fälligkeit"_s},
        {125, u"Abw. Skontokonto"_s},
    };
    for (const auto& [column, title] : cases)
        EXPECT_EQ(titles[column - 1], title.toLatin1()) << "column " << column;
}

TEST(DatevExport, TextFieldsStayWellFormedInTheCodePage)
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
    // "Rechnung " takes 9 of the 60 characters. With 48 letters, a doubled mark and the b the text
    // is exactly 60 long and the c falls away. With 50 letters the pair would fill places 60 and
    // 61, so the cut goes before it and 59 remain; half a pair would leave the field malformed.
    // The literal after \xF3 is split because the d that follows would be read as part of the hex
    // escape.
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
        {"euro sign, dash and quotes of the code page", u"R1"_s, u"5 € – „x“"_s, "\"R1\"",
         "\"Rechnung 5 \x80 \x96 \x84x\x93\""},
        {"letters beyond the code page as their closest ones", u"R1"_s, u"Łódź Ștefan Nguyễn"_s, "\"R1\"",
         "\"Rechnung L\xF3" "dz Stefan Nguy\xEAn\""},
        {"emoji as one blank", u"R1"_s, u"A 😀"_s, "\"R1\"", "\"Rechnung A  \""},
        {"a number beyond the code page", u"R‐1"_s, u"A"_s, "\"R-1\"", "\"Rechnung A\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The id 42 shows up only in the case without a number, which proves where the fallback
        // comes from.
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
    // The fee is taken out of the total: 11900 minus 500 leaves 114,00 on 8120 and puts 5,00 on
    // 2700. When both are 500 nothing is left for the revenue account, so that line is dropped. A
    // credit note turns its sign into the mark H and keeps a positive amount.
    const Case cases[] = {
        {"invoice with fee", 11900, 500, {"114,00;\"S\";8120", "5,00;\"S\";2700"}},
        {"credit note ignores the fee", -5000, 500, {"50,00;\"H\";8120"}},
        {"wholly a fee", 500, 500, {"5,00;\"S\";2700"}},
        {"zero without fee: no line", 0, 0, {}},
        {"five cents", 5, 0, {"0,05;\"S\";8120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeClock clock = exportClock();
        const DatevExportRow row = exportRow(1, u"R1"_s, day, c.total, c.fee, u"A"_s);
        // hasBooking has to agree with what the file really contains, so that an invoice can be
        // recognised beforehand as giving no line.
        EXPECT_EQ(DatevExportService::hasBooking(row), !c.wanted.isEmpty());
        // A second invoice keeps the file from being empty.
        const QByteArray bytes = DatevExportService(clock).buildBookingBatchBytes(
            {row, exportRow(2, u"R2"_s, day, 100, 0, u"B"_s)});
        QList<QByteArray> got;
        const QList<QByteArray> lines = linesOf(bytes);
        // Four elements are not the case's own: header, titles, the line of the second invoice and
        // the empty end. For the invoice with a fee that leaves 6 - 4 = 2 lines, for the zero
        // invoice 4 - 4 = 0.
        for (QByteArray line : lines.mid(2, lines.size() - 4)) {
            if (line.endsWith('\r'))
                line.chop(1);
            const QList<QByteArray> fields = line.split(';');
            got << fields[0] + ';' + fields[1] + ';' + fields[7];
            // 3 February is written day first; 0203 would mean the two parts were swapped.
            EXPECT_EQ(fields[9], "0302");
        }
        EXPECT_EQ(got, c.wanted);
    }
}

TEST(DatevExport, RejectsMixedYearsAndEmptyLists)
{
    const FakeClock clock = exportClock();
    const DatevExportService service(clock);
    // The years are mixed and out of order on purpose. The message must name each year once and in
    // ascending order, and the grouping further down has to sort them.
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
    try {
        // The list is not empty, yet its only invoice is of 0,00 EUR. This needs its own check,
        // after the one for an empty list, as the file would otherwise have no booking line.
        service.buildBookingBatchBytes({exportRow(4, u"R4"_s, DateTime::local(2026, 1, 2), 0, 0, u"D"_s)});
        ADD_FAILURE() << "a file without bookings written";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(),
                  u"DATEV-Buchungsstapel braucht mindestens eine Buchung; Beträge von 0,00 EUR werden nicht exportiert."_s);
    }

    // Groups come in ascending order of year, while the rows inside a group keep the order they
    // were given in: ids 1 and 3 for 2026.
    const QList<DatevYearGroup> groups = DatevExportService::groupRowsByYear(rows);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].year, 2025);
    ASSERT_EQ(groups[0].rows.size(), 1);
    EXPECT_EQ(groups[0].rows[0].invoice.id, 2);
    EXPECT_EQ(groups[1].year, 2026);
    ASSERT_EQ(groups[1].rows.size(), 2);
    EXPECT_EQ(groups[1].rows[0].invoice.id, 1);
    EXPECT_EQ(groups[1].rows[1].invoice.id, 3);
    // Each group on its own is what buildBookingBatchBytes accepts, so grouping first is the way
    // to export a mixed list.
    for (const DatevYearGroup& group : groups)
        EXPECT_NO_THROW(service.buildBookingBatchBytes(group.rows));
}

TEST(DatevExport, NamesTheFile)
{
    // The time of day does not enter the name. The label is optional, and without it its
    // underscore is left out too.
    const DateTime date = DateTime::local(2026, 1, 15, 14, 30);
    EXPECT_EQ(DatevExportService::fileName(date, u"2025"_s), u"EXTF_Buchungsstapel_2025_20260115.csv"_s);
    EXPECT_EQ(DatevExportService::fileName(date), u"EXTF_Buchungsstapel_20260115.csv"_s);
}

TEST(DatevExport, NumbersComeFromThePracticeAndStayInRange)
{
    EXPECT_EQ(DatevNumbers::of(std::nullopt).consultantNumber, 1001);
    // Each number falls back on its own: the practice row sets only the client number, so the
    // other two keep their defaults 1001 and 8120.
    const DatevNumbers numbers = DatevNumbers::of(Office::fromJson(Row{{"id", 1}, {"datev_client_number", 55003}}));
    EXPECT_EQ(numbers.consultantNumber, 1001);
    EXPECT_EQ(numbers.clientNumber, 55003);
    EXPECT_EQ(numbers.revenueAccount, 8120);

    // The flags tell whether the text is accepted in each role. The rows sit on the limits: 1001
    // to 9999999 for the consultant, 1 to 99999 for the client and exactly four digits for the
    // account. Blanks around the number are ignored, while signs and letters are refused.
    const struct {
        QString text;
        bool consultant;
        bool client;
        bool account;
    } cases[] = {
        {u"1001"_s, true, true, true},      {u" 29098 "_s, true, true, false}, {u"9999999"_s, true, false, false},
        {u"10000000"_s, false, false, false}, {u"1000"_s, false, true, true},  {u"1"_s, false, true, false},
        {u"0"_s, false, false, false},      {u"99999"_s, true, true, false},   {u"100000"_s, true, false, false},
        {u"8120"_s, true, true, true},      {u"999"_s, false, true, false},    {QString(), false, false, false},
        {u"12a4"_s, false, false, false},   {u"-1001"_s, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The functions return a message for a bad text and nothing for a good one, hence the
        // negation.
        EXPECT_EQ(!DatevNumbers::consultantNumberProblem(c.text), c.consultant);
        EXPECT_EQ(!DatevNumbers::clientNumberProblem(c.text), c.client);
        EXPECT_EQ(!DatevNumbers::revenueAccountProblem(c.text), c.account);
    }
    EXPECT_EQ(DatevNumbers::revenueAccountProblem(u"81200"_s), u"Vier Ziffern, z. B. 8120"_s);
}
