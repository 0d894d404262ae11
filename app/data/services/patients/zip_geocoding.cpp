/*
 * Decides whether a new postal code calls for a location lookup and runs it in layers: the field
 * map hands its zip to the lookup coroutine, which asks the plain yes-or-no check before it turns
 * to the patient service.
 */
#include "app/data/services/patients/zip_geocoding.h"

#include <QRegularExpression>

#include "app/data/services/patients/patient_service.h"

using namespace Qt::StringLiterals;

namespace {

QString trimmedOrEmpty(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

} // namespace

bool needsZipGeocoding(const std::optional<Patient>& existing, const std::optional<QString>& newZip)
{
    static const QRegularExpression fiveDigits(u"^\\d{5}$"_s);
    const QString zip = trimmedOrEmpty(newZip);
    if (!fiveDigits.match(zip).hasMatch())
        return false;
    if (!existing)
        return true;
    if (trimmedOrEmpty(existing->zip) != zip)
        return true;
    // With the code unchanged, only a missing or blank location leads to a lookup, so saving the
    // same code again doesn't replace a known location.
    return trimmedOrEmpty(existing->location).isEmpty();
}

QCoro::Task<std::optional<QString>> geocodedLocationFor(std::optional<Patient> existing, std::optional<QString> newZip,
                                                        std::shared_ptr<PatientService> patients)
{
    if (!needsZipGeocoding(existing, newZip) || !patients)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> geocoding = patients->geocodeZip(trimmedOrEmpty(newZip));
    co_return co_await geocoding;
}

QCoro::Task<Row> addGeocodedLocationToFields(Row fields, std::optional<Patient> existing,
                                             std::shared_ptr<PatientService> patients)
{
    if (!fields.is_object() || !fields.contains("zip"))
        co_return fields;
    const Row& zipValue = fields.at("zip");
    // A zip that is being cleared arrives as null and becomes empty text; that fails the
    // five-digit check, so the fields come back without a new location.
    const QString zip = zipValue.is_null() ? QString() : textForm(zipValue);
    QCoro::Task<std::optional<QString>> locating = geocodedLocationFor(std::move(existing), zip, std::move(patients));
    if (const std::optional<QString> location = co_await locating)
        fields["location"] = location->toStdString();
    co_return fields;
}
