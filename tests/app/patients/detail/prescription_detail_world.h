/*
 * Builds everything the prescription record's view model depends on, so a test can open a record
 * with one call and steer its surroundings. Stored data goes through the entity and link services
 * to the embedded backend and comes back to the model as live streams, while practice, permissions
 * and the single-therapist flag are pushed in by hand. Changes arrive asynchronously, so a test
 * calls settleAll() after each one and before it checks. The model keeps pointers into the world,
 * so the world must be declared first and outlive it.
 */
#pragma once

// The prescription record's view model against the embedded backend on the fake clock: practice A with a
// therapist, a patient, two treatments; the practice row, the role's rights and the single-therapist flag
// as subjects the test sets; the question before saving without treatments answered by the test.

#include <memory>

#include <QWidget>

#include "app/data/entities/appointment_treatment.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription_treatment.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "backend/function_registry.h"
#include "platform/reactive/first.h"
#include "platform/reactive/subjects.h"
#include "tests/app/patients/patient_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/event_loop.h"

namespace prescription_test {

using namespace Qt::StringLiterals;
using F = PrescriptionFormField;

// The members are public on purpose: tests set the answers and subjects directly and read the
// counters back. Base members such as the entity store exist before these are initialised, which
// the prescription service below relies on.
struct DetailWorld : patient_test::PatientWorld {
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    // Borrows the base world's entity and link services without owning them, so it reads the same
    // data the tests write.
    PrescriptionServiceImpl prescriptionService{
        {.entities = sync_test::unowned(entities), .links = sync_test::unowned(links), .details = details}};
    std::shared_ptr<AddressService> address = std::make_shared<AddressService>(client, scheduler);
    // Starts without a row, the state in which the model has to fall back on its defaults.
    BehaviorSubject<std::optional<Office>> practice{std::optional<Office>()};
    BehaviorSubject<OfficePermissions> permissions{OfficePermissions::none()};
    BehaviorSubject<bool> singleTherapist{false};
    // The practice row the record reads once for its dunning period; the read fails when asked to.
    std::optional<Office> practiceRow;
    // Has to be set before the record is opened, because the read happens once.
    bool practiceReadFails = false;
    // The question's answer; how often and with which title it was asked.
    bool answer = true;
    int asked = 0;
    QString askedTitle;
    QWidget screen;
    // Runs on over all prescriptions of the world, since the days it hands out must differ for the
    // patient and not just for one prescription.
    int appointmentsAdded = 0;
    Therapist tina;
    Patient mia;
    Treatment massage;
    Treatment fango;
    Treatment consultation;

    // The therapist comes before the patient, who needs her id. The log is cleared last, so a test
    // that counts lines sees none from this setup.
    DetailWorld()
    {
        // The init capture copies the office handle into the callback, so the callback does not
        // hold the world itself.
        links.setOfficeIdSource([office = office] { return office->getOfficeId(); });
        tina = addTherapist(u"Kraft"_s);
        mia = addPatient(u"Mia"_s, u"Zorn"_s, tina.id);
        massage = addTreatment(u"Massage"_s, false);
        fango = addTreatment(u"Fango"_s, false);
        consultation = addTreatment(u"Erstbefund"_s, true);
        log.clear();
    }

    Treatment addTreatment(const QString& name, bool initial)
    {
        Treatment treatment;
        treatment.officeId = officeA;
        treatment.name = name;
        treatment.initialConsultation = initial;
        return added(treatment);
    }

    // Static with the world as a parameter, because a coroutine copies its parameters into its
    // frame, whereas the captures of a lambda coroutine die with the lambda. The exception is
    // raised inside the coroutine and so reaches the caller when it awaits the task.
    static QCoro::Task<std::optional<Office>> readPractice(DetailWorld* world)
    {
        if (world->practiceReadFails)
            throw BackendError(u"Praxis nicht erreichbar"_s, u"XX000"_s);
        co_return world->practiceRow;
    }

    // Takes the question by value so that it lives in the coroutine's frame. The count and title
    // are noted before the answer is given, for a test to check afterwards.
    static QCoro::Task<bool> scriptedConfirm(DetailWorld* world, PrescriptionConfirmQuestion question)
    {
        ++world->asked;
        world->askedTitle = question.title;
        co_return world->answer;
    }

    // Each call puts together a fresh set over the same services and subjects, so several models
    // can be opened on one world. No invoice PDF service is set here; a test that needs one adds
    // it to the result.
    PrescriptionDetailViewModel::Dependencies dependencies()
    {
        return {
            .toasts = toasts,
            .entities = sync_test::unowned(entities),
            .links = sync_test::unowned(links),
            .client = client,
            .address = address,
            .prescriptions = prescriptionService.observePrescriptionsWithDetails(),
            .appointmentsForPrescription = [this](qint64 id) { return appointmentsOf(id); },
            .isSingleTherapistPractice = singleTherapist,
            .office = practice,
            .permissions = permissions,
            .officeId = [office = office] { return office->getOfficeId(); },
            .confirm = [this](QWidget*, PrescriptionConfirmQuestion question) { return scriptedConfirm(this, question); },
            .clock = &clock,
            .scheduler = &scheduler,
            .bankTransactions = entities.observe<BankTransaction>(),
            .readOffice = [this] { return readPractice(this); },
        };
    }

