/*
 * Builds the surroundings in which the patient record tests run and records what the view model
 * sends outwards. recordDependencies() connects the model to the stored rows, to subjects the test
 * feeds, and to callbacks that write into plain vectors. openRecord() replaces the current model,
 * attaches the screen and settles, so a test starts from a loaded record. await() and put() also
 * settle before they return, which lets assertions follow directly. The model borrows from the
 * world and therefore has to go first on teardown.
 */
#pragma once

// The patient record's view model against the embedded backend on the fake clock: practice A with Tina
// and Mia (and the two treatments of the prescription world); patients, therapists, invoices, messages,
// referrals, documents and prescriptions as the generic services observe them; the patient's appointments,
// pain areas and complaints as subjects the test fills; the practice row, rights and app lock as subjects;
// dialogs answered by the test.

#include <deque>
#include <memory>

#include "app/data/database/daos/complaint_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/services/audit/audit_actor_service.h"
#include "app/data/services/complaints/complaint_service_impl.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/sent_email.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "tests/app/patients/detail/prescription_detail_world.h"
#include "tests/support/edit_conflict_chooser.h"

namespace patient_record_test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using F = PatientField;

// Answers each dialog from a field the test sets and, where a list or counter exists, notes the
// question first. The fields are read when the dialog is asked, so an answer can be changed
// between two questions. No widget is touched, so the parent passed in may be anything.
class ScriptedPrompts final : public PatientDetailPrompts {
public:
    std::vector<CreatePrescriptionQuestion> prescriptionQuestions;
    CreatePrescriptionAnswer prescriptionAnswer;
    std::vector<std::vector<Patient>> mergeCandidates;
    // Empty by default, which means that no candidate is chosen until the test sets an id.
    std::optional<qint64> mergeChoice;
    int discardQuestions = 0;
    bool discard = true;
    std::vector<QString> shownLinks;
    bool copyLink = true;
    std::vector<QString> clipboard;

    QCoro::Task<CreatePrescriptionAnswer> createPrescriptionAfterCreate(QWidget*, CreatePrescriptionQuestion question) override
    {
        prescriptionQuestions.push_back(question);
        // The answer is copied and not moved out, so the same scripted answer also serves the next
        // question.
        CreatePrescriptionAnswer answer = prescriptionAnswer;
        co_return answer;
    }
    QCoro::Task<std::optional<qint64>> chooseMergeCandidate(QWidget*, Patient, std::vector<Patient> candidates) override
    {
        mergeCandidates.push_back(candidates);
        std::optional<qint64> choice = mergeChoice;
        co_return choice;
    }
    QCoro::Task<bool> confirmDiscard(QWidget*, std::function<void()> onDiscard) override
    {
        ++discardQuestions;
        // The callback runs before the answer is handed back, so the caller resumes with the
        // discard already done. With a refusal it is not called at all.
        if (discard)
            onDiscard();
        bool answer = discard;
        co_return answer;
    }
    QCoro::Task<bool> showFormLink(QWidget*, QString url) override
    {
        shownLinks.push_back(url);
        // The returned flag only says whether the link should be copied. Text reaches the
        // clipboard list solely through copyToClipboard, so the two can be checked separately.
        bool copy = copyLink;
        co_return copy;
    }
    void copyToClipboard(const QString& text) override { clipboard.push_back(text); }
};

