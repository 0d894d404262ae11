// Saving and deleting on the prescription record against the embedded backend: the question before saving
// without treatments, the stored row and links, the image in storage, a refused update that keeps the
// form, the treatments handed on to the planned appointments, the unsaved-changes rules and the delete.
#include <gtest/gtest.h>

#include <QImage>
#include <QBuffer>
#include <QRegularExpression>

#include "tests/app/patients/detail/prescription_detail_world.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// Encodes a small image in memory, so the saving tests upload genuine JPEG data without needing a
// file. The buffer writes into bytes and has to be open before the image is saved to it.
QByteArray somePhoto()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Used to refuse the update of an existing prescription; inserts and storage requests do not match
// it and go through.
const RequestMatch kPrescriptionUpdates{.kind = RequestKind::Table, .target = u"prescription"_s, .operation = u"update"_s};

} // namespace

// A statutory prescription may be saved without treatments and without a question. The test also
// pins how the form's values are cleaned on their way into the row.
TEST(PrescriptionDetailSaving, NewStatutoryPrescriptionSavesRowAndCountedLinksWithoutAsking)
{
    DetailWorld world;
    auto model = world.open();
    model->updateInsuranceType(InsuranceType::law);
    model->updateTreatments({});
    // Outer blanks are trimmed from the text, and a field holding nothing but blanks is stored as
    // empty, as the case number on the next line shows.
    model->field(F::doctorBsnr).setText(u"  123456789 "_s);
    model->field(F::caseNumber).setText(u"   "_s);
    // Set although the prescription is not one of a professional association, so the number has to
    // be dropped on saving.
    model->updateAccidentInsurer(999);

    ASSERT_TRUE(world.run(model->savePrescription()));
    EXPECT_EQ(world.asked, 0);
    EXPECT_FALSE(model->state().prescriptionEditMode);
    EXPECT_FALSE(model->isSaving());
    ASSERT_TRUE(model->state().prescription);
    // After the first save the model must be attached to the new row, because later saves and the
    // delete need to address it.
    EXPECT_EQ(model->attachedPrescriptionId(), model->state().prescription->prescription.id);
    EXPECT_EQ(world.toastsShown().back(), u"info: Rezept erfolgreich gespeichert für Patient: "_s + world.mia.formattedName());

    const std::vector<Prescription> rows = world.storedPrescriptions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].numberOfAppointments, 6);
    EXPECT_EQ(rows[0].insuredType, u"law"_s);
    EXPECT_EQ(rows[0].doctorBsnr, u"123456789"_s);
    EXPECT_FALSE(rows[0].caseNumber);
    EXPECT_FALSE(rows[0].accidentInsurerId) << "only a professional association keeps the insurer";
    EXPECT_EQ(rows[0].firstName, u"Mia"_s);
    EXPECT_EQ(rows[0].therapyType, u"physiotherapie"_s);
}

// The private type makes the missing treatments a question. The first answer declines and the
// second accepts, both on the same form, which has to stay editable in between.
TEST(PrescriptionDetailSaving, NewPrivatePrescriptionWithoutTreatmentsSavesOnlyAfterConfirming)
{
    DetailWorld world;
    auto model = world.open();
    model->updateInsuranceType(InsuranceType::private_);

    world.answer = false;
    EXPECT_FALSE(world.run(model->savePrescription()));
    EXPECT_EQ(world.askedTitle, u"Keine Behandlungen gewählt"_s);
    EXPECT_TRUE(world.storedPrescriptions().empty()) << "\"Zurück\" writes nothing";
    EXPECT_TRUE(model->state().prescriptionEditMode);

    world.answer = true;
    EXPECT_TRUE(world.run(model->savePrescription()));
    // The counter adds up over both attempts, so 2 means that the question came once per save and
    // that an earlier answer is not remembered.
    EXPECT_EQ(world.asked, 2);
    EXPECT_EQ(world.storedPrescriptions().size(), 1u);
}

// One treatment is given a count of 4 and the other none, which has to be stored as 1.
TEST(PrescriptionDetailSaving, NewPrescriptionWithTreatmentsStoresTheirCounts)
{
    DetailWorld world;
    auto model = world.open();
    model->updateTreatments({world.massage, world.consultation});
    model->updateTreatmentCount(*world.massage.id, 4);
    ASSERT_TRUE(world.run(model->savePrescription()));
    EXPECT_EQ(world.asked, 0) << "treatments are chosen";

    // Collected into a map by treatment id, so the order in which the backend returns the links
    // does not matter.
    std::map<qint64, qint64> counts;
    for (const Row& link : world.rowsOf(u"prescription_treatment"_s))
        counts[link["treatment_id"].get<qint64>()] = link["count"].get<qint64>();
    EXPECT_EQ(counts, (std::map<qint64, qint64>{{*world.massage.id, 4}, {*world.consultation.id, 1}}));
    EXPECT_EQ(model->state().prescription->treatmentCounts, counts);
}

