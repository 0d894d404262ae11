#pragma once

// The fee agreement a patient signed, on the practice letterhead: the patient's lines beside the
// prescription's date, insurance and diagnosis, the agreed treatments with count, unit price and total, the
// two clauses and the signature row.

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "app/data/documents/fee_agreement_pdf/fee_agreement_rows.h"
#include "app/data/entities/office.h"
#include "platform/values/date_time.h"

inline const QString kFeeAgreementIntro = QStringLiteral(
    "Für die physiotherapeutische Behandlung auf Grundlage des ärztlichen Rezepts vereinbaren Praxis und Patient "
    "das folgende Honorar. Die Aufstellung dient zugleich als Kostenvoranschlag.");
inline const QString kFeeAgreementPaymentClause = QStringLiteral(
    "Die Vergütung ist unabhängig davon zu zahlen, in welcher Höhe eine private Krankenversicherung, Beihilfe oder "
    "ein anderer Kostenträger die Kosten erstattet. Fällt eine Behandlung aus medizinischen Gründen weg, wird nur das "
    "tatsächlich Erbrachte berechnet.");
inline const QString kFeeAgreementAppointmentClause = QStringLiteral(
    "Praxis und Patient setzen voraus, dass die festgelegten Termine pünktlich eingehalten werden. Versäumte Termine, "
    "die nicht rechtzeitig (24 Stunden vorher) abgesagt werden, zahlt der Patient in voller Höhe - es sei denn, die "
    "Verzögerung der Absage ist unverschuldet.");

struct FeeAgreementPdfData {
    Office office;
    // Already embeddable.
    std::optional<QByteArray> logoBytes;
    QString patientName;
    QString patientStreet;
    QString patientCity;
    std::optional<DateTime> prescriptionDate;
    // Trimmed; none or empty leaves its line out.
    std::optional<QString> diagnosis;
    QString insuranceLabel;
    QList<FeeAgreementRow> rows;
    // PNG.
    QByteArray signature;
    DateTime signedAt;
    QString place;

    qint64 totalCents() const;
};

class FeeAgreementPdfRenderer {
public:
    virtual ~FeeAgreementPdfRenderer() = default;
    // Throws StateError when a bundled face cannot be registered.
    virtual QByteArray buildPdf(const FeeAgreementPdfData& data) const;
};