// Extends the prescription world by what a whole patient record needs. Its members are initialised
// after the base, which matters because several of them use the base's database, client and clock.
struct RecordWorld : prescription_test::DetailWorld {
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::shared_ptr<lumrik::test::EditConflictChooser> conflicts = std::make_shared<lumrik::test::EditConflictChooser>();
    // Each subject starts with an empty value, so a record opened before the test delivers
    // anything still gets a first result from every one of them.
    BehaviorSubject<std::vector<AppointmentWithDetails>> appointments{std::vector<AppointmentWithDetails>{}};
    BehaviorSubject<std::vector<PainArea>> painAreas{std::vector<PainArea>{}};
    BehaviorSubject<std::vector<Complaint>> complaints{std::vector<Complaint>{}};
    BehaviorSubject<AppLockState> lock{AppLockState{}};
    // Held as shared pointers so that the callbacks in recordDependencies() can keep their own
    // copies.
    std::shared_ptr<PatientSignatureDao> signatureDao = sync_test::daoOf(database.db, &AppDatabase::patientSignatureDao);
    std::shared_ptr<PatientDao> patientDao = sync_test::daoOf(database.db, &AppDatabase::patientsDao);
    std::shared_ptr<TherapistDao> therapistDao = sync_test::daoOf(database.db, &AppDatabase::therapistDao);
    // Replaceable before a record opens (a service that fails part-way).
    std::shared_ptr<ComplaintService> complaintService =
        std::make_shared<ComplaintServiceImpl>(client, sync_test::daoOf(database.db, &AppDatabase::complaintDao), clock);
    std::shared_ptr<AuditActorService> auditActor = std::make_shared<AuditActorService>(client, nullptr);
    // Receives the part of a scan that the model passes on. It collects over the whole test and is
    // not emptied when another record is opened.
    std::vector<Row> idScans;
    std::vector<PageRouteInfo> routes;
    // Thrown by the appointments source while set (a step after the first save that fails).
    bool appointmentsThrow = false;
    std::unique_ptr<PatientDetailViewModel> model;

    RecordWorld()
    {
        // Administrator rights are the starting point, and a test that needs fewer has to deliver
        // its own. Clearing the log after settling removes the traffic of the setup, so a test
        // sees only its own requests.
        permissions.add(OfficePermissions::resolve(UserRole::admin, std::nullopt));
        settleAll();
        log.clear();
    }

    ~RecordWorld()
    {
        // Dispose first, then destroy, then drain the events still queued. All of it happens in
        // the destructor body, where the subjects and data access objects that late callbacks
        // could reach still exist.
        if (model)
            model->dispose();
        model.reset();
        lumrik::test::drainEvents();
    }

    // These coroutines take their arguments by value, so the pointer and the row live in the
    // coroutine frame. A lambda that was itself a coroutine would lose its captures if the lambda
    // were destroyed while it was suspended.
    static QCoro::Task<void> storePatient(std::shared_ptr<PatientDao> dao, Patient patient)
    {
        co_await dao->insertOrUpdate(std::move(patient));
    }
    static QCoro::Task<void> storeSignature(std::shared_ptr<PatientSignatureDao> dao, PatientSignature row)
    {
        co_await dao->insertOrUpdate(std::move(row));
    }
    static QCoro::Task<std::vector<Therapist>> storedTherapists(std::shared_ptr<TherapistDao> dao)
    {
        co_return co_await dao->getAll();
    }

