/*
 * Turns questionnaire proposals and a patient into a list of changed fields. Both sides are read
 * as text and normalized for comparing, so that a German label and a stored code meet in one form;
 * fields that still differ are then normalized from the same texts for display. changedFields does
 * this for one proposal, and dedupedMasterDataChanges runs it over several and keeps one row per
 * key. The label table decides which keys are compared and in which order the rows appear.
 */
#include "app/data/services/patients/proposal_changes.h"

#include <map>

#include <QDate>

#include "app/data/entities/column_labels.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/title_type.h"

using namespace Qt::StringLiterals;

namespace {

QString valueTextOf(const Row& row, const QString& key)
{
    if (!row.is_object())
        return {};
    const auto found = row.find(key.toStdString());
    if (found == row.end() || found->is_null())
        return {};
    if (found->is_boolean())
        return found->get<bool>() ? u"true"_s : u"false"_s;
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    // Strings must be handled before this point, because dump() would put them in quotes and the
    // text would no longer equal the same text from elsewhere. A number 12 becomes "12" and so
    // equals a proposed text "12".
    return QString::fromStdString(found->dump());
}

QString datePart(const QString& text)
{
    // A text without the separator comes back whole from section, so a plain date passes unchanged
    // and an empty text stays empty.
    return text.section(u'T', 0, 0).section(u' ', 0, 0);
}

QString genderLabel(GenderType gender)
{
    switch (gender) {
    case GenderType::male: return u"männlich"_s;
    case GenderType::female: return u"weiblich"_s;
    case GenderType::diverse: return u"divers"_s;
    case GenderType::notSpecified: return u"Keine Angabe"_s;
    }
    return {};
}

std::optional<TitleType> matchingTitle(const QString& text)
{
    for (TitleType title : {TitleType::herr, TitleType::frau, TitleType::dr, TitleType::profDr, TitleType::drMed,
                            TitleType::prof, TitleType::empty}) {
        // The enum name has to match exactly, the German label in any case; the first match in the
        // order of the list wins.
        if (titleTypeName(title) == text || titleTypeLabel(title).compare(text, Qt::CaseInsensitive) == 0)
            return title;
    }
    return std::nullopt;
}

std::optional<GenderType> matchingGender(const QString& text)
{
    for (GenderType gender : {GenderType::male, GenderType::female, GenderType::diverse, GenderType::notSpecified}) {
        if (genderTypeName(gender) == text || genderLabel(gender).compare(text, Qt::CaseInsensitive) == 0)
            return gender;
    }
    return std::nullopt;
}

std::optional<InsuranceType> matchingInsuranceType(const QString& text)
{
    for (InsuranceType type : {InsuranceType::private_, InsuranceType::law, InsuranceType::professionalAssociation,
                               InsuranceType::selfPayer, InsuranceType::other}) {
        if (dbValue(type) == text || insuranceTypeLabel(type).compare(text, Qt::CaseInsensitive) == 0)
            return type;
    }
    return std::nullopt;
}

} // namespace

std::optional<bool> proposedFlag(const QString& text)
{
    // An empty text is in neither list and gives none, which keeps "not answered" apart from "no".
    const QString value = text.trimmed().toLower();
    if (value == u"true"_s || value == u"ja"_s || value == u"j"_s || value == u"yes"_s || value == u"1"_s)
        return true;
    if (value == u"false"_s || value == u"nein"_s || value == u"n"_s || value == u"no"_s || value == u"0"_s)
        return false;
    return std::nullopt;
}

QString rowValueText(const Row& row, const QString& key) { return valueTextOf(row, key); }

Row recordValueRow(const Patient& patient)
{
    Row current = patient.toJson(false);
    // Replaces what toJson wrote, because a stored moment can fall on another local day: 22:00 UTC
    // on 30 April is already 1 May at an offset of +2 hours. A missing birth date becomes null,
    // which reads as an empty text.
    current["birth_date"] = patient.birthDate
                                ? Row(patient.birthDate->toLocal().toQDate().toString(Qt::ISODate).toStdString())
                                : Row();
    return current;
}

