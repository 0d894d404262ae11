/*
 * Checks how a patient record finds and merges duplicates, resends or dismisses failed e-mails and
 * creates questionnaire links. Most tests store rows in a RecordWorld, open a record on them,
 * await one action of its view model and then compare toasts, prompts and stored rows. Toasts are
 * compared as a whole list, so they must be cleared between two steps of one test. Server
 * functions are registered by name during a test, and a later registration takes the place of the
 * earlier one. The tests of plain helper functions need no world.
 */
#include <gtest/gtest.h>

#include "app/ui/office/screens/patients/detail/merge_patient_dialog.h"
#include "app/data/services/communication/sent_email_status.h"
#include "app/data/services/mail/mail_failure.h"
#include "backend/function_registry.h"
#include "tests/app/patients/record/patient_record_world.h"

using namespace patient_record_test;

namespace {

// Stores the patient in office A and returns the stored row, whose id the later calls need. The
// previous names are passed as JSON text, a list of objects with a first and a last name.
Patient named(RecordWorld& world, const QString& first, const QString& last, std::optional<QString> previous = std::nullopt)
{
    Patient row;
    row.officeId = world.officeA;
    row.firstName = first;
    row.lastName = last;
    row.previousNames = previous;
    return world.added(row);
}

// Gives first and last name joined by one space, without trimming. The row " joerg " and " weiss "
// therefore appears with three spaces in the middle, which shows that matching leaves the stored
// names untouched.
QStringList lastNames(const std::vector<Patient>& patients)
{
    QStringList names;
    for (const Patient& patient : patients)
        names << patient.firstName + u' ' + patient.lastName;
    return names;
}

} // namespace

TEST(PatientRecordDuplicates, MatchesCurrentAndFormerNamesButNeverDeletedOnes)
{
    RecordWorld world;
    // The record to be compared. Matching ignores case and outer spaces and treats ö as oe and ß
    // as ss, so the second row matches. Anna Alt matches through her former name. The deleted
    // namesake, Jörn and the record itself must stay out.
    const Patient joerg = named(world, u"Jörg"_s, u"Weiß"_s);
    named(world, u" joerg "_s, u" weiss "_s);
    named(world, u"Anna"_s, u"Alt"_s, u"[{\"first_name\":\"Jörg\",\"last_name\":\"Weiss\",\"changed_at\":\"2024-01-01T00:00:00Z\"}]"_s);
    const Patient deleted = named(world, u"Jörg"_s, u"Weiß"_s);
    world.await(world.entities.remove<Patient>(*deleted.id));
    named(world, u"Jörn"_s, u"Weiß"_s);
    world.settleAll();

    PatientDetailViewModel& model = world.openRecord({.patient = PatientWithDetails{joerg, std::nullopt, std::nullopt}});
    const std::vector<Patient> candidates = world.await(model.findDuplicateCandidates());
    EXPECT_EQ(lastNames(candidates), (QStringList{u" joerg   weiss "_s, u"Anna Alt"_s}));

    // The answer must be set before the dialog is asked for, as the prompts return it without a
    // user. Two candidates are offered, but there is one entry for the one dialog.
    world.prompts->mergeChoice = candidates[0].id;
    EXPECT_EQ(world.await(model.showMergePatientDialog(candidates)), candidates[0].id);
    EXPECT_EQ(world.prompts->mergeCandidates.size(), 1u);

    PatientDetailViewModel& fresh = world.openNew();
    EXPECT_TRUE(world.await(fresh.findDuplicateCandidates()).empty());
}

