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
        u"Basisumsatz"_s, u"WKZ Basisumsatz"_s, u"Konto"_s, u"Gegenkonto (ohne BU-Schlüssel)"_s,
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
    Q_ASSERT(titles.size() == kColumnCount);
    return titles;
}

QString datevTwoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

QString datevDate(const DateTime& date)
{
    return QString::number(date.year()) + datevTwoDigits(date.month()) + datevTwoDigits(date.day());
}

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
    return QString::number(magnitude / 100) + u',' + QString::number(magnitude % 100).rightJustified(2, u'0');
}

QString datevBookingLine(qint64 cents, int counterAccount, const Invoice& invoice, const QString& bookingText)
{
    QStringList fields(kColumnCount);
    fields[0] = datevTurnover(cents);
    fields[1] = datevQuoted(cents < 0 ? u"H"_s : u"S"_s);
    fields[2] = datevQuoted(u"EUR"_s);
    fields[6] = u"10000"_s;
    fields[7] = QString::number(counterAccount);
    fields[9] = datevTwoDigits(invoice.createdAt.day()) + datevTwoDigits(invoice.createdAt.month());
    const QString documentNumber =
        invoice.publicInvoiceNumber ? *invoice.publicInvoiceNumber : QString::number(invoice.id.value_or(0));
    fields[10] = DatevExportService::textField(documentNumber, kDocumentFieldLength);
    fields[13] = DatevExportService::textField(bookingText, kBookingTextLength);
    return fields.join(u';');
}

QByteArray encodeDatevBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar unit : text)
        bytes.append(unit.unicode() <= 0xFF ? char(unit.unicode()) : '?');
    return bytes;
}

} // namespace

QString DatevExportService::fileName(const DateTime& date, const std::optional<QString>& label)
{
    QString name = u"EXTF_Buchungsstapel_"_s;
    if (label)
        name += *label + u'_';
    return name + datevDate(date) + u".csv"_s;
}

QString DatevExportService::textField(const QString& value, int maxLength)
{
    QString text;
    text.reserve(value.size() + 2);
    for (const QChar c : value) {
        if (c == u'"')
            text += u"\"\""_s;
        else if (c == u'\r' || c == u'\n' || c == u';')
            text += u' ';
        else
            text += c;
    }
    if (text.size() > maxLength) {
        // Count the doubled marks up to the cut; an odd count means the cut falls inside a pair, which
        // would leave a lone mark before the closing one, so the cut moves before that pair.
        int cut = maxLength;
        int marksBefore = 0;
        for (int i = 0; i < cut; ++i) {
            if (text[i] == u'"')
                ++marksBefore;
        }
        if (marksBefore % 2 == 1)
            --cut;
        text.truncate(cut);
    }
    return datevQuoted(text);
}

QByteArray DatevExportService::buildBookingBatchBytes(const QList<DatevExportRow>& rows) const
{
    if (rows.isEmpty())
        throw ArgumentError(u"DATEV-Buchungsstapel braucht mindestens eine Rechnung."_s);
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

    const auto [earliest, latest] = std::minmax_element(
        rows.cbegin(), rows.cend(),
        [](const DatevExportRow& a, const DatevExportRow& b) { return a.invoice.createdAt < b.invoice.createdAt; });
    const DateTime first = earliest->invoice.createdAt;
    const DateTime last = latest->invoice.createdAt;
    const DateTime now = DateTime::now(clock_).toLocal();

    QStringList header(31);
    header[0] = datevQuoted(u"EXTF"_s);
    header[1] = u"700"_s;
    header[2] = u"21"_s;
    header[3] = datevQuoted(u"Buchungsstapel"_s);
    header[4] = u"13"_s;
    header[5] = QString::number(now.year()) + datevTwoDigits(now.month()) + datevTwoDigits(now.day()) +
                datevTwoDigits(now.hour()) + datevTwoDigits(now.minute()) + datevTwoDigits(now.second()) + u"000"_s;
    header[7] = datevQuoted({});
    header[8] = datevQuoted(u"lumrik"_s);
    header[9] = datevQuoted({});
    header[10] = u"1001"_s;
    header[11] = u"1"_s;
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
        const qint64 main = total - fee;
        if (main != 0 || fee == 0) {
            const QString text = (isCreditNote ? u"Gutschrift"_s : u"Rechnung"_s) + u' ' + row.patientName;
            lines << datevBookingLine(main, 8120, row.invoice, text);
        }
        if (fee != 0)
            lines << datevBookingLine(fee, 2700, row.invoice, u"Mahngebühr "_s + row.patientName);
    }
    return encodeDatevBytes(lines.join(u"\r\n"_s));
}

QList<DatevYearGroup> DatevExportService::groupRowsByYear(const QList<DatevExportRow>& rows)
{
    std::map<int, QList<DatevExportRow>> byYear;
    for (const DatevExportRow& row : rows)
        byYear[row.invoice.createdAt.year()].append(row);
    QList<DatevYearGroup> groups;
    for (auto& [year, yearRows] : byYear)
        groups.append(DatevYearGroup{std::move(yearRows), year});
    return groups;
}