// The number of appointments has to be a positive whole number; 0, empty text, -1 and letters end
// the save before any upload or write.
TEST(PrescriptionDetailSaving, AnUnusableCountWritesNothing)
{
    DetailWorld world;
    for (const QString& count : {u"0"_s, QString(), u"-1"_s, u"x"_s}) {
        SCOPED_TRACE(count.toStdString());
        // The cases share one world, which works because none of them may store a row; each gets a
        // new form.
        auto model = world.open();
        model->updateInsuranceType(InsuranceType::law);
        // Without a pending image there would be nothing to upload, and the check for storage
        // requests could not fail.
        model->setPendingPrescriptionImage(somePhoto());
        model->field(F::numberOfAppointments).setText(count);
        // Empties the toasts and the request log, so the checks below see only what this save
        // causes. The refusal itself raises no toast.
        world.toasts->shown.clear();
        world.controls.clearRequests();
        EXPECT_FALSE(world.run(model->savePrescription()));
        EXPECT_TRUE(world.toastsShown().empty());
        EXPECT_TRUE(world.storedPrescriptions().empty());
        for (const LoggedRequest& request : world.controls.requests())
            EXPECT_NE(request.kind, RequestKind::Storage) << "no upload";
        // The chosen image stays with the form, so the user can correct the count and save again
        // without picking it anew.
        EXPECT_TRUE(model->pendingPrescriptionImage());
    }
}

// Follows one prescription through three saves: a first image, a refused replacement and a
// successful one. The stored row must point to an existing object at each stage.
TEST(PrescriptionDetailSaving, ThePendingImageIsStoredReplacedAndRemovedWithTheRightRow)
{
    DetailWorld world;
    auto model = world.open();
    model->updateInsuranceType(InsuranceType::law);
    model->setPendingPrescriptionImage(somePhoto());
    ASSERT_TRUE(world.run(model->savePrescription()));

    const Prescription first = world.storedPrescriptions().front();
    const QString firstPath = first.scanImagePath.value_or(QString());
    // The path names the office and the patient and ends in a random version 4 UUID: the third
    // group starts with 4, the fourth with 8, 9, a or b. A new name per upload keeps a replacement
    // from overwriting the object the row still refers to.
    const QRegularExpression pattern(u"^patients/%1/%2/prescriptions/[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.jpg$"_s
                                         .arg(world.officeA)
                                         .arg(*world.mia.id));
    EXPECT_TRUE(pattern.match(firstPath).hasMatch()) << firstPath.toStdString();
    EXPECT_TRUE(world.objectExists(firstPath));
    EXPECT_EQ(first.scanImageUrl, world.client->publicUrl(u"images"_s, firstPath));
    EXPECT_FALSE(model->pendingPrescriptionImage());

    // A refused update: the new object goes, the old one and the form stay.
    model->editPrescription();
    model->field(F::diagnosis).setText(u"Cervicalgie"_s);
    model->setPendingPrescriptionImage(somePhoto());
    // Refuses one update only, so the same form can be saved again further down without further
    // setup.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s), kPrescriptionUpdates);
    world.controls.clearRequests();
    EXPECT_FALSE(world.run(model->savePrescription()));
    EXPECT_TRUE(model->state().prescriptionEditMode);
    EXPECT_EQ(model->field(F::diagnosis).text(), u"Cervicalgie"_s);
    EXPECT_TRUE(model->pendingPrescriptionImage());
    EXPECT_EQ(world.toastsShown().back(), u"error: Fehler beim Speichern des Rezepts"_s);
    EXPECT_TRUE(world.objectExists(firstPath));
    int uploads = 0;
    for (const LoggedRequest& request : world.controls.requests()) {
        if (request.kind == RequestKind::Storage && request.operation == u"upload")
            ++uploads;
    }
    // One upload shows that the image was sent before the row was updated; the refusal therefore
    // happens with the new object already in storage.
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(world.storedPrescriptions().front().scanImagePath, first.scanImagePath);

    // Saved again: the new image replaces the old one, which is removed after the update.
    ASSERT_TRUE(world.run(model->savePrescription()));
    const QString secondPath = world.storedPrescriptions().front().scanImagePath.value_or(QString());
    // The new path differs from the old one, which is why the old object can be kept until the row
    // has changed and be removed after that.
    EXPECT_NE(secondPath, firstPath);
    EXPECT_TRUE(world.objectExists(secondPath));
    EXPECT_FALSE(world.objectExists(firstPath));
    EXPECT_EQ(world.storedPrescriptions().front().diagnosis, u"Cervicalgie"_s);
    EXPECT_EQ(world.toastsShown().back(), u"info: Rezept erfolgreich aktualisiert."_s);
}

