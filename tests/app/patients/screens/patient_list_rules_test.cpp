// The pure rules under the patient tables: both orders, the pending-proposal test, the sole therapist, the
// initials, the dragged slot length and the booking texts.
#include <gtest/gtest.h>

#include "app/data/services/appointments/dragged_slot_duration.h"
#include "app/data/services/patients/pending_proposals.h"
#include "app/data/services/therapists/sole_active_therapist.h"
#include "app/ui/office/screens/patients/patient_sorting.h"
#include "app/ui/office/screens/shared/direct_slot_appointment.h"
#include "app/ui/office/screens/shared/patient_avatar.h"

using namespace Qt::StringLiterals;

namespace {

PatientWithDetails entry(qint64 id, const QString& first, const QString& last,
                         std::optional<DateTime> birthDate = std::nullopt)
{
    PatientWithDetails e;
    e.patient.id = id;
    e.patient.firstName = first;
    e.patient.lastName = last;
    e.patient.birthDate = birthDate;
    return e;
}

QList<qint64> ids(const std::vector<PatientWithDetails>& list)
{
    QList<qint64> found;
    for (const PatientWithDetails& e : list)
        found << e.patient.id.value_or(0);
    return found;
}

DateTime born(int year)
{
    return DateTime::local(year, 5, 1);
}

PatientSignature signature(qint64 patientId, const QString& type, Row proposed, const QString& status = u"pending"_s)
{
    PatientSignature s;
    s.patientId = patientId;
    s.documentType = type;
    s.proposedData = std::move(proposed);
    s.reviewStatus = status;
    return s;
}

} // namespace

