#pragma once

// The parser's extractors for people and places: the patient's name, the form's dates, the patient's
// address and the prescribing practice's stamp (address, name, telephone, fax), and up to two doctors.
// Printed forms put the patient block top left under a name label and the stamp further down; the two are
// told apart by their distance from the patient's name and by stamp words near an address.

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "app/data/services/prescriptions/ocr/ocr_document.h"
#include "platform/values/date_time.h"

namespace prescription_ocr {

struct PatientName {
    QString firstName; // may be empty
    QString lastName;
    int lineIndex = 0; // where the name was read; the patient's address is looked for below it
};

struct PrescriptionDates {
    std::optional<DateTime> issueDate;
    std::optional<DateTime> birthDate;
    std::optional<DateTime> accidentDate;
};

struct AddressBlock {
    QString street;
    QString houseNumber;
    QString zipCode;
    QString city;
    int lineIndex = 0;      // the line with postcode and city
    int firstLineIndex = 0; // the street's line, or lineIndex when the street is on it or missing
};

struct PersonName {
    QString firstName;
    QString lastName;
};

std::optional<PatientName> extractPatientName(const OcrDocument& document);
// `now` gives today for the plausibility of birth and issue dates.
PrescriptionDates extractDates(const OcrDocument& document, const DateTime& now);
// Writes "patient_*", "office_*" and "office_name".
void extractAddresses(const OcrDocument& document, QVariantMap& data, std::optional<int> nameLineIndex);
// At most two, in line order, each once.
QStringList extractDoctors(const OcrDocument& document);
// Writes "office_phone" and "office_fax".
void extractStampContact(const OcrDocument& document, QVariantMap& data);

// Blanks collapsed; cut at a disclaimer or birth word; broken hyphenated names joined; glued words
// ("MustermannErika") separated; leading and trailing blanks, commas, dots and dashes removed.
QString cleanPersonName(const QString& text);
// "Last, First …" by the comma; otherwise by words, the surname first or last as told; one word is a
// surname alone. None for text that is empty after cleaning or holds other than name characters.
std::optional<PersonName> splitPersonName(const QString& text, bool surnameFirst);
QList<AddressBlock> findAddressBlocks(const OcrDocument& document);

} // namespace prescription_ocr