// Three appointments show the rule: a planned one takes over the new treatments, a cancelled one
// keeps its own, and a planned one whose links are refused does not make the whole save fail.
TEST(PrescriptionDetailSaving, UpdateHandsTheTreatmentsToPlannedAppointmentsOnly)
{
    DetailWorld world;
    const PrescriptionWithDetails saved = world.savedPrescription();
    const Appointment planned = world.addAppointmentFor(saved.prescription, u"planned"_s);
    const Appointment failing = world.addAppointmentFor(saved.prescription, u"planned"_s);
    const Appointment cancelled = world.addAppointmentFor(saved.prescription, u"canceledByPatient"_s);
    // The cancelled appointment gets a massage beforehand; with no links at all, being left alone
    // could not be told from being emptied.
    world.run(world.links.syncAssociations<AppointmentTreatment, Appointment, Treatment>(*cancelled.id, {*world.massage.id}));
    // The backend refuses the links of one appointment.
    FunctionRegistry builtIn;
    // A copy of the built-in function, taken from a separate registry, so the replacement can pass
    // on the calls it does not refuse. The lambda captures it by value, as it also does with the
    // id.
    const DatabaseFunction replace = *builtIn.databaseFunction(u"replace_child_rows"_s);
    const qint64 failingId = *failing.id;
    world.backend.registerDatabaseFunction(u"replace_child_rows"_s, [replace, failingId](FunctionContext& context, const Row& params) {
        // Both the table and the parent id must match. The id alone could also hit another kind of
        // parent with the same number. A missing parameter yields an empty value, which matches
        // neither.
        if (params.value("p_table", Row()) == "appointment_treatment" && params.value("p_parent_id", Row()) == failingId)
            throw BackendError(u"kaputt"_s, u"XX000"_s);
        return replace(context, params);
    });

    auto model = world.open(saved);
    // The appointment that will fail is an ordinary planned one to the model, so two are expected
    // here and the cancelled one is listed apart.
    ASSERT_EQ(model->state().appointments.size(), 2u);
    ASSERT_EQ(model->state().canceledAppointments.size(), 1u);
    model->editPrescription();
    model->updateTreatments({world.fango});
    // The save reports success even though one appointment could not be updated; that failure
    // shows up as a log line instead.
    EXPECT_TRUE(world.run(model->savePrescription()));

    EXPECT_EQ(world.appointmentLinks(*planned.id), std::vector<qint64>{*world.fango.id});
    EXPECT_EQ(world.appointmentLinks(*cancelled.id), std::vector<qint64>{*world.massage.id});
    EXPECT_TRUE(world.appointmentLinks(*failing.id).empty());
    EXPECT_EQ(world.linesStartingWith(u"❌ Failed to sync treatments to appointment "_s + QString::number(failingId) + u": "_s).size(), 1);
    EXPECT_EQ(model->state().prescription->treatments.size(), 1u);
}