    // Collects everything a model needs, freshly on each call, so a service replaced on the world
    // affects only models created afterwards. Several callbacks capture the world and the clock
    // and scheduler are passed as plain pointers, so no model may outlive it.
    PatientDetailViewModel::Dependencies recordDependencies()
    {
        // Designated initialisers have to follow the order in which the members are declared, so a
        // new dependency must be inserted at its matching place.
        return {
            .toasts = toasts,
            .entities = sync_test::unowned(entities),
            .client = client,
            .patients = sync_test::unowned(patients),
            .address = nullptr,
            .prompts = prompts,
            .resolveEditConflict = lumrik::test::EditConflictChooser::asking(conflicts),
            .officeId = [office = office] { return office->getOfficeId(); },
            .storePatientLocally = [dao = patientDao](Patient row) { return storePatient(dao, std::move(row)); },
            .storeSignatureLocally = [dao = signatureDao](PatientSignature row) { return storeSignature(dao, std::move(row)); },
            .localTherapists = [dao = therapistDao] { return storedTherapists(dao); },
            .prescriptions = prescriptionService.observePrescriptionsWithDetails(),
            .invoices = entities.observe<Invoice>(),
            .sentEmails = entities.observe<SentEmail>(),
            .referrals = entities.observe<PatientReferral>(),
            .officeDocuments = entities.observe<OfficeDocument>(),
            .anamnesisForms = entities.observe<AnamnesisForm>(),
            .therapists = entities.observe<Therapist>(),
            .patientRows = entities.observe<Patient>(),
            .appointments =
                [this](qint64) {
                    // The flag is read each time the source is called, so a test can set it after
                    // the record has opened. The exception leaves the call itself before a stream
                    // exists, unlike addError on the subject, which delivers the failure through
                    // the stream.
                    if (appointmentsThrow)
                        throw StateError(u"Termine nicht lesbar"_s);
                    return Stream<std::vector<AppointmentWithDetails>>(appointments);
                },
            .painAreas = [this](qint64) { return Stream<std::vector<PainArea>>(painAreas); },
            .complaints = [this](qint64) { return Stream<std::vector<Complaint>>(complaints); },
            .signatures = [dao = signatureDao](qint64 id) { return dao->observeByPatient(id); },
            .pendingProposals = [dao = signatureDao](qint64 id) { return dao->observePendingProposals(id); },
            .pendingComplaintProposals = [dao = signatureDao](qint64 id) { return dao->observePendingComplaintProposals(id); },
            .permissions = permissions,
            .appLock = lock,
            .office = practice,
            .prefillFromIdScanData = [this](Row scan) { idScans.push_back(std::move(scan)); },
            .ensureTreatments = {},
            .navigate = [this](QWidget*, PageRouteInfo route) { routes.push_back(std::move(route)); },
            .clock = &clock,
            .scheduler = &scheduler,
            .complaintService = complaintService,
            .auditActor = auditActor,
        };
    }

    // Leaves exactly one live record in the world. The old model is disposed of before the new one
    // is built but destroyed only after that, by the assignment. References returned by earlier
    // calls are invalid afterwards.
    PatientDetailViewModel& openRecord(PatientDetailViewModel::Arguments arguments)
    {
        if (model)
            model->dispose();
        model = std::make_unique<PatientDetailViewModel>(recordDependencies(), std::move(arguments));
        // The screen is attached before settling, so it is already in place when the first
        // deliveries and delayed steps run.
        model->attachContext(&screen);
        settleAll();
        return *model;
    }
    PatientDetailViewModel& openMia(bool focusPhone = false)
    {
        return openRecord({.patient = miaWithDetails(), .focusPhone = focusPhone});
    }
    PatientDetailViewModel& openNew(std::optional<QString> searchName = std::nullopt, std::optional<Row> scan = std::nullopt)
    {
        return openRecord({.initialSearchName = std::move(searchName), .prefilledScanData = std::move(scan)});
    }

    template<class T>
    T await(QCoro::Task<T> task)
    {
        // The result is taken first and the world settled afterwards, so the reactions to the
        // finished task have also arrived when the caller gets the value.
        T value = run(std::move(task));
        settleAll();
        return value;
    }
    // A separate overload is needed because a void result cannot be stored in a variable.
    void await(QCoro::Task<void> task)
    {
        run(std::move(task));
        settleAll();
    }

    // Rows straight into the local mirror, as if synchronised.
    template<class T>
    void put(std::vector<T> rows)
    {
        // Goes through the data access object registered for T, so nothing is sent to the backend
        // and ids and dates stay as the test wrote them.
        run(entities.getConfig<T>().dao->insertAll(std::move(rows)));
        settleAll();
    }

    Row backendPatient(qint64 id) { return run(service.from(u"patient"_s).select().eq(u"id"_s, id).single()); }
    // The backend's row read back (its columns are encrypted).
    Patient storedPatient(qint64 id) { return Patient::fromJson(backendPatient(id)); }
    std::vector<Row> backendPatients() { return run(service.from(u"patient"_s).select().list()); }

    // Toasts add up over the whole test, so a second expectation in the same test needs
    // clearToasts() before it.
    QStringList shownToasts() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
    void clearToasts() { toasts->shown.clear(); }
};

} // namespace patient_record_test