TEST(PatientListOrder, ColumnsWithNameAndIdTieBreaksAndMissingDatesLast)
{
    // Stream order: 4, 2, 1, 3, 5.
    const std::vector<PatientWithDetails> list{
        entry(4, u"Anna"_s, u"Berg"_s, born(1990)), entry(2, u"anna"_s, u"berg"_s),
        entry(1, u"Carl"_s, u"Adam"_s, born(2001)), entry(3, u"Anna"_s, u"Berg"_s, born(1975)),
        entry(5, u"Zoe"_s, u"Zander"_s, born(1990)),
    };
    struct Case {
        const char* name;
        QString column;
        bool ascending;
        QList<qint64> want;
    };
    const Case cases[] = {
        // First tap: descending, youngest first, no birth date last; equal dates by name (descending), then id.
        {"birth date, first tap", PatientSortColumn::birthDate, false, {1, 5, 4, 3, 2}},
        {"birth date, second tap", PatientSortColumn::birthDate, true, {3, 4, 5, 1, 2}},
        // "Anna Berg" three times (case folded): ids ascending in both directions.
        {"name descending", PatientSortColumn::name, false, {5, 1, 2, 3, 4}},
        {"name ascending", PatientSortColumn::name, true, {2, 3, 4, 1, 5}},
        {"unknown column falls back to the name", u"phone"_s, true, {2, 3, 4, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(sortedPatientList(list, c.column, c.ascending, {})), c.want);
    }
}

TEST(PatientListOrder, WithoutColumnPendingPatientsFirstOthersKeepTheStreamOrder)
{
    const std::vector<PatientWithDetails> list{entry(4, u"A"_s, u"A"_s), entry(2, u"B"_s, u"B"_s),
                                               entry(1, u"C"_s, u"C"_s), entry(3, u"D"_s, u"D"_s)};
    EXPECT_EQ(ids(sortedPatientList(list, std::nullopt, false, {})), (QList<qint64>{4, 2, 1, 3}));
    EXPECT_EQ(ids(sortedPatientList(list, std::nullopt, false, {1, 3})), (QList<qint64>{1, 3, 4, 2}));
    // Once a column is chosen the pending set no longer moves anybody.
    EXPECT_EQ(ids(sortedPatientList(list, PatientSortColumn::name, true, {3})), (QList<qint64>{4, 2, 1, 3}));
}

TEST(PatientSelectionOrder, WholeComparisonNegatedAndStableForEqualRows)
{
    const std::vector<PatientWithDetails> list{
        entry(1, u"anna"_s, u"berg"_s, born(1990)), entry(2, u"Zoe"_s, u"Zander"_s),
        entry(3, u"Anna"_s, u"Berg"_s, born(1980)), entry(4, u"Anna"_s, u"Berg"_s, born(1980)),
    };
    struct Case {
        const char* name;
        QString column;
        bool ascending;
        QList<qint64> want;
    };
    const Case cases[] = {
        // Code-unit order: "Zoe Zander" before "anna berg"; the two equal "Anna Berg" keep their order.
        {"name ascending", PatientSortColumn::name, true, {3, 4, 2, 1}},
        {"name descending", PatientSortColumn::name, false, {1, 2, 3, 4}},
        {"birth date descending: missing first", PatientSortColumn::birthDate, false, {2, 1, 3, 4}},
        {"birth date ascending: missing last", PatientSortColumn::birthDate, true, {3, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(sortedSelectionList(list, c.column, c.ascending)), c.want);
    }
    EXPECT_EQ(ids(sortedSelectionList(list, std::nullopt, true)), (QList<qint64>{1, 2, 3, 4}));
}

TEST(PendingProposals, OnlyPendingActionableRowsOfKnownPatients)
{
    std::vector<PatientWithDetails> patients{entry(1, u"Mia"_s, u"Roth"_s, DateTime::local(1980, 3, 4)),
                                             entry(2, u"Paul"_s, u"Kern"_s), entry(3, u"Ina"_s, u"Wolf"_s)};
    patients[0].patient.city = u"Bonn"_s;
    struct Case {
        const char* name;
        PatientSignature row;
        bool counts;
    };
    const Case cases[] = {
        {"changed city", signature(1, u"questionnaire"_s, Row{{"city", "Köln"}}), true},
        {"same city, blanks around", signature(1, u"questionnaire"_s, Row{{"city", " Bonn "}}), false},
        {"same birth date with a time", signature(1, u"questionnaire"_s, Row{{"birth_date", "1980-03-04T00:00:00"}}),
         false},
        {"empty proposal skipped", signature(1, u"questionnaire"_s, Row{{"city", "  "}}), false},
        {"bool differs from the stored flag", signature(2, u"questionnaire"_s, Row{{"beihilfe", true}}), true},
        {"approved", signature(1, u"questionnaire"_s, Row{{"city", "Köln"}}, u"approved"_s), false},
        {"unknown patient", signature(9, u"questionnaire"_s, Row{{"city", "Köln"}}), false},
        {"complaints with a map", signature(3, u"complaint_proposal"_s, Row{{"complaints", Row::array({Row{{"a", 1}}})}}),
         true},
        {"complaints without maps", signature(3, u"complaint_proposal"_s, Row{{"complaints", Row::array({1, "x"})}}),
         false},
        {"complaint proposal with only master data", signature(3, u"complaint_proposal"_s, Row{{"city", "Köln"}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pendingProposalPatientIds({c.row}, patients).contains(c.row.patientId), c.counts);
    }
    PatientSignature deleted = signature(1, u"questionnaire"_s, Row{{"city", "Köln"}});
    deleted.deleted = true;
    EXPECT_TRUE(pendingProposalPatientIds({deleted}, patients).isEmpty());
}

TEST(SoleActiveTherapist, OnlyExactlyOneNotDeleted)
{
    Therapist a;
    a.id = 1;
    Therapist b;
    b.id = 2;
    Therapist gone;
    gone.id = 3;
    gone.deleted = true;
    EXPECT_FALSE(soleActiveTherapist({}));
    EXPECT_EQ(soleActiveTherapist({a, gone})->id, 1);
    EXPECT_FALSE(soleActiveTherapist({a, b}));
    EXPECT_FALSE(soleActiveTherapist({gone}));
}

TEST(PatientAvatar, InitialsOfFirstAndLastName)
{
    Patient p;
    EXPECT_EQ(patientInitials(std::nullopt), u""_s);
    EXPECT_EQ(patientInitials(p), u""_s);
    p.firstName = u"mia"_s;
    EXPECT_EQ(patientInitials(p), u"M"_s);
    p.lastName = u"österle"_s;
    EXPECT_EQ(patientInitials(p), u"MÖ"_s);
}

TEST(DraggedSlotDuration, HandsTheMinutesOverOnceForTheSameInstant)
{
    const DateTime start = DateTime::utc(2025, 3, 3, 9);
    DraggedSlotDuration dragged;
    dragged.request(45, start);
    EXPECT_EQ(dragged.consumeFor(start.toLocal()), 45) << "the same instant in another zone";
    EXPECT_EQ(dragged.consumeFor(start), std::nullopt) << "consumed";
    dragged.request(45, start);
    EXPECT_EQ(dragged.consumeFor(start.add(std::chrono::minutes(15))), std::nullopt);
    EXPECT_EQ(dragged.consumeFor(start), std::nullopt) << "a miss also forgets";
    dragged.request(45, start);
    dragged.request(0, start);
    EXPECT_EQ(dragged.consumeFor(start), std::nullopt) << "no length above 0 clears";
}

TEST(SlotBookingTexts, SummaryAndSuccessToast)
{
    PrescriptionWithDetails prescription;
    prescription.prescription.therapyType = u"physiotherapie"_s;
    prescription.prescription.date = DateTime::local(2025, 2, 3);
    prescription.prescription.numberOfAppointments = 6;
    for (const char* status : {"planned", "completed", "canceledByPatient", "planned"}) {
        Appointment a;
        a.status = QString::fromLatin1(status);
        prescription.appointments.push_back(a);
    }
    EXPECT_EQ(activePrescriptionSummary(prescription), u"Physiotherapie-Rezept vom 03.02.2025 — Termin 4 von 6."_s);
    prescription.prescription.numberOfAppointments = 0;
    prescription.prescription.date.reset();
    EXPECT_EQ(activePrescriptionSummary(prescription), u"Physiotherapie-Rezept."_s);
    prescription.prescription.type = u"orphan"_s;
    EXPECT_EQ(activePrescriptionSummary(prescription), u"Termine ohne Rezept."_s);

    Prescription dated;
    dated.date = DateTime::local(2025, 2, 3);
    EXPECT_EQ(appointmentCreatedToastMessage(false, dated), u"Termin wurde für das Rezept vom 03.02.2025 erstellt."_s);
    EXPECT_EQ(appointmentCreatedToastMessage(true, Prescription{}, u"Warnung"_s),
              u"Termin wurde für das Rezept erstellt.\nWarnung\nE-Mail an den Patienten liegt unter Nachrichten › Freigabe bereit."_s);
    EXPECT_EQ(appointmentCreatedToastMessage(false, prescription.prescription), u"Termin wurde erstellt (Termine ohne Rezept)."_s);
    EXPECT_EQ(appointmentCreatedToastMessage(false, dated, std::nullopt, u"Kein Mailserver."_s),
              u"Termin wurde für das Rezept vom 03.02.2025 erstellt.\nKeine E-Mail an den Patienten vorbereitet: Kein Mailserver."_s);
}
