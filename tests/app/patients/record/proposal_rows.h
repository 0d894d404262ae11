/*
 * Builds pending patient_signature rows for the world's patient, hands them to the world and reads
 * their review status back from the backend. Both proposal helpers go through the same builder and
 * differ only in document type and in the shape of the data.
 */
#pragma once

// Questionnaire submissions of Mia as the questionnaire device would leave them (pending review), and
// their review state as the backend holds it.

#include "tests/app/patients/record/patient_record_world.h"

namespace patient_record_test {

inline const DateTime kSubmittedAt = DateTime::utc(2026, 3, 1, 9);

// The signing time also becomes createdAt, so both agree. The world's patient must already have an
// id, since it is dereferenced.
inline PatientSignature submitted(RecordWorld& world, const QString& type, Row data, DateTime signedAt = kSubmittedAt)
{
    PatientSignature row;
    row.officeId = world.officeA;
    row.patientId = *world.mia.id;
    row.documentType = type;
    row.reviewStatus = u"pending"_s;
    row.proposedData = std::move(data);
    row.signedAt = signedAt;
    row.createdAt = signedAt;
    return world.added(row);
}

inline PatientSignature masterProposal(RecordWorld& world, Row data, DateTime signedAt = kSubmittedAt)
{
    return submitted(world, u"questionnaire"_s, std::move(data), signedAt);
}

// Takes the bare array and wraps it under "complaints" itself.
inline PatientSignature complaintProposal(RecordWorld& world, Row items)
{
    return submitted(world, u"complaint_proposal"_s, Row{{"complaints", std::move(items)}});
}

// Queries the row again by id, so a decision made since then shows; a null status reads as an
// empty string.
inline QString statusOf(RecordWorld& world, const PatientSignature& proposal)
{
    const Row row = world.run(world.service.from(u"patient_signature"_s).select().eq(u"id"_s, Row(*proposal.id)).single());
    return PatientSignature::fromJson(row).reviewStatus.value_or(QString());
}

} // namespace patient_record_test
