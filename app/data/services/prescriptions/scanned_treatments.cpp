/*
 * Turns the loosely shaped values of a scan into typed ones: treatments with counts, a date and
 * the word on the signature. A treatment list is read entry by entry, a single text is split at
 * commas, and both take a missing count from the number of appointments. The resulting short names
 * are meant for matchScannedTreatment, which compares in lower case just as the parser writes
 * them. Unreadable input gives a default, none or a skipped entry, not an error.
 */
#include "app/data/services/prescriptions/scanned_treatments.h"

#include <QDate>
#include <QRegularExpression>

#include "app/data/billing/treatment_short_name_rules.h"

using namespace Qt::StringLiterals;

namespace scanned_treatments {

namespace {

// The value's text as the scan wrote it; empty for none.
QString textOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    return value.toString();
}

// The whole trimmed text must be an integer that fits 64 bits: " 6 " gives 6, while "6x", an empty
// text or a number too large gives none.
std::optional<qint64> integerOf(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

qint64 positiveOr(const std::optional<qint64>& value, qint64 fallback)
{
    return value && *value > 0 ? *value : fallback;
}

} // namespace

std::optional<ScannedTreatment> parseTreatmentToken(const QString& text, qint64 defaultCount)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Plain patterns: no Unicode properties, so \d and \s stay ASCII.
    static const QRegularExpression nameThenCount(u"^([A-Za-zÄÖÜäöüß\\-/ ]+)\\s*[:=]\\s*(\\d+)$"_s);
    static const QRegularExpression countThenName(u"^(\\d+)\\s*x?\\s*([A-Za-zÄÖÜäöüß\\-/ ]+)$"_s);
    // A run of digits too long for 64 bits matches the pattern but gives no integer, so the
    // default count applies as it does for 0.
    if (const QRegularExpressionMatch m = nameThenCount.match(t); m.hasMatch())
        return ScannedTreatment{m.captured(1).trimmed().toLower(), positiveOr(integerOf(m.captured(2)), defaultCount)};
    if (const QRegularExpressionMatch m = countThenName.match(t); m.hasMatch())
        return ScannedTreatment{m.captured(2).trimmed().toLower(), positiveOr(integerOf(m.captured(1)), defaultCount)};
    return ScannedTreatment{t.toLower(), defaultCount};
}

std::vector<ScannedTreatment> parseScannedTreatments(const QVariantMap& scanData)
{
    const qint64 defaultCount = integerOf(textOf(scanData.value(u"number_of_appointments"_s))).value_or(1);
    const QVariant value = scanData.value(u"treatments"_s);
    std::vector<ScannedTreatment> tokens;
    if (!value.isValid() || value.isNull())
        return tokens;
    // Elements that are neither maps nor texts are skipped, as are maps without a short name.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        for (const QVariant& element : value.toList()) {
            if (element.typeId() == QMetaType::QVariantMap) {
                const QVariantMap entry = element.toMap();
                // "shortName" is read only when "short_name" is missing or null; an empty
                // "short_name" does not fall back to it and the entry is dropped.
                const QVariant name = entry.contains(u"short_name"_s) && !entry.value(u"short_name"_s).isNull()
                                          ? entry.value(u"short_name"_s)
                                          : entry.value(u"shortName"_s);
                const QString shortName = textOf(name).trimmed().toLower();
                if (shortName.isEmpty())
                    continue;
                tokens.push_back({shortName, positiveOr(integerOf(textOf(entry.value(u"count"_s))), defaultCount)});
            } else if (element.typeId() == QMetaType::QString) {
                if (std::optional<ScannedTreatment> token = parseTreatmentToken(element.toString(), defaultCount))
                    tokens.push_back(*token);
            }
        }
        return tokens;
    }
    // With 10 appointments, "KG: 6, , MT" gives ("kg", 6) and ("mt", 10); the blank part in the
    // middle yields nothing.
    for (const QString& part : textOf(value).split(u',')) {
        if (std::optional<ScannedTreatment> token = parseTreatmentToken(part, defaultCount))
            tokens.push_back(*token);
    }
    return tokens;
}

std::optional<Treatment> matchScannedTreatment(const QString& shortName, const QList<Treatment>& treatments)
{
    const QString q = shortName.trimmed().toLower();
    if (q.isEmpty())
        return std::nullopt;
    // The first match in list order wins. A treatment without a short name compares as an empty
    // text, which the query cannot equal because blank queries have already returned.
    const auto byShortName = [&](const QString& x) -> std::optional<Treatment> {
        for (const Treatment& treatment : treatments) {
            if (treatment.shortName.value_or(QString()).trimmed().toLower() == x)
                return treatment;
        }
        return std::nullopt;
    };
    if (std::optional<Treatment> found = byShortName(q))
        return found;
    // The practice's own short names come first, so the standard rules cannot override them. A
    // standard name the practice does not carry is no end either: the full names are still tried.
    if (const std::optional<QString> standard = standardTreatmentShortNameFor(q)) {
        if (std::optional<Treatment> found = byShortName(standard->toLower()))
            return found;
    }
    for (const Treatment& treatment : treatments) {
        if (treatment.name.trimmed().toLower() == q)
            return treatment;
    }
    return std::nullopt;
}

bool scanMissesDoctorSignature(const QVariantMap& scanData)
{
    // No statement about the signature is not the same as a missing signature, so an absent key
    // reports nothing; a null value ends the same way through its empty text.
    if (!scanData.contains(u"doctor_signature_present"_s))
        return false;
    const QVariant value = scanData.value(u"doctor_signature_present"_s);
    if (value.typeId() == QMetaType::Bool)
        return !value.toBool();
    const QString text = textOf(value).trimmed().toLower();
    return text == u"no" || text == u"false" || text == u"nein";
}

std::optional<DateTime> parseScanDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The hyphen alone picks the format, so a text with one is not tried as a dotted date.
    if (t.contains(u'-'))
        return DateTime::tryParse(t);
    // Day and month need two digits each: "03.09.2025" is read, "3.9.2025" is not.
    static const QRegularExpression dayMonthYear(u"^(\\d{2})\\.(\\d{2})\\.(\\d{4})$"_s);
    const QRegularExpressionMatch m = dayMonthYear.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks only digits. "31.02.2025" fits it but is no calendar day and is refused
    // here.
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return DateTime::local(date.year(), date.month(), date.day());
}

} // namespace scanned_treatments
