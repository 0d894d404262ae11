#include "app/data/services/patients/pending_proposals.h"

#include <QDate>
#include <QHash>

using namespace Qt::StringLiterals;

namespace {

const char* const kReviewedKeys[] = {
    "title",       "gender",       "first_name",     "last_name",         "street",           "house_number",
    "zip",         "city",         "phone_number",   "email",             "birth_date",       "doctor",
    "availability", "insurance_type", "insurance_company", "insurance_number", "beihilfe", "insured_person",
};

// A value as the comparison reads it: none as "", a bool as "true"/"false", a text as it stands, anything
// else in its JSON form.
QString valueText(const Row& row, const char* key)
{
    const auto found = row.find(key);
    if (found == row.end() || found->is_null())
        return {};
    if (found->is_boolean())
        return found->get<bool>() ? u"true"_s : u"false"_s;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

QString datePart(QString text)
{
    text = text.section(u'T', 0, 0);
    return text.section(u' ', 0, 0);
}

bool differsInAnyKey(const PatientSignature& signature, const Row& current, bool withAvailability)
{
    if (!signature.proposedData || !signature.proposedData->is_object())
        return false;
    for (const char* key : kReviewedKeys) {
        if (!withAvailability && qstrcmp(key, "availability") == 0)
            continue;
        QString proposed = valueText(*signature.proposedData, key).trimmed();
        if (proposed.isEmpty())
            continue;
        QString existing = valueText(current, key).trimmed();
        if (qstrcmp(key, "birth_date") == 0) {
            proposed = datePart(proposed);
            existing = datePart(existing);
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
    return differsInAnyKey(signature, patient.toJson(false), true);
}

bool hasReviewableMasterDataChanges(const PatientSignature& signature, const Patient& patient)
{
    Row current = patient.toJson(false);
    current["birth_date"] = patient.birthDate ? Row(patient.birthDate->toLocal().toQDate().toString(Qt::ISODate).toStdString())
                                              : Row();
    return differsInAnyKey(signature, current, false);
}

QSet<qint64> pendingProposalPatientIds(const std::vector<PatientSignature>& signatures,
                                       const std::vector<PatientWithDetails>& patients)
{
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
        const bool actionable = signature.documentType == u"complaint_proposal"_s
                                    ? hasActionableComplaints(signature)
                                    : hasActionableMasterDataChanges(signature, *patient);
        if (actionable)
            ids.insert(signature.patientId);
    }
    return ids;
}