// Each case makes one edit on a freshly opened record and asks whether it counts as a change.
TEST(PrescriptionDetailSaving, UnsavedChangesCompareTheFormWithTheStoredRow)
{
    DetailWorld world;
    const PrescriptionWithDetails saved = world.savedPrescription();
    struct Case {
        const char* name;
        std::function<void(PrescriptionDetailViewModel&)> edit;
        bool want;
    };
    // The cases follow how values are compared. The BSNR is trimmed first, so blanks around it are
    // no change, while the diagnosis is taken as typed and a trailing blank counts. An accident
    // insurer chosen by itself does not count, which fits the saving, where it is dropped.
    const Case cases[] = {
        {"nothing", [](PrescriptionDetailViewModel&) {}, false},
        {"only the accident insurer", [](PrescriptionDetailViewModel& m) { m.updateAccidentInsurer(7); }, false},
        {"the date", [](PrescriptionDetailViewModel& m) { m.updateDate(DateTime::local(2026, 3, 3)); }, true},
        {"the BSNR equal after trimming", [](PrescriptionDetailViewModel& m) { m.field(F::doctorBsnr).setText(u" 123456789 "_s); }, false},
        {"the count as text", [](PrescriptionDetailViewModel& m) { m.field(F::numberOfAppointments).setText(u"6"_s); }, false},
        {"another count", [](PrescriptionDetailViewModel& m) { m.field(F::numberOfAppointments).setText(u"7"_s); }, true},
        {"the diagnosis with a blank", [](PrescriptionDetailViewModel& m) { m.field(F::diagnosis).setText(u"Lumbago "_s); }, true},
        {"a treatment's count", [&](PrescriptionDetailViewModel& m) { m.updateTreatmentCount(*world.massage.id, 4); }, true},
        {"a pending image", [](PrescriptionDetailViewModel& m) { m.setPendingPrescriptionImage(QByteArray("x")); }, true},
        {"urgent", [](PrescriptionDetailViewModel& m) { m.setGkvUrgent(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened anew for each case, so edits do not add up; the world can be shared because
        // nothing is saved.
        auto model = world.open(saved);
        c.edit(*model);
        EXPECT_EQ(model->hasUnsavedChanges(), c.want);
    }
    // A new form has no stored row to compare with, so it counts as changed without any edit.
    auto fresh = world.open();
    EXPECT_TRUE(fresh->hasUnsavedChanges()) << "a new form counts as changed at once";
}

// Deleting marks the row and clears its appointments, planned and cancelled ones alike. The second
// half checks that a refusal leaves the appointment attached.
TEST(PrescriptionDetailSaving, DeleteDetachesEveryAppointmentInOneStep)
{
    DetailWorld world;
    auto unsaved = world.open();
    // A record that was not saved yet has no row to delete, so the call returns false.
    EXPECT_FALSE(world.run(unsaved->deletePrescription()));

    const PrescriptionWithDetails saved = world.savedPrescription();
    const Appointment planned = world.addAppointmentFor(saved.prescription, u"planned"_s);
    const Appointment cancelled = world.addAppointmentFor(saved.prescription, u"canceledLate"_s);
    auto model = world.open(saved);
    EXPECT_TRUE(world.run(model->deletePrescription()));
    EXPECT_EQ(world.toastsShown().back(), u"info: Rezept erfolgreich gelöscht."_s);
    EXPECT_EQ(world.linesStartingWith(u"✅ Prescription deleted and related appointments unlinked."_s).size(), 1);
    for (const Row& row : world.rowsOf(u"appointment"_s)) {
        if (row["id"] == *planned.id || row["id"] == *cancelled.id) {
            EXPECT_TRUE(row["prescription_id"].is_null());
        }
    }
    // The row stays in the table with its flag set, which is why it can still be read here.
    EXPECT_TRUE(world.storedPrescriptions().front().deleted);

    // Refused by the backend: the toast, and nothing detached.
    const PrescriptionWithDetails second = world.savedPrescription();
    const Appointment kept = world.addAppointmentFor(second.prescription, u"planned"_s);
    auto again = world.open(second);
    // The refusal is aimed at a database function and not at a table update: deleting and
    // detaching go through that one call, so when it fails neither part may take effect.
    world.controls.failNext(1, BackendError(u"kaputt"_s, u"XX000"_s),
                            {.kind = RequestKind::DatabaseFunction, .target = u"delete_prescription"_s});
    EXPECT_FALSE(world.run(again->deletePrescription()));
    EXPECT_EQ(world.toastsShown().back(), u"error: Fehler beim Löschen des Rezepts."_s);
    for (const Row& row : world.rowsOf(u"appointment"_s)) {
        if (row["id"] == *kept.id) {
            EXPECT_EQ(row["prescription_id"], *second.prescription.id);
        }
    }
}

// The invoice arrives while the record is already being edited, so the check has to be made when
// saving or deleting and not just when editing begins.
TEST(PrescriptionDetailSaving, ABilledPrescriptionIsNeitherSavedNorDeleted)
{
    DetailWorld world;
    const PrescriptionWithDetails saved = world.savedPrescription();
    auto model = world.open(saved, {.startInEditMode = false});
    model->editPrescription();
    world.addInvoice(*saved.prescription.id, u"prescription"_s, u"paid"_s);
    // Lets the model take in the new invoice; without this step isSettled() could still reflect
    // the state at opening.
    world.settleAll();
    EXPECT_TRUE(model->isSettled());

    EXPECT_FALSE(world.run(model->savePrescription()));
    EXPECT_EQ(world.toastsShown().back(), u"info: Das Rezept wurde bereits abgerechnet – es kann nicht mehr geändert werden."_s);
    // Deleting is tested on its own because it has its own check and its own message, separate
    // from saving.
    EXPECT_FALSE(world.run(model->deletePrescription()));
    EXPECT_EQ(world.toastsShown().back(), u"info: Das Rezept wurde bereits abgerechnet – es kann nicht gelöscht werden."_s);
    EXPECT_FALSE(world.storedPrescriptions().front().deleted);
}
