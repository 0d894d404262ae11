#include "app/data/services/communication/patient_placeholders.h"

#include <utility>

#include <QList>

#include "app/data/entities/patient.h"
#include "app/data/services/communication/email_editor_utils.h"

using namespace Qt::StringLiterals;

namespace {

enum class PlaceholderGender { male, female, other };

// Trimmed and lower-cased; diverse and unknown values are treated alike.
PlaceholderGender placeholderGender(const std::optional<QString>& gender)
{
    const QString value = gender.value_or(QString()).trimmed().toLower();
    if (value == u"male" || value == u"m" || value == u"mann" || value == u"maennlich" || value == u"männlich")
        return PlaceholderGender::male;
    if (value == u"female" || value == u"f" || value == u"frau" || value == u"weiblich")
        return PlaceholderGender::female;
    return PlaceholderGender::other;
}

QString fullName(const QString& firstName, const QString& lastName)
{
    return (firstName.trimmed() + u' ' + lastName.trimmed()).trimmed();
}

} // namespace

QString buildAnredeLieb(const std::optional<QString>& gender)
{
    switch (placeholderGender(gender)) {
    case PlaceholderGender::female:
        return u"Liebe"_s;
    case PlaceholderGender::male:
        return u"Lieber"_s;
    case PlaceholderGender::other:
        break;
    }
    return u"Hallo"_s;
}

QString buildAnredeFormell(const std::optional<QString>& gender, const QString& firstName, const QString& lastName)
{
    switch (placeholderGender(gender)) {
    case PlaceholderGender::female:
        return u"Sehr geehrte Frau "_s + lastName;
    case PlaceholderGender::male:
        return u"Sehr geehrter Herr "_s + lastName;
    case PlaceholderGender::other:
        break;
    }
    return u"Guten Tag "_s + fullName(firstName, lastName);
}

QString renderPatientPlaceholders(const Patient& patient, const QString& practiceName, const QString& text,
                                  PlaceholderTarget target)
{
    const bool escape = target == PlaceholderTarget::html && EmailEditorUtils::looksLikeHtml(text);
    const QList<std::pair<QString, QString>> values{
        {u"{{anrede_lieb}}"_s, buildAnredeLieb(patient.gender)},
        {u"{{anrede_formell}}"_s, buildAnredeFormell(patient.gender, patient.firstName, patient.lastName)},
        {u"{{patient_vollname}}"_s, fullName(patient.firstName, patient.lastName)},
        {u"{{patient_vorname}}"_s, patient.firstName.trimmed()},
        {u"{{patient_nachname}}"_s, patient.lastName.trimmed()},
        {u"{{praxis_name}}"_s, practiceName},
        {u"{{aufgaben}}"_s, QString()},
        {u"{{termin_datum}}"_s, QString()},
        {u"{{termin_uhrzeit}}"_s, QString()},
        {u"{{terminliste}}"_s, QString()},
        {u"{{therapeut_name}}"_s, QString()},
        {u"{{rechnungsnummer}}"_s, QString()},
        {u"{{offener_betrag}}"_s, QString()},
        {u"{{rechnungsbetrag}}"_s, QString()},
        {u"{{mahngebuehr}}"_s, QString()},
        {u"{{erhaltener_betrag}}"_s, QString()},
    };
    QString result = text;
    for (const auto& [token, value] : values) {
        // Every token opens with "{{": once none is left, the remaining passes would find nothing.
        if (!result.contains(u"{{"_s))
            break;
        result.replace(token, escape ? EmailEditorUtils::escapeHtml(value) : value);
    }
    return result;
}