TEST(PatientRecordDuplicates, CandidateDetailsAndBirthDateWarning)
{
    Patient bare;
    EXPECT_EQ(mergeCandidateDetails(bare), u"keine weiteren Angaben"_s);
    Patient full;
    full.birthDate = DateTime::local(1980, 2, 1);
    // Values are trimmed, and one that is blank after trimming counts as missing. The e-mail of
    // two spaces thus adds neither text nor a separator, leaving date, phone and city.
    full.phoneNumber = u" 0170 "_s;
    full.city = u"Jena"_s;
    full.email = u"  "_s;
    EXPECT_EQ(mergeCandidateDetails(full), u"01.02.1980 · 0170 · Jena"_s);

    struct Case {
        const char* name;
        std::optional<DateTime> a;
        std::optional<DateTime> b;
        bool differ;
    };
    // Only the calendar day counts, so midnight and noon of 1 February 1980 agree. A missing date
    // is no contradiction and gives no warning. 1 February and 2 January use the same numbers but
    // are different days.
    const Case cases[] = {
        {"both missing", std::nullopt, std::nullopt, false},
        {"one missing", DateTime::local(1980, 2, 1), std::nullopt, false},
        {"same day", DateTime::local(1980, 2, 1), DateTime::local(1980, 2, 1, 12), false},
        {"day and month swapped", DateTime::local(1980, 2, 1), DateTime::local(1980, 1, 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Patient a;
        a.birthDate = c.a;
        Patient b;
        b.birthDate = c.b;
        EXPECT_EQ(birthDatesDiffer(a, b), c.differ);
    }
}

TEST(PatientRecordDuplicates, AMergeMovesTheDuplicatesRows)
{
    RecordWorld world;
    const Patient duplicate = named(world, u"Mia"_s, u"Zorn"_s);
    const Appointment appointment = world.addAppointment(*duplicate.id, *world.tina.id, DateTime::local(2025, 3, 3, 9));
    Prescription prescription;
    prescription.officeId = world.officeA;
    prescription.patientId = duplicate.id;
    prescription = world.added(prescription);

    PatientDetailViewModel& model = world.openMia();
    EXPECT_TRUE(world.await(model.mergeDuplicateInto(*duplicate.id)));
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Patienten zusammengeführt."_s});
    // Reads the row from the backend and not from the model, so the check covers what was stored.
    // The model's own list is checked separately further down.
    const Row movedAppointment = world.run(world.service.from(u"appointment"_s).select().eq(u"id"_s, *appointment.id).single());
    EXPECT_EQ(movedAppointment["patient_id"], *world.mia.id);
    const Row movedPrescription =
        world.run(world.service.from(u"prescription"_s).select().eq(u"id"_s, *prescription.id).single());
    EXPECT_EQ(movedPrescription["patient_id"], *world.mia.id);
    ASSERT_EQ(model.state().prescriptions.size(), 1u) << "the record follows its live lists";

    world.clearToasts();
    // The duplicate has already been merged, so a second attempt with the same id must fail with a
    // message and not report success.
    EXPECT_FALSE(world.await(model.mergeDuplicateInto(*duplicate.id)));
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Zusammenführen fehlgeschlagen."_s});
}

TEST(PatientRecordMessages, RetryAndIgnoreAFailedMessage)
{
    RecordWorld world;
    PatientDetailViewModel& model = world.openMia();
    SentEmail failed;
    failed.officeId = world.officeA;
    failed.patientId = world.mia.id;
    failed.recipientEmail = u"mia@alt.example"_s;
    failed.status = u"failed"_s;
    // The template entry is there to show later that ignoring the message adds to the metadata and
    // does not replace it.
    failed.metadata = Row{{"template", "recall"}};
    failed = world.added(failed);

    // With an empty log, the next check proves that a blank address is turned down before any
    // request is sent.
    world.controls.clearRequests();
    EXPECT_FALSE(world.await(model.retryFailedEmail(failed, u"   "_s)));
    EXPECT_TRUE(world.controls.requests().empty());

    world.clearToasts();
    EXPECT_FALSE(world.await(model.retryFailedEmail(failed, u"mia@neu.example"_s)))
        << "this backend sends no e-mail";
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Erneutes Senden fehlgeschlagen. "_s + kNoMailServer});

    // Status 200 alone is no success: the answer must also confirm with ok. As this one names no
    // error, the log falls back to "Unbekannter Fehler".
    world.backend.registerServerFunction(u"retry_failed_email"_s, [](FunctionContext&, const Row&) {
        return FunctionResponse{200, Row{{"ok", false}}};
    });
    world.clearToasts();
    world.log.clear();
    EXPECT_FALSE(world.await(model.retryFailedEmail(failed, u"mia@neu.example"_s)));
    EXPECT_TRUE(world.log.contains(u"❌ Erneutes Senden fehlgeschlagen: Unbekannter Fehler"_s));
    EXPECT_EQ(world.shownToasts(),
              QStringList{u"error: Erneutes Senden fehlgeschlagen. Der Server hat den Versand nicht bestätigt."_s});

    Row body;
    // The handler keeps a reference to body, so body must live as long as the function can still
    // be called.
    world.backend.registerServerFunction(u"retry_failed_email"_s, [&body](FunctionContext&, const Row& request) {
        body = request;
        return FunctionResponse{200, Row{{"ok", true}}};
    });
    world.clearToasts();
    // The address is trimmed before it is sent. After a confirmed resend the new address also
    // becomes the patient's, both in the state and in the form field.
    EXPECT_TRUE(world.await(model.retryFailedEmail(failed, u" mia@neu.example "_s)));
    EXPECT_EQ(body, (Row{{"sent_email_id", *failed.id}, {"recipient_email", "mia@neu.example"}}));
    EXPECT_EQ(model.state().patient->patient.email, u"mia@neu.example"_s);
    EXPECT_EQ(model.field(F::email).text(), u"mia@neu.example"_s);
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: E-Mail wurde erneut versendet."_s});

    // The replaced server function changes no row, so the message still has the status "failed"
    // and counts until it is ignored.
    EXPECT_EQ(model.failedEmailsCount(), 1);
    EXPECT_TRUE(world.await(model.ignoreFailedEmail(failed)));
    const Row stored = world.run(world.service.from(u"sent_email"_s).select().eq(u"id"_s, *failed.id).single());
    EXPECT_EQ(SentEmail::fromJson(stored).metadata, (Row{{"template", "recall"}, {"ignored", true}}));
    EXPECT_EQ(model.failedEmailsCount(), 0);
}

TEST(PatientRecordMessages, QuestionnaireLinkAndReportLabels)
{
    RecordWorld world;
    Patient lone = world.mia;
    lone.therapistId.reset();
    world.await(world.entities.update<Patient>(lone));
    PatientDetailViewModel& model = world.openRecord({.patient = PatientWithDetails{lone, std::nullopt, std::nullopt}});
    // No function for the link is registered yet, so the first attempt ends in the error message.
    world.await(model.showFormQrCode());
    EXPECT_EQ(world.shownToasts(), QStringList{u"error: Fehler beim Erstellen des Links."_s});

    Row body;
    world.backend.registerServerFunction(u"create_form_token"_s, [&body](FunctionContext&, const Row& request) {
        body = request;
        return FunctionResponse{200, Row{{"ok", true}, {"url", "https://praxis.example/f/1"}}};
    });
    world.clearToasts();
    world.await(model.showFormQrCode());
    // The patient has no therapist, and the prescription is added only further down, so
    // "physiotherapie" is sent without either of them to derive it from.
    EXPECT_EQ(body, (Row{{"patient_id", *lone.id}, {"purpose", "questionnaire"}, {"appointment_type", "physiotherapie"}}));
    EXPECT_EQ(world.prompts->clipboard, std::vector<QString>{u"https://praxis.example/f/1"_s});
    EXPECT_EQ(world.shownToasts(), QStringList{u"info: Link kopiert."_s});

    Prescription dated;
    dated.officeId = world.officeA;
    dated.patientId = lone.id;
    dated.therapyType = u"physiotherapie"_s;
    dated.date = DateTime::local(2025, 3, 1);
    dated = world.added(dated);
    // Lets the open record take in the new prescription. The labels below look it up in the record
    // by its id.
    world.settleAll();
    Appointment inside;
    // These appointments are never stored, because the label needs only their prescription id. An
    // id the record does not know gives the same label as no id at all.
    inside.prescriptionId = dated.id;
    Appointment elsewhere;
    elsewhere.prescriptionId = 424242;
    EXPECT_EQ(model.reportContextLabelFor({.appointment = inside}), u"Physiotherapie · Rezept vom 01.03.2025"_s);
    EXPECT_EQ(model.reportContextLabelFor({.appointment = elsewhere}), u"Ohne Rezept"_s);
    EXPECT_EQ(model.reportContextLabelFor({.appointment = Appointment{}}), u"Ohne Rezept"_s);
}

TEST(PatientRecordMessages, FailedMessagesNeedingAction)
{
    struct Case {
        const char* name;
        QString status;
        std::optional<QString> reason;
        QString recipient;
        Row metadata;
        bool needsAction;
    };
    // Status and reason are compared trimmed, and the status also without regard to case. A
    // skipped message needs action unless its reason is one of the accepted ones or the recipient
    // is a demo address, whose domain is matched in any case. A missing address is something the
    // office can mend, so it counts.
    const Case cases[] = {
        {"failed", u" Failed "_s, std::nullopt, u"a@b.de"_s, Row::object(), true},
        {"failed but ignored", u"failed"_s, std::nullopt, u"a@b.de"_s, Row{{"ignored", true}}, false},
        {"sent", u"sent"_s, std::nullopt, u"a@b.de"_s, Row::object(), false},
        {"skipped without address", u"skipped"_s, u"missing_email_and_address"_s, u""_s, Row::object(), true},
        {"skipped without reason", u"skipped"_s, std::nullopt, u"a@b.de"_s, Row::object(), true},
        {"skipped for post", u"skipped"_s, u" postal_dispatch "_s, u"a@b.de"_s, Row::object(), false},
        {"skipped as unsubscribed", u"skipped"_s, u"unsubscribed_all"_s, u"a@b.de"_s, Row::object(), false},
        {"skipped demo", u"skipped"_s, u"demo_invalid_email"_s, u"a@b.de"_s, Row::object(), false},
        {"skipped to a demo address", u"skipped"_s, std::nullopt, u"Eva@DEMO.LUMRIK.INVALID"_s, Row::object(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SentEmail row;
        row.status = c.status;
        row.errorMessage = c.reason;
        row.recipientEmail = c.recipient;
        row.metadata = c.metadata;
        EXPECT_EQ(isFailedEmailNeedingAction(row), c.needsAction);
    }
}
