#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// The patient field an imported column feeds. The value names are also the answer vocabulary of the
// backend's column matcher ("firstName", "zip", ...).
enum class PatientImportField {
    title,
    gender,
    firstName,
    lastName,
    fullName,
    birthDate,
    street,
    houseNumber,
    streetAndNumber,
    zip,
    city,
    phoneNumber,
    email,
    insuranceType,
    insuranceCompany,
    insuranceNumber,
    doctor,
    notes,
};

// Every field in declaration order.
const QList<PatientImportField>& allPatientImportFields();
// The value name ("firstName").
QString patientImportFieldName(PatientImportField field);
// The field whose value name equals the text exactly; none for any other text.
std::optional<PatientImportField> patientImportFieldFromName(const QString& name);
// The normalised header texts that name the field (see PatientImportService::heuristicMapping).
const QStringList& patientImportFieldAliases(PatientImportField field);
// The order in which the alias lists are searched. No alias belongs to two fields, so the order only
// documents the intent: names before addresses before contact and insurance data.
const QList<PatientImportField>& patientImportAliasSearchOrder();
