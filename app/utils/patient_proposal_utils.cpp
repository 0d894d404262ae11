/*
 * Decides whether a submission holds something to act on by reading its JSON proposal defensively:
 * a missing proposal, a wrong type or an absent key counts as nothing proposed. Complaints are
 * checked for their shape alone, while master data are compared field by field with the patient's
 * own JSON, both sides turned into text the same way.
 */
#include "app/utils/patient_proposal_utils.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array kMasterDataKeys{"title",        "gender",        "first_name",     "last_name",
                                     "street",       "house_number",  "zip",            "city",
                                     "phone_number", "email",         "birth_date",     "doctor",
                                     "availability", "insurance_type", "insurance_company", "insurance_number",
                                     "beihilfe",     "insured_person"};

// None as an empty text, a flag as "true"/"false", a text as it is, anything else in its text form.
QString valueText(const Row& row, const char* key)
{
    if (!row.is_object() || !row.contains(key))
        return {};
    const Row& value = row[key];
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return value.get<bool>() ? u"true"_s : u"false"_s;
    if (value.is_string())
        return rowString(value);
    return textForm(value);
}

QString datePart(QString text)
{
    // Keeps what stands before the first "T" or space: "1980-05-01T00:00:00" and "1980-05-01
    // 00:00" both become "1980-05-01".
    text = text.section(u'T', 0, 0);
    return text.section(u' ', 0, 0);
}

} // namespace

bool hasActionableComplaints(const PatientSignature& signature)
{
    if (!signature.proposedData || !signature.proposedData->is_object())
        return false;
    const auto found = signature.proposedData->find("complaints");
    if (found == signature.proposedData->end() || !found->is_array())
        return false;
    for (const Row& entry : *found) {
        if (entry.is_object())
            return true;
    }
    return false;
}

bool hasActionableMasterDataChanges(const PatientSignature& signature, const Patient& patient)
{
    if (!signature.proposedData)
        return false;
    const Row current = patient.toJson(false);
    for (const char* key : kMasterDataKeys) {
        QString proposed = valueText(*signature.proposedData, key).trimmed();
        // A submission that leaves a field blank therefore does not count as a wish to clear it. A
        // proposed false is the text "false", not an empty one, so it does count when the patient
        // has no value there.
        if (proposed.isEmpty())
            continue;
        QString now = valueText(current, key).trimmed();
        if (qstrcmp(key, "birth_date") == 0) {
            proposed = datePart(proposed);
            now = datePart(now);
        }
        if (proposed != now)
            return true;
    }
    return false;
}