namespace {

std::vector<MasterDataChange> changedFields(const PatientSignature& proposal, const Row& current)
{
    std::vector<MasterDataChange> changes;
    if (!proposal.proposedData)
        return changes;
    for (const auto& [key, label] : masterDataFieldLabels()) {
        const QString proposed = proposedValueText(*proposal.proposedData, key);
        const QString existing = rowValueText(current, key).trimmed();
        const QString np = normalizeForCompare(key, proposed);
        const QString nc = normalizeForCompare(key, existing);
        // Tested on the normalized texts, so a proposed "1" for "beihilfe" becomes "true" and
        // gives no row against a stored true. An empty proposal is skipped, so no row ever
        // suggests clearing a field.
        if (np.isEmpty() || np == nc)
            continue;
        // With "beihilfe" stored as null and "nein" proposed, the row reads "–" as old and "Nein"
        // as new. The proposal stays unset here; dedupedMasterDataChanges fills it in.
        changes.push_back({.key = key,
                           .label = label,
                           .newValue = normalizeForDisplay(key, proposed),
                           .oldValue = nc.isEmpty() ? u"–"_s : normalizeForDisplay(key, existing)});
    }
    return changes;
}

} // namespace

const QStringList& actionableProposalKeys()
{
    static const QStringList keys{
        u"title"_s,          u"gender"_s,         u"first_name"_s,        u"last_name"_s,       u"street"_s,
        u"house_number"_s,   u"zip"_s,            u"city"_s,              u"phone_number"_s,    u"email"_s,
        u"birth_date"_s,     u"doctor"_s,         u"availability"_s,      u"insurance_type"_s,  u"insurance_company"_s,
        u"insurance_number"_s, u"beihilfe"_s,     u"insured_person"_s,
    };
    return keys;
}

// Has the same keys as masterDataFieldLabels. Change both together, or the record's predicate can
// report a change for which the change list has no row.
const QStringList& reviewProposalKeys()
{
    static const QStringList keys{
        u"title"_s,       u"gender"_s,         u"first_name"_s,       u"last_name"_s,         u"birth_date"_s,
        u"street"_s,      u"house_number"_s,   u"zip"_s,              u"city"_s,              u"phone_number"_s,
        u"email"_s,       u"doctor"_s,         u"insurance_type"_s,   u"insurance_company"_s, u"insurance_number"_s,
        u"beihilfe"_s,    u"insured_person"_s,
    };
    return keys;
}

const std::vector<std::pair<QString, QString>>& masterDataFieldLabels()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and the labels are looked up once.
    static const std::vector<std::pair<QString, QString>> labels = [] {
        std::vector<std::pair<QString, QString>> ordered;
        for (const char* key : {"title", "gender", "first_name", "last_name", "birth_date", "street", "house_number",
                                "zip", "city", "phone_number", "email", "doctor", "insurance_type",
                                "insurance_company", "insurance_number", "beihilfe", "insured_person"}) {
            const QString column = QString::fromLatin1(key);
            // A column without a label falls back to its own name, so the field still takes part
            // in the comparison.
            ordered.emplace_back(column, column_labels::columnLabel(u"patient"_s, column).value_or(column));
        }
        return ordered;
    }();
    return labels;
}

QString proposedValueText(const Row& proposedData, const QString& key)
{
    return rowValueText(proposedData, key).trimmed();
}

QString proposedValueText(const PatientSignature& proposal, const QString& key)
{
    return proposal.proposedData ? proposedValueText(*proposal.proposedData, key) : QString();
}

QString patientFieldValue(const Patient& patient, const QString& key)
{
    // A key outside the list reads as empty even if the patient's row has such a column.
    if (!actionableProposalKeys().contains(key))
        return {};
    return rowValueText(patient.toJson(false), key);
}

QString rawCurrentValue(const Patient& patient, const QString& key)
{
    if (!actionableProposalKeys().contains(key))
        return {};
    return rowValueText(recordValueRow(patient), key);
}