    // The prescription's appointments as the record lists them (therapist and patient of the world).
    Stream<std::vector<AppointmentWithDetails>> appointmentsOf(qint64 prescriptionId)
    {
        // The therapist and patient are read from the world at each emission, not when the stream
        // is made. An appointment without a prescription has an empty id, which equals no number,
        // and is left out.
        return entities.observe<Appointment>().map([this, prescriptionId](const std::vector<Appointment>& all) {
            std::vector<AppointmentWithDetails> mine;
            for (const Appointment& appointment : all) {
                if (appointment.prescriptionId == prescriptionId)
                    mine.push_back(AppointmentWithDetails{.appointment = appointment, .therapist = tina, .patient = mia});
            }
            return mine;
        });
    }

    // Uses the patient as she is at the time of the call, so changes to mia must be made before
    // it.
    PatientWithDetails miaWithDetails() const { return PatientWithDetails{mia, tina, std::nullopt}; }

    // Without a prescription the record opens as a new form. It is settled on return, so whatever
    // the model emitted while loading has already gone by.
    std::unique_ptr<PrescriptionDetailViewModel> open(std::optional<PrescriptionWithDetails> prescription = std::nullopt,
                                                      PrescriptionDetailViewModel::Options options = {})
    {
        auto model = std::make_unique<PrescriptionDetailViewModel>(dependencies(), miaWithDetails(),
                                                                   std::move(prescription), options);
        model->setDialogParent(&screen);
        settleAll();
        return model;
    }

    // Draining the Qt events can set off further backend or stream work, so the world is settled a
    // second time after it.
    void settleAll()
    {
        settle();
        lumrik::test::drainEvents();
        settle();
    }

    // A saved prescription of Mia with the massage (3 units) linked.
    PrescriptionWithDetails savedPrescription(const QString& insuredType = u"law"_s)
    {
        Prescription prescription;
        prescription.officeId = officeA;
        prescription.patientId = mia.id;
        prescription.numberOfAppointments = 6;
        prescription.insuredType = insuredType;
        prescription.therapyType = u"physiotherapie"_s;
        prescription.date = DateTime::local(2026, 3, 2);
        prescription.diagnosis = u"Lumbago"_s;
        prescription.doctorBsnr = u"123456789"_s;
        const Prescription stored = added(prescription);
        // Links exactly this one treatment and writes the count into the link row, not into the
        // treatment.
        run(links.syncAssociations<PrescriptionTreatment, Prescription, Treatment>(
            *stored.id, {*massage.id}, std::map<qint64, Row>{{*massage.id, Row{{"count", 3}}}}));
        settle();
        // Read back from the same live list the model uses, so the entry carries its joined
        // details. The settle before it lets the new link arrive first.
        for (const PrescriptionWithDetails& entry : run(first(prescriptionService.observePrescriptionsWithDetails()))) {
            if (entry.prescription.id == stored.id)
                return entry;
        }
        throw StateError(u"the prescription is not in the list"_s);
    }

    // The first call gives an appointment 24 hours from now, the second 48. The link to the
    // prescription is added by a separate update, after the appointment itself exists.
    Appointment addAppointmentFor(const Prescription& prescription, const QString& status)
    {
        // A day apart each: the backend refuses overlapping appointments of one patient.
        ++appointmentsAdded;
        Appointment appointment =
            addAppointment(*mia.id, *tina.id, now().add(std::chrono::hours(24 * appointmentsAdded)), status);
        appointment.prescriptionId = prescription.id;
        run(entities.update<Appointment>(appointment));
        return appointment;
    }

    Invoice addInvoice(qint64 prescriptionId, const QString& type, const QString& status)
    {
        Invoice invoice;
        invoice.officeId = officeA;
        invoice.patientId = *mia.id;
        invoice.prescriptionId = prescriptionId;
        invoice.type = type;
        invoice.status = status;
        return added(invoice);
    }

    // The backend's prescription rows, read as the app reads them (encrypted columns decrypted).
    std::vector<Prescription> storedPrescriptions()
    {
        std::vector<Prescription> stored;
        for (const Row& row : rowsOf(u"prescription"_s))
            stored.push_back(Prescription::fromJson(row, clock));
        return stored;
    }

    // The treatment ids linked to an appointment on the backend.
    std::vector<qint64> appointmentLinks(qint64 appointmentId)
    {
        std::vector<qint64> ids;
        for (const Row& row : rowsOf(u"appointment_treatment"_s)) {
            if (row["appointment_id"] == appointmentId)
                ids.push_back(row["treatment_id"].get<qint64>());
        }
        // The rows' order is not part of what is tested, so sorting lets a test compare with a
        // plain list.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Judged by trying a download: any exception, whatever its cause, reads as absent.
    bool objectExists(const QString& path)
    {
        try {
            run(client->download(u"images"_s, path));
            return true;
        } catch (...) {
            return false;
        }
    }

    std::vector<QString> toastsShown() const { return toasts->shown; }
};

} // namespace prescription_test
