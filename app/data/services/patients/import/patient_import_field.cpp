/*
 * Holds one table that ties each importable patient field to its exact value name and to the
 * header texts that stand for it, and answers lookups in both directions. The lookups read that
 * table, built once on first use and not changed afterwards; only the alias search order is a list
 * of its own. The header heuristic goes from alias to field, while the column matcher's answer is
 * turned back into a field by its exact name. Table rows must stand in enum order, because a
 * field's value serves as its index.
 */
#include "app/data/services/patients/import/patient_import_field.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

// The aliases are compared with headers that were already normalised, so they must be written in
// that form: lower case, no blanks or punctuation, "ae" for "ä" and "ss" for "ß". An alias such as
// "Straße" would match no header.
struct FieldEntry {
    PatientImportField field;
    QString name;
    QStringList aliases;
};

const std::array<FieldEntry, 18>& entries()
{
    // Row n must describe the enum value n. A row out of place would give a field the name and
    // aliases of another. A new field needs its row here, a larger array size in both places, and
    // an entry in the alias search order.
    static const std::array<FieldEntry, 18> table = {{
        {PatientImportField::title, u"title"_s, {u"anrede"_s, u"titel"_s, u"title"_s}},
        {PatientImportField::gender, u"gender"_s, {u"geschlecht"_s, u"gender"_s, u"sex"_s}},
        {PatientImportField::firstName, u"firstName"_s, {u"vorname"_s, u"firstname"_s, u"givenname"_s}},
        {PatientImportField::lastName, u"lastName"_s,
         {u"nachname"_s, u"familienname"_s, u"lastname"_s, u"surname"_s, u"zuname"_s}},
        {PatientImportField::fullName, u"fullName"_s, {u"name"_s, u"patient"_s, u"patientenname"_s, u"fullname"_s}},
        {PatientImportField::birthDate, u"birthDate"_s,
         {u"geburtsdatum"_s, u"geburtstag"_s, u"gebdatum"_s, u"geb"_s, u"gebdat"_s, u"geboren"_s, u"birthdate"_s,
          u"dateofbirth"_s, u"dob"_s}},
        {PatientImportField::street, u"street"_s, {u"strasse"_s, u"street"_s}},
        {PatientImportField::houseNumber, u"houseNumber"_s, {u"hausnummer"_s, u"hausnr"_s, u"housenumber"_s, u"nr"_s}},
        {PatientImportField::streetAndNumber, u"streetAndNumber"_s,
         {u"strassehausnummer"_s, u"strassenr"_s, u"strasseundhausnummer"_s, u"adresse"_s, u"anschrift"_s,
          u"address"_s}},
        {PatientImportField::zip, u"zip"_s, {u"plz"_s, u"postleitzahl"_s, u"zip"_s, u"zipcode"_s, u"postalcode"_s}},
        {PatientImportField::city, u"city"_s, {u"ort"_s, u"stadt"_s, u"wohnort"_s, u"city"_s}},
        {PatientImportField::phoneNumber, u"phoneNumber"_s,
         {u"telefon"_s, u"telefonnummer"_s, u"telefonnr"_s, u"tel"_s, u"telnr"_s, u"handy"_s, u"handynummer"_s,
          u"mobil"_s, u"mobilnummer"_s, u"mobile"_s, u"phone"_s, u"phonenumber"_s}},
        {PatientImportField::email, u"email"_s, {u"email"_s, u"emailadresse"_s, u"mail"_s, u"mailadresse"_s}},
        {PatientImportField::insuranceType, u"insuranceType"_s,
         {u"versicherungsart"_s, u"versicherungstyp"_s, u"versicherungsstatus"_s, u"kassenart"_s,
          u"kostentraegerart"_s, u"insurancetype"_s}},
        {PatientImportField::insuranceCompany, u"insuranceCompany"_s,
         {u"krankenkasse"_s, u"kasse"_s, u"versicherung"_s, u"krankenversicherung"_s, u"kostentraeger"_s,
          u"insurance"_s, u"insurancecompany"_s}},
        {PatientImportField::insuranceNumber, u"insuranceNumber"_s,
         {u"versichertennummer"_s, u"versicherungsnummer"_s, u"versichertennr"_s, u"versnr"_s, u"kvnr"_s,
          u"insurancenumber"_s}},
        {PatientImportField::doctor, u"doctor"_s,
         {u"arzt"_s, u"hausarzt"_s, u"verordner"_s, u"behandelnderarzt"_s, u"doctor"_s}},
        {PatientImportField::notes, u"notes"_s,
         {u"notizen"_s, u"notiz"_s, u"bemerkung"_s, u"bemerkungen"_s, u"anmerkung"_s, u"anmerkungen"_s,
          u"kommentar"_s, u"notes"_s, u"memo"_s}},
    }};
    return table;
}

const FieldEntry& entryOf(PatientImportField field)
{
    // Unchecked index: title is 0 and reads the first row, notes is 17 and reads the last.
    return entries()[std::size_t(field)];
}

} // namespace

const QList<PatientImportField>& allPatientImportFields()
{
    static const QList<PatientImportField> fields = [] {
        QList<PatientImportField> list;
        for (const FieldEntry& entry : entries())
            list << entry.field;
        return list;
    }();
    return fields;
}

QString patientImportFieldName(PatientImportField field)
{
    return entryOf(field).name;
}

std::optional<PatientImportField> patientImportFieldFromName(const QString& name)
{
    // Case counts here: "firstName" finds its field, "firstname" does not, although it is an alias
    // of the same field.
    for (const FieldEntry& entry : entries()) {
        if (entry.name == name)
            return entry.field;
    }
    return std::nullopt;
}

const QStringList& patientImportFieldAliases(PatientImportField field)
{
    return entryOf(field).aliases;
}

const QList<PatientImportField>& patientImportAliasSearchOrder()
{
    using F = PatientImportField;
    // A field left out of this list would have its aliases ignored by the header heuristic, which
    // builds its lookup from this order.
    static const QList<PatientImportField> order = {
        F::firstName, F::lastName,      F::fullName,         F::birthDate,        F::street,
        F::houseNumber, F::streetAndNumber, F::zip,          F::city,             F::phoneNumber,
        F::email,     F::insuranceType, F::insuranceCompany, F::insuranceNumber, F::doctor,
        F::notes,     F::gender,        F::title,
    };
    return order;
}
