/*
 * Builds the priced lines of a fee agreement from a prescription and the treatment catalogue, and
 * derives a version string from finished lines. feeAgreementRowsFor filters out prescriptions that
 * get no agreement and passes the rest to buildFeeAgreementRows, which picks one initial
 * consultation and prices each line through unitPrice. Label and price both start from the stored
 * insurance type. The version depends on names, counts and unit prices, so a change to one of
 * these calls for a new signature.
 */
#include "app/data/documents/fee_agreement_pdf/fee_agreement_rows.h"

#include <algorithm>
#include <tuple>

#include <QStringList>

#include "app/data/billing/treatment_kinds.h"
#include "app/data/entities/insurance_type.h"
#include "app/utils/date_time_formatting.h"
#include "platform/values/fingerprint.h"

using namespace Qt::StringLiterals;

namespace {

// Only an unset special price falls back to priceCents; a stored 0 is kept. With priceCents 3000,
// a self-payer pays 3000 when selfPayPriceCents is unset and 0 when it is 0.
qint64 unitPrice(const Treatment& treatment, std::optional<InsuranceType> insurance)
{
    if (insurance == InsuranceType::professionalAssociation)
        return treatment.bgPriceCents.value_or(treatment.priceCents);
    if (insurance == InsuranceType::selfPayer)
        return treatment.selfPayPriceCents.value_or(treatment.priceCents);
    return treatment.priceCents;
}

// The initial consultation with the smallest id among `treatments`; none when there is none.
template<class Treatments>
std::optional<Treatment> firstInitialConsultation(const Treatments& treatments, bool skipDeleted)
{
    std::optional<Treatment> found;
    for (const Treatment& treatment : treatments) {
        if (!treatment.initialConsultation || (skipDeleted && treatment.deleted))
            continue;
        // A treatment without id counts as 0 and so comes before positive ids; on equal ids the
        // first one stays.
        const qint64 id = treatment.id.value_or(0);
        if (!found || id < found->id.value_or(0))
            found = treatment;
    }
    return found;
}

} // namespace

QString feeAgreementInsuranceLabel(const std::optional<QString>& insuredType)
{
    return insuranceTypeLabel(insuranceTypeFromDbValue(insuredType).value_or(InsuranceType::private_));
}

QList<FeeAgreementRow> buildFeeAgreementRows(const PrescriptionWithDetails& prescription,
                                             const QList<Treatment>& catalogue)
{
    const std::optional<InsuranceType> insurance = insuranceTypeFromDbValue(prescription.prescription.insuredType);
    QList<FeeAgreementRow> rows;
    // The prescription's own consultation counts even when it is marked deleted; the catalogue's
    // must be live.
    std::optional<Treatment> initial = firstInitialConsultation(prescription.treatments, false);
    if (!initial)
        initial = firstInitialConsultation(catalogue, true);
    if (initial)
        rows << FeeAgreementRow{initial->name, 1, unitPrice(*initial, insurance)};
    for (const Treatment& treatment : prescription.treatments) {
        // Skips further consultations too: of two with ids 4 and 7, only 4 makes a row.
        if (treatment.initialConsultation)
            continue;
        rows << FeeAgreementRow{treatment.name, prescribedTreatmentCount(treatment, prescription.treatmentCounts),
                                unitPrice(treatment, insurance)};
    }
    return rows;
}

QList<FeeAgreementRow> feeAgreementRowsFor(const std::optional<PrescriptionWithDetails>& prescription,
                                           const QList<Treatment>& catalogue)
{
    if (!prescription || prescription->treatments.empty() || prescription->prescription.imported)
        return {};
    return buildFeeAgreementRows(*prescription, catalogue);
}

std::optional<QString> feeAgreementVersion(qint64 prescriptionId, const QList<FeeAgreementRow>& rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    QList<FeeAgreementRow> sorted = rows;
    // Comparing all three fields gives lines that share a name one fixed order as well.
    std::sort(sorted.begin(), sorted.end(), [](const FeeAgreementRow& a, const FeeAgreementRow& b) {
        return std::tuple(a.name, a.count, a.unitPriceCents) < std::tuple(b.name, b.count, b.unitPriceCents);
    });
    QStringList parts;
    for (const FeeAgreementRow& row : sorted) {
        parts << canonicalFingerprintEscape(row.name) + u"="_s + QString::number(row.count) + u"x"_s
                     + QString::number(row.unitPriceCents);
    }
    // Padded with zeros to eight digits: 0x1a2b becomes 00001a2b.
    const QString hash = u"%1"_s.arg(fnv1a32Hash(parts.join(u'|')), 8, 16, QChar(u'0'));
    return u"hv-"_s + QString::number(prescriptionId) + u"-"_s + hash;
}

QString feeAgreementDocumentTitle(const DateTime& signedAt)
{
    // The local day counts: 23:30 UTC on 4 March is already 5 March at UTC+1.
    return u"Honorarvereinbarung vom "_s + DateTimeFormatting::formattedDate(signedAt.toLocal());
}
