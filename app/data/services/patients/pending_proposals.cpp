/*
 * Decides which patients still have a questionnaire submission worth looking at. The patients are
 * indexed by id, submissions that are deleted, not pending or without a listed patient are
 * dropped, and the rest go to either the complaint check or the master-data check. The two
 * master-data predicates share one loop and differ only in the key list and in how the patient's
 * values are read.
 */
#include "app/data/services/patients/pending_proposals.h"

#include "app/data/services/patients/proposal_changes.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// The reviewed keys differ from the patient's values, as text; birth dates by their date part.
bool differsInAnyKey(const PatientSignature& signature, const Patient& patient, bool recordVariant)
{
    if (!signature.proposedData || !signature.proposedData->is_object())
        return false;
    const Row current = recordVariant ? recordValueRow(patient) : patient.toJson(false);
    for (const QString& key : recordVariant ? reviewProposalKeys() : actionableProposalKeys()) {
        QString proposed = proposedValueText(*signature.proposedData, key);
        // A blank answer is no difference, so a proposal never counts as actionable for emptying a
        // stored value.
        if (proposed.isEmpty())
            continue;
        QString existing = rowValueText(current, key).trimmed();
        if (key == u"birth_date"_s) {
            // Cuts at "T" and then at a space, so "1980-05-01T00:00:00" and "1980-05-01 00:00"
            // both become "1980-05-01" and a differing time of day does not count.
            proposed = proposed.section(u'T', 0, 0).section(u' ', 0, 0);
            existing = existing.section(u'T', 0, 0).section(u' ', 0, 0);
        }
        if (proposed != existing)
            return true;
    }
    return false;
}

} // namespace

bool hasActionableComplaints(const PatientSignature& signature)
{
    if (!signature.proposedData || !signature.proposedData->is_object())
        return false;
    const auto complaints = signature.proposedData->find("complaints");
    if (complaints == signature.proposedData->end() || !complaints->is_array())
        return false;
    for (const Row& item : *complaints) {
        if (item.is_object())
            return true;
    }
    return false;
}

bool hasActionableMasterDataChanges(const PatientSignature& signature, const Patient& patient)
{
    return differsInAnyKey(signature, patient, false);
}

bool hasReviewableMasterDataChanges(const PatientSignature& signature, const Patient& patient)
{
    return differsInAnyKey(signature, patient, true);
}

QSet<qint64> pendingProposalPatientIds(const std::vector<PatientSignature>& signatures,
                                       const std::vector<PatientWithDetails>& patients)
{
    // Holds pointers into `patients`, which must not change while the map is in use; if an id
    // occurs twice, the later entry wins.
    QHash<qint64, const Patient*> byId;
    for (const PatientWithDetails& entry : patients) {
        if (entry.patient.id)
            byId.insert(*entry.patient.id, &entry.patient);
    }
    QSet<qint64> ids;
    for (const PatientSignature& signature : signatures) {
        if (signature.deleted || signature.reviewStatus != u"pending"_s)
            continue;
        const Patient* patient = byId.value(signature.patientId, nullptr);
        if (!patient)
            continue;
        // The kind of document picks exactly one check: master data inside a complaint proposal is
        // not looked at, nor are complaints inside any other kind.
        const bool actionable = signature.documentType == u"complaint_proposal"_s
                                    ? hasActionableComplaints(signature)
                                    : hasActionableMasterDataChanges(signature, *patient);
        if (actionable)
            ids.insert(signature.patientId);
    }
    return ids;
}