QString normalizeForCompare(const QString& key, const QString& text)
{
    if (key == u"birth_date"_s)
        return datePart(text);
    if (key == u"title"_s) {
        const std::optional<TitleType> title = matchingTitle(text);
        // A text that matches no title is passed on as it is, so it still differs from the stored
        // value and shows up as a change. The other mapped keys below do the same.
        return title ? titleTypeName(*title) : text;
    }
    if (key == u"gender"_s) {
        const std::optional<GenderType> gender = matchingGender(text);
        return gender ? genderTypeName(*gender) : text;
    }
    if (key == u"insurance_type"_s) {
        const std::optional<InsuranceType> type = matchingInsuranceType(text);
        // Insurance kinds go by dbValue, where titles and genders go by their enum name. The
        // helper matches on the same dbValue, so a text already in that form stays as it is.
        return type ? dbValue(*type) : text;
    }
    if (key == u"beihilfe"_s) {
        const std::optional<bool> flag = proposedFlag(text);
        return flag ? (*flag ? u"true"_s : u"false"_s) : text;
    }
    return text;
}

// Uses the same matching helpers as normalizeForCompare, so a text known to one is known to the
// other. A new mapped key has to be added to both, or a row may compare one form and show another.
QString normalizeForDisplay(const QString& key, const QString& text)
{
    if (key == u"birth_date"_s)
        return datePart(text);
    if (key == u"title"_s) {
        const std::optional<TitleType> title = matchingTitle(text);
        return title ? titleTypeLabel(*title) : text;
    }
    if (key == u"gender"_s) {
        const std::optional<GenderType> gender = matchingGender(text);
        return gender ? genderLabel(*gender) : text;
    }
    if (key == u"insurance_type"_s) {
        const std::optional<InsuranceType> type = matchingInsuranceType(text);
        return type ? insuranceTypeLabel(*type) : text;
    }
    if (key == u"beihilfe"_s) {
        const std::optional<bool> flag = proposedFlag(text);
        return flag ? (*flag ? u"Ja"_s : u"Nein"_s) : text;
    }
    return text;
}

std::vector<MasterDataChange> masterDataChangedFields(const PatientSignature& proposal, const Patient& patient)
{
    return changedFields(proposal, recordValueRow(patient));
}

std::vector<MasterDataChange> dedupedMasterDataChanges(const std::vector<PatientSignature>& proposals,
                                                       const Patient& patient)
{
    // Each proposal is measured against the patient's record, not against the other proposals. A
    // newer proposal that agrees with the record on a key therefore yields no change there, and an
    // older proposal's differing value stays in the list.
    const Row current = recordValueRow(patient);
    std::map<QString, MasterDataChange> kept;
    for (const PatientSignature& proposal : proposals) {
        // The temporary list lives until the loop ends, so its rows can be altered and moved out.
        for (MasterDataChange& change : changedFields(proposal, current)) {
            const auto found = kept.find(change.key);
            // The negated comparison lets the first one stay on a tie: after a proposal signed at
            // 10:00, others signed at 09:00 or 10:00 are skipped and one signed at 10:01 replaces
            // it. Rows in the map have their proposal set, since it is filled in before they are
            // stored.
            if (found != kept.end() && !(proposal.signedAt > found->second.proposal->signedAt))
                continue;
            change.proposal = proposal;
            // Copied out first, because the row gives up its strings when it is moved into the
            // map.
            const QString key = change.key;
            kept.insert_or_assign(key, std::move(change));
        }
    }
    std::vector<MasterDataChange> ordered;
    // The map is sorted by key text, so the label table restores the display order. Its keys are
    // distinct, so no row is moved out twice.
    for (const auto& [key, label] : masterDataFieldLabels()) {
        const auto found = kept.find(key);
        if (found != kept.end())
            ordered.push_back(std::move(found->second));
    }
    return ordered;
}

QString relativeSubmissionTime(const DateTime& latest, const DateTime& now)
{
    // The divisions drop the remainder: 90,000 seconds are 1,500 minutes, 25 hours and 1 day,
    // shown as "vor 1 Tag". If `latest` lies after `now`, the minutes are zero or negative and the
    // text is "gerade eben".
    const qint64 seconds = (now.microsecondsSinceEpoch() - latest.microsecondsSinceEpoch()) / 1'000'000;
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (minutes < 1)
        return u"gerade eben"_s;
    if (minutes < 60)
        return u"vor %1 Min."_s.arg(minutes);
    if (hours < 24)
        return u"vor %1 %2"_s.arg(hours).arg(hours == 1 ? u"Stunde"_s : u"Stunden"_s);
    return u"vor %1 %2"_s.arg(days).arg(days == 1 ? u"Tag"_s : u"Tagen"_s);
}
