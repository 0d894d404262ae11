#pragma once

// What a patient's questionnaire proposal would change in the record, field by field: the reviewed keys,
// their German labels, the texts the comparison reads, and the list of changed fields (one row per field
// across several proposals). The pending-proposal predicates read the same keys and texts.
//
// Decided: the change list compares titles, genders and insurance kinds by their enum value, so a proposal
// written with the German label ("Weiblich", "Gesetzlich") shows no row against the stored "female" or
// "law", and "beihilfe" by proposedFlag, so "ja" is "Ja" against the stored true. The predicates do not
// (they only decide whether a proposal is worth looking at).

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/data/entities/patient.h"
#include "app/data/entities/patient_signature.h"
#include "platform/values/date_time.h"
#include "platform/values/row.h"

// One changed field: label and the display texts of the current (old) and proposed (new) value; after
// de-duplication also the proposal it comes from.
struct MasterDataChange {
    QString key;
    QString label;
    QString newValue;
    QString oldValue;
    std::optional<PatientSignature> proposal;
};

// The 18 keys the badge predicate reads, in its order.
const QStringList& actionableProposalKeys();
// The 17 keys the record reviews: the above without "availability", which the record takes over itself.
const QStringList& reviewProposalKeys();
// Key to German label; the order is the order of the change list.
const std::vector<std::pair<QString, QString>>& masterDataFieldLabels();

// The proposed value as text, trimmed: none/null as "", a bool as "true"/"false", a text as it stands,
// anything else in its JSON form.
QString proposedValueText(const Row& proposedData, const QString& key);
QString proposedValueText(const PatientSignature& proposal, const QString& key);
// A row's value as text, untrimmed, by the same rules.
QString rowValueText(const Row& row, const QString& key);
// The patient's columns with the birth date as its local calendar date "yyyy-MM-dd" (the record's reading).
Row recordValueRow(const Patient& patient);
// The patient's value as the badge predicate reads it: the column's text, the birth date as stored.
QString patientFieldValue(const Patient& patient, const QString& key);
// The patient's value as the record reads it: the birth date as its local calendar date "yyyy-MM-dd".
QString rawCurrentValue(const Patient& patient, const QString& key);

// A yes/no answer as the record takes it over: "true", "ja", "j", "yes", "1" yes; "false", "nein", "n", "no",
// "0" no (trimmed, any case); none for anything else.
std::optional<bool> proposedFlag(const QString& text);
// "birth_date" cut to its date part; "title", "gender" and "insurance_type" to the name of the enum value
// whose name equals the text or whose German label equals it ignoring case; "beihilfe" to "true" or
// "false" by proposedFlag; every other key (and a text no mapping knows) unchanged.
QString normalizeForCompare(const QString& key, const QString& text);
// "birth_date" its date part; "title", "gender" and "insurance_type" their German labels; "beihilfe"
// "Ja" or "Nein" by proposedFlag; every other key (and a text no mapping knows) unchanged.
QString normalizeForDisplay(const QString& key, const QString& text);

// The fields of one proposal that differ from the patient, in label order, without their proposal.
std::vector<MasterDataChange> masterDataChangedFields(const PatientSignature& proposal, const Patient& patient);
// The changed fields of all proposals, one per key: the proposal with the later `signed_at` wins (the
// earlier in the list on equal times); in label order, each with its proposal.
std::vector<MasterDataChange> dedupedMasterDataChanges(const std::vector<PatientSignature>& proposals,
                                                       const Patient& patient);

// How long ago `latest` was, in whole units: "gerade eben", "vor N Min.", "vor N Stunde(n)", "vor N Tag(en)".
QString relativeSubmissionTime(const DateTime& latest, const DateTime& now);
