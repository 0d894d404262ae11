#pragma once

// The lines of a fee agreement a patient signs: the initial consultation first, then each prescribed
// treatment with its count and the unit price the prescription's insurance pays, and the version that
// ties a signature to exactly these lines. Pure functions.

#include <optional>

#include <QList>
#include <QString>

#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/treatment.h"
#include "platform/values/date_time.h"

struct FeeAgreementRow {
    QString name;
    qint64 count = 0;
    // Euro cents.
    qint64 unitPriceCents = 0;

    qint64 totalCents() const { return count * unitPriceCents; }
    bool operator==(const FeeAgreementRow&) const = default;
};

// "Privat", "Gesetzlich", "Berufsgenossenschaft", "Selbstzahler", "Sonstige"; "Privat" for a missing or
// unknown stored type.
QString feeAgreementInsuranceLabel(const std::optional<QString>& insuredType);

// The initial consultation (the prescription's own, else the catalogue's live one with the smallest id)
// with count 1, then the prescription's other treatments in their order with their prescribed counts.
QList<FeeAgreementRow> buildFeeAgreementRows(const PrescriptionWithDetails& prescription,
                                             const QList<Treatment>& catalogue);

// The rows a patient signs for the selected prescription: none without one, for one without treatments and
// for an imported one (it was priced elsewhere); otherwise buildFeeAgreementRows.
QList<FeeAgreementRow> feeAgreementRowsFor(const std::optional<PrescriptionWithDetails>& prescription,
                                           const QList<Treatment>& catalogue);

// "hv-<prescription id>-" and 8 lower-case hex digits over the rows in a fixed order, so the order they
// come in does not matter; none without rows.
std::optional<QString> feeAgreementVersion(qint64 prescriptionId, const QList<FeeAgreementRow>& rows);

// "Honorarvereinbarung vom 05.03.2026"
QString feeAgreementDocumentTitle(const DateTime& signedAt);
