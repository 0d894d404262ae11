/*
 * Turns invoices into a DATEV booking batch: header record, column titles and booking lines,
 * joined as text and encoded to Windows-1252 at the end. buildBookingBatchBytes checks the rows,
 * splits an invoice into a main amount and a dunning fee, and lets datevBookingLine write the
 * parts that are not zero. Free text goes through textField, which maps it to the code page before
 * it doubles quotation marks and cuts, so encode only has to look up bytes. Callers prepare rows
 * with groupRowsByYear and hasBooking, because mixed years or a batch without bookings throw. The
 * service keeps only a reference to the clock, which must outlive it.
 */
#include "app/data/billing/datev_export_service.h"

#include <algorithm>
#include <map>
#include <set>

#include <QStringList>

#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kColumnCount = 125;
constexpr int kDocumentFieldLength = 36;
constexpr int kBookingTextLength = 60;

QStringList datevColumnTitles()
{
    QStringList titles = {
        u"Umsatz (ohne Soll/Haben-Kz)"_s, u"Soll/Haben-Kennzeichen"_s, u"WKZ Umsatz"_s, u"Kurs"_s,
        u"Basis-Umsatz"_s, u"WKZ Basis-Umsatz"_s, u"Konto"_s, u"Gegenkonto (ohne BU-Schlüssel)"_s,
        u"BU-Schlüssel"_s, u"Belegdatum"_s, u"Belegfeld 1"_s, u"Belegfeld 2"_s, u"Skonto"_s, u"Buchungstext"_s,
        u"Postensperre"_s, u"Diverse Adressnummer"_s, u"Geschäftspartnerbank"_s, u"Sachverhalt"_s,
        u"Zinssperre"_s, u"Beleglink"_s,
    };
    for (int n = 1; n <= 8; ++n)
        titles << u"Beleginfo - Art %1"_s.arg(n) << u"Beleginfo - Inhalt %1"_s.arg(n);
    titles << u"KOST1 - Kostenstelle"_s << u"KOST2 - Kostenstelle"_s << u"Kost-Menge"_s
           << u"EU-Land u. UStID (Bestimmung)"_s << u"EU-Steuersatz (Bestimmung)"_s << u"Abw. Versteuerungsart"_s
           << u"Sachverhalt L+L"_s << u"Funktionsergänzung L+L"_s << u"BU 49 Hauptfunktionstyp"_s
           << u"BU 49 Hauptfunktionsnummer"_s << u"BU 49 Funktionsergänzung"_s;
    // The format itself spells the content titles without the blank before the dash.
    for (int n = 1; n <= 20; ++n)
        titles << u"Zusatzinformation - Art %1"_s.arg(n) << u"Zusatzinformation- Inhalt %1"_s.arg(n);
    titles << u"Stück"_s << u"Gewicht"_s << u"Zahlweise"_s << u"Forderungsart"_s << u"Veranlagungsjahr"_s
           << u"Zugeordnete Fälligkeit"_s << u"Skontotyp"_s << u"Auftragsnummer"_s << u"Buchungstyp"_s
           << u"USt-Schlüssel (Anzahlungen)"_s << u"EU-Land (Anzahlungen)"_s << u"Sachverhalt L+L (Anzahlungen)"_s
           << u"EU-Steuersatz (Anzahlungen)"_s << u"Erlöskonto (Anzahlungen)"_s << u"Herkunft-Kz"_s
           << u"Buchungs GUID"_s << u"KOST-Datum"_s << u"SEPA-Mandatsreferenz"_s << u"Skontosperre"_s
           << u"Gesellschaftername"_s << u"Beteiligtennummer"_s << u"Identifikationsnummer"_s
           << u"Zeichnernummer"_s << u"Postensperre bis"_s << u"Bezeichnung SoBil-Sachverhalt"_s
           << u"Kennzeichen SoBil-Buchung"_s << u"Festschreibung"_s << u"Leistungsdatum"_s
           << u"Datum Zuord. Steuerperiode"_s << u"Fälligkeit"_s << u"Generalumkehr (GU)"_s << u"Steuersatz"_s
           << u"Land"_s << u"Abrechnungsreferenz"_s << u"BVV-Position"_s << u"EU-Land u. UStID (Ursprung)"_s
           << u"EU-Steuersatz (Ursprung)"_s << u"Abw. Skontokonto"_s;
    // Booking lines address columns by index, so a lost or added title would shift the headings
    // against the values. The parts add up as 20 + 16 + 11 + 40 + 38 = 125. Q_ASSERT checks this
    // in debug builds only.
    Q_ASSERT(titles.size() == kColumnCount);
    return titles;
}

