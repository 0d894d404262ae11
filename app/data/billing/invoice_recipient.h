#pragma once

// Who an invoice is addressed to (the patient, or the accident insurer that pays), and the lines an invoice
// to an accident insurer carries about the insured person and the case.

#include <optional>

#include <QString>
#include <QStringList>

#include "app/data/entities/accident_insurer.h"

struct InvoiceRecipient {
    QString cityLine;
    QString name;
    QString salutation;
    QString streetLine;
    bool operator==(const InvoiceRecipient&) const = default;
};

// The insurer's address and trimmed name with an empty salutation when there is an insurer, else the
// patient's four values as passed.
InvoiceRecipient invoiceRecipientFor(const AccidentInsurer* insurer, const QString& patientCityLine,
                                     const QString& patientName, const QString& patientSalutation,
                                     const QString& patientStreetLine);

// No lines without an insurer. Else "Versicherte(r): " + name (+ ", geb. " + birth date), then
// "Unfalltag: ", "Aktenzeichen: " and "IK des Kostenträgers: " for the values that are not blank; all
// values trimmed.
QStringList accidentInsuranceLines(const std::optional<QString>& accidentDate, const AccidentInsurer* insurer,
                                   const std::optional<QString>& birthDate, const std::optional<QString>& caseNumber,
                                   const QString& insuredName);