QString datevTwoDigits(int value)
{
    // Pads on the left: 7 gives "07", 12 stays "12".
    return QString::number(value).rightJustified(2, u'0');
}

QString datevDate(const DateTime& date)
{
    return QString::number(date.year()) + datevTwoDigits(date.month()) + datevTwoDigits(date.day());
}

// Does not double quotation marks inside the text; free text must come through textField, which
// does.
QString datevQuoted(const QString& text)
{
    return u'"' + text + u'"';
}

// Absolute amount as whole euros, ",", two digits of cents.
QString datevTurnover(qint64 cents)
{
    // Negating the smallest qint64 overflows; such an amount cannot come from a real invoice, but the
    // unsigned magnitude keeps it defined all the same.
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    // The remainder is padded so that 1205 cents gives "12,05" and not "12,5". The sign is dropped
    // here; datevBookingLine carries it in the S/H field.
    return QString::number(magnitude / 100) + u',' + QString::number(magnitude % 100).rightJustified(2, u'0');
}

QString datevBookingLine(qint64 cents, qint64 counterAccount, const Invoice& invoice, const QString& bookingText)
{
    // Presized with empty strings, so columns not set below still produce their separator and the
    // line keeps its 125 fields. The indexes count from 0 in the order of datevColumnTitles: 6 is
    // "Konto", 7 "Gegenkonto", 13 "Buchungstext".
    QStringList fields(kColumnCount);
    fields[0] = datevTurnover(cents);
    // The only trace of the sign: -1205 becomes "12,05" with "H", 1205 becomes "12,05" with "S".
    fields[1] = datevQuoted(cents < 0 ? u"H"_s : u"S"_s);
    fields[2] = datevQuoted(u"EUR"_s);
    fields[6] = u"10000"_s;
    fields[7] = QString::number(counterAccount);
    // Day and month without the year, 5 March as "0503". The year is found only in the header,
    // which is why a batch may not mix years.
    fields[9] = datevTwoDigits(invoice.createdAt.day()) + datevTwoDigits(invoice.createdAt.month());
    // An invoice without a public number falls back to its database id, and to "0" when it has no
    // id either.
    const QString documentNumber =
        invoice.publicInvoiceNumber ? *invoice.publicInvoiceNumber : QString::number(invoice.id.value_or(0));
    fields[10] = DatevExportService::textField(documentNumber, kDocumentFieldLength);
    fields[13] = DatevExportService::textField(bookingText, kBookingTextLength);
    return fields.join(u';');
}

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page leaves the byte unassigned.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The byte of a character in Windows-1252; none when the code page lacks it.
std::optional<char> cp1252Byte(char32_t c)
{
    // In these two ranges the byte equals the code point. 0x80 to 0x9F is left out because
    // Windows-1252 puts other characters there, which the table below supplies.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i) {
        // The index is the offset from 0x80: "Ž" (0x017D) sits at index 14 and gives byte 0x8E.
        if (kCp1252High[i] != 0 && kCp1252High[i] == c)
            return char(0x80 + i);
    }
    return std::nullopt;
}

// Letters without a decomposition that still have a plain neighbour.
char32_t closeLetter(char32_t c)
{
    // 0 means no close letter. Whatever is returned must itself be in Windows-1252, since
    // appendInCodePage adds it without another check.
    switch (c) {
    case 0x0141: return u'L'; // Ł
    case 0x0142: return u'l';
    case 0x0110: return u'D'; // Đ
    case 0x0111: return u'd';
    case 0x0131: return u'i'; // dotless i
    case 0x0126: return u'H'; // Ħ
    case 0x0127: return u'h';
    case 0x2010: case 0x2011: case 0x2012: case 0x2212: return u'-';
    case 0x201B: return 0x2018;
    case 0x201F: return 0x201C;
    default: return 0;
    }
}

// Appends what stands for `c` in the code page: itself, its decomposition without the marks, a close
// letter, or a blank.
void appendInCodePage(QString& out, char32_t c)
{
    // Must come before the lookup, because cp1252Byte accepts control characters below 0x20 and
    // would let tabs and line breaks into a field.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        out += u' ';
        return;
    }
    if (cp1252Byte(c)) {
        out += QString::fromUcs4(&c, 1);
        return;
    }
    // Covers accented letters and compatibility forms. "ő" splits into "o" and a mark and gives
    // "o"; the ligature "ﬁ" gives "fi", so the result can be longer than the input.
    const QString parts = QChar::decomposition(c);
    if (!parts.isEmpty()) {
        QString base;
        for (const char32_t part : parts.toUcs4()) {
            // The recursion handles parts that are not in the code page themselves, and it stops
            // early at one that is: "ế" splits into "ê" and an acute, and "ê" is kept with its
            // circumflex.
            if (QChar::category(part) != QChar::Mark_NonSpacing && QChar::category(part) != QChar::Mark_Enclosing)
                appendInCodePage(base, part);
        }
        // Empty when the decomposition holds nothing but marks; the character then goes on to the
        // close letters and finally the blank.
        if (!base.isEmpty()) {
            out += base;
            return;
        }
    }
    if (const char32_t close = closeLetter(c)) {
        out += QString::fromUcs4(&close, 1);
        return;
    }
    out += u' ';
}

// The trimmed text as a whole number of 1 to 7 digits; none otherwise.
std::optional<qint64> typedNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Seven digits are enough for the largest limit, 9999999, and cannot overflow the conversion.
    // Comparing with "0" to "9" refuses signs and the digits of other scripts.
    if (trimmed.isEmpty() || trimmed.size() > 7
        || !std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return trimmed.toLongLong();
}

std::optional<QString> rangeProblem(const QString& text, qint64 low, qint64 high, const QString& message)
{
    const std::optional<qint64> number = typedNumber(text);
    // No value means the text is valid. An empty or non-numeric text gets the same message as a
    // number out of range; both limits are allowed values.
    if (number && *number >= low && *number <= high)
        return std::nullopt;
    return message;
}

} // namespace

DatevNumbers DatevNumbers::of(const std::optional<Office>& office)
{
    DatevNumbers numbers;
    // Without an office the member defaults stand. With one, each missing number falls back on its
    // own, so a stored consultant number can go with the default client.
    if (!office)
        return numbers;
    numbers.consultantNumber = office->datevConsultantNumber.value_or(kDefaultConsultant);
    numbers.clientNumber = office->datevClientNumber.value_or(kDefaultClient);
    numbers.revenueAccount = office->datevRevenueAccount.value_or(kDefaultRevenueAccount);
    return numbers;
}

std::optional<QString> DatevNumbers::consultantNumberProblem(const QString& text)
{
    return rangeProblem(text, 1001, 9'999'999, u"Eine Zahl von 1001 bis 9999999"_s);
}

std::optional<QString> DatevNumbers::clientNumberProblem(const QString& text)
{
    return rangeProblem(text, 1, 99'999, u"Eine Zahl von 1 bis 99999"_s);
}

std::optional<QString> DatevNumbers::revenueAccountProblem(const QString& text)
{
    return rangeProblem(text, 1000, 9999, u"Vier Ziffern, z. B. 8120"_s);
}

QString DatevExportService::fileName(const DateTime& date, const std::optional<QString>& label)
{
    QString name = u"EXTF_Buchungsstapel_"_s;
    // With the label "A" and 5 March 2024 the name is "EXTF_Buchungsstapel_A_20240305.csv";
    // without a label its underscore goes too.
    if (label)
        name += *label + u'_';
    return name + datevDate(date) + u".csv"_s;
}

QString DatevExportService::inCodePage(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Walks code points, not UTF-16 units, so an emoji stored as a surrogate pair becomes one
    // blank instead of two.
    for (const char32_t c : text.toUcs4())
        appendInCodePage(out, c);
    return out;
}

QByteArray DatevExportService::encode(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Does not call inCodePage, which would turn the CR LF between the lines into blanks. A
    // character outside the code page becomes a blank here, without the search for a close letter.
    for (const char32_t c : text.toUcs4())
        bytes.append(cp1252Byte(c).value_or(' '));
    return bytes;
}

bool DatevExportService::hasBooking(const DatevExportRow& row)
{
    // Splits the amount exactly as buildBookingBatchBytes does; change both together, or rows
    // passed here could still leave the batch empty. An invoice of 500 cents that is all fee has a
    // main part of 0 but still gives the fee line.
    const qint64 total = row.invoice.totalCents;
    const qint64 fee = total < 0 ? 0 : row.dunningFeeCents;
    return total - fee != 0 || fee != 0;
}

QString DatevExportService::textField(const QString& value, int maxLength)
{
    QString text;
    text.reserve(value.size() + 2);
    // After inCodePage each QChar is one character and later one byte, so the length limit counts
    // real characters and the cut cannot split a surrogate pair.
    for (const QChar c : inCodePage(value)) {
        if (c == u'"')
            text += u"\"\""_s;
        else if (c == u'\r' || c == u'\n' || c == u';')
            text += u' ';
        else
            text += c;
    }
    // The limit applies after doubling, so a quotation mark uses two of the characters. The
    // enclosing marks are not counted.
    if (text.size() > maxLength) {
        // Count the doubled marks up to the cut; an odd count means the cut falls inside a pair, which
        // would leave a lone mark before the closing one, so the cut moves before that pair.
        int cut = maxLength;
        int marksBefore = 0;
        for (int i = 0; i < cut; ++i) {
            if (text[i] == u'"')
                ++marksBefore;
        }
        // With maxLength 3, ab""c is first cut to ab", which holds one mark, so the cut moves to 2
        // and leaves ab.
        if (marksBefore % 2 == 1)
            --cut;
        text.truncate(cut);
    }
    return datevQuoted(text);
}

QByteArray DatevExportService::buildBookingBatchBytes(const QList<DatevExportRow>& rows,
                                                      const DatevNumbers& numbers) const
{
    // Has to precede std::minmax_element below, whose results are dereferenced and would be the
    // end iterator for an empty list.
    if (rows.isEmpty())
        throw ArgumentError(u"DATEV-Buchungsstapel braucht mindestens eine Rechnung."_s);
    // A set, so the message lists the years once each and in ascending order.
    std::set<int> years;
    for (const DatevExportRow& row : rows)
        years.insert(row.invoice.createdAt.year());
    if (years.size() > 1) {
        QStringList names;
        for (const int year : years)
            names << QString::number(year);
        throw ArgumentError(u"DATEV-Buchungsstapel darf nur ein Kalenderjahr enthalten (enthalten: "_s +
                            names.join(u", "_s) + u"). Vorher mit groupRowsByYear aufteilen."_s);
    }

    // The rows may come in any order; the header's period is taken from the earliest and latest
    // created_at, while the booking lines keep the input order.
    const auto [earliest, latest] = std::minmax_element(
        rows.cbegin(), rows.cend(),
        [](const DatevExportRow& a, const DatevExportRow& b) { return a.invoice.createdAt < b.invoice.createdAt; });
    const DateTime first = earliest->invoice.createdAt;
    const DateTime last = latest->invoice.createdAt;
    const DateTime now = DateTime::now(clock_).toLocal();

    // Fields not assigned below stay empty and unquoted, whereas datevQuoted({}) writes an empty
    // text field as two quotation marks.
    QStringList header(31);
    header[0] = datevQuoted(u"EXTF"_s);
    header[1] = u"700"_s;
    header[2] = u"21"_s;
    header[3] = datevQuoted(u"Buchungsstapel"_s);
    header[4] = u"13"_s;
    // Date and time to the second, then three fixed zeros: 7 March 2024, 09:05:00 gives
    // "20240307090500000".
    header[5] = QString::number(now.year()) + datevTwoDigits(now.month()) + datevTwoDigits(now.day()) +
                datevTwoDigits(now.hour()) + datevTwoDigits(now.minute()) + datevTwoDigits(now.second()) + u"000"_s;
    header[7] = datevQuoted({});
    header[8] = datevQuoted(u"lumrik"_s);
    header[9] = datevQuoted({});
    header[10] = QString::number(numbers.consultantNumber);
    header[11] = QString::number(numbers.clientNumber);
    // 1 January of the rows' common year, which supplies the year that the day and month of the
    // booking lines lack.
    header[12] = QString::number(first.year()) + u"0101"_s;
    header[13] = u"4"_s;
    header[14] = datevDate(first);
    header[15] = datevDate(last);
    header[16] = datevQuoted(u"lumrik Rechnungsexport"_s);
    header[17] = datevQuoted({});
    header[18] = u"1"_s;
    header[19] = u"0"_s;
    header[20] = u"0"_s;
    header[21] = datevQuoted(u"EUR"_s);

    QStringList lines;
    lines.reserve(rows.size() * 2 + 2);
    lines << header.join(u';') << datevColumnTitles().join(u';');
    for (const DatevExportRow& row : rows) {
        const qint64 total = row.invoice.totalCents;
        const bool isCreditNote = total < 0;
        const qint64 fee = isCreditNote ? 0 : row.dunningFeeCents;
        // The two lines add up to the invoice total: 10500 with a fee of 500 books 10000 on the
        // revenue account and 500 on account 2700. A credit note ignores the fee and books its
        // whole amount.
        const qint64 main = total - fee;
        if (main != 0) {
            const QString text = (isCreditNote ? u"Gutschrift"_s : u"Rechnung"_s) + u' ' + row.patientName;
            lines << datevBookingLine(main, numbers.revenueAccount, row.invoice, text);
        }
        if (fee != 0)
            lines << datevBookingLine(fee, 2700, row.invoice, u"Mahngebühr "_s + row.patientName);
    }
    // Only the header and the titles were written, which happens when hasBooking is false for all
    // rows.
    if (lines.size() == 2)
        throw ArgumentError(u"DATEV-Buchungsstapel braucht mindestens eine Buchung; Beträge von 0,00 EUR werden nicht exportiert."_s);
    // The join puts CR LF between the lines, and the added one ends the last line.
    return encode(lines.join(u"\r\n"_s) + u"\r\n"_s);
}

QList<DatevYearGroup> DatevExportService::groupRowsByYear(const QList<DatevExportRow>& rows)
{
    // The map sorts by year, and append keeps the input order within a year. The key must stay the
    // same createdAt.year() that buildBookingBatchBytes checks, or it could refuse a group. An
    // empty input gives no groups.
    std::map<int, QList<DatevExportRow>> byYear;
    for (const DatevExportRow& row : rows)
        byYear[row.invoice.createdAt.year()].append(row);
    QList<DatevYearGroup> groups;
    for (auto& [year, yearRows] : byYear)
        groups.append(DatevYearGroup{std::move(yearRows), year});
    return groups;
}
