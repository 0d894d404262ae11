/*
 * Builds a ready office in its constructor: an admin is signed in, and one therapist and one
 * patient are stored, to whom the row helpers attach appointments, prescriptions and invoices. A
 * test stores a row, lets `detailsOf` find it in the joined list and hands the result to `open`,
 * which creates the view model. The callbacks given to that model record what they were asked in
 * fields of the fixture and read their answers from other fields when they are called, so an
 * answer has to be set before the action that asks for it. Helpers that change state settle
 * afterwards, so that a test can check results right away.
 */
#pragma once

// The appointment page's view model against the embedded backend on the fake clock: the calendar's data
// services over practice A, rows stored through the generic services (backend first, then the mirror), the
// patient, prescription, practice and complaint services as the start-up builds them, an app lock and two
// permission services the test sets, recorded toasts, and prompts the test answers.

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/data/database/daos/heilpraktiker_service_block_item_dao.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/complaints/complaint_service_impl.h"
#include "app/data/services/complaints/pain_area_service.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/patients/patient_service_impl.h"
#include "app/data/services/prescriptions/prescription_service.h"
#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"
#include "platform/reactive/subjects.h"
#include "tests/app/access/state_app_lock.h"
#include "tests/app/calendar/calendar_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/office_world.h"

namespace appointment_detail_test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Pictures of the patient: a live list the test fills, and uploads that answer what the test queued.
class ScriptedImages final : public PatientImageService {
public:
    // Loads and the observed stream share this one list whatever patient id is asked for, so a
    // test that needs two patients' pictures apart cannot use it.
    BehaviorSubject<std::vector<PatientImage>> images{std::vector<PatientImage>{}};
    // Answers for `createImage` and `createVideo` together, taken from the front in order. A
    // queued empty optional and an exhausted queue both come back as "no picture".
    std::deque<std::optional<PatientImage>> created;
    // Uploads take this long on it, when set.
    FakeScheduler* scheduler = nullptr;
    // Loads throw while set.
    bool loadsFail = false;
    // Counts attempts, so a load that throws is included.
    int loads = 0;
    int uploads = 0;
    std::vector<QString> videoExtensions;

    // The exception leaves through the returned task, so the caller meets it when awaiting, not
    // when calling.
    QCoro::Task<std::vector<PatientImage>> loadImagesForPatient(qint64) override
    {
        ++loads;
        if (loadsFail)
            throw StateError(u"Speicher nicht erreichbar"_s);
        co_return images.value();
    }
    Stream<std::vector<PatientImage>> observeImagesForPatient(qint64) override { return images; }
    // Takes its answer after the wait, not before: with a scheduler set, the upload stays open
    // until the test advances the clock by a second, and an answer queued in the meantime still
    // counts. The new picture is not added to `images`; a test that expects it in the live list
    // has to put it there.
    QCoro::Task<std::optional<PatientImage>> createImage(QByteArray, qint64) override
    {
        ++uploads;
        if (scheduler)
            co_await scheduler->delay(std::chrono::seconds(1));
        co_return next();
    }
    // Answers without the delay even when a scheduler is set, and keeps the extension so that a
    // test can check which one was passed on.
    QCoro::Task<std::optional<PatientImage>> createVideo(QByteArray, qint64, QString extension) override
    {
        ++uploads;
        videoExtensions.push_back(extension);
        co_return next();
    }
    // Documents, deletion and renaming are refused without being counted or recorded.
    QCoro::Task<std::optional<PatientImage>> createDocument(QByteArray, qint64, DocumentDetails) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<bool> deleteImage(PatientImage) override { co_return false; }
    QCoro::Task<bool> updateTitle(PatientImage, QString) override { co_return false; }

private:
    // The emptiness check has to come first, because `front` and `pop_front` on an empty deque are
    // undefined.
    std::optional<PatientImage> next()
    {
        if (created.empty())
            return std::nullopt;
        std::optional<PatientImage> image = created.front();
        created.pop_front();
        return image;
    }
};

// The members are initialised in the order they stand in, and later ones take earlier ones:
// `permissions` needs `appLock`, for example, and `complaints` needs the client and database of
// the base. Keep a new service below everything it is built from.
struct DetailWorld : calendar_test::CalendarWorld {
    std::shared_ptr<StateAppLock> appLock = std::make_shared<StateAppLock>();
    std::shared_ptr<PermissionService> permissions = std::make_shared<PermissionService>(appLock, nullptr);
    // Nobody identified: no right at all.
    std::shared_ptr<StateAppLock> nobody = std::make_shared<StateAppLock>();
    // `signInAs` and `unlockAsTherapist` change `appLock` alone, so this service stays without
    // rights however the test signs in. Pass it to `open` to see the page as somebody with no
    // permission.
    std::shared_ptr<PermissionService> noRights = std::make_shared<PermissionService>(nobody, nullptr);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    // Works for practice A through the fixed office id, independent of the office id source that
    // the constructor sets on `links`.
    std::shared_ptr<PatientServiceImpl> patients = std::make_shared<PatientServiceImpl>(
        PatientServiceImpl::Dependencies{.client = client,
                                         .entities = sync_test::unowned(entities),
                                         .details = sync_test::unowned(details),
                                         .office = std::make_shared<media_test::FakeOfficeIds>(officeA)},
        now);
    std::shared_ptr<PrescriptionServiceImpl> prescriptions = std::make_shared<PrescriptionServiceImpl>(
        PrescriptionServiceImpl::Dependencies{.entities = sync_test::unowned(entities),
                                              .links = sync_test::unowned(links),
                                              .details = sync_test::unowned(details)});
    std::shared_ptr<ComplaintServiceImpl> complaints = std::make_shared<ComplaintServiceImpl>(
        client, sync_test::daoOf(database.db, &AppDatabase::complaintDao), clock);
    std::shared_ptr<ScriptedImages> images = std::make_shared<ScriptedImages>();
    std::shared_ptr<media_test::FakeImagePicker> picker = std::make_shared<media_test::FakeImagePicker>();
    // Shared with the view model, so a test can read the flag the model sets or set it beforehand.
    std::shared_ptr<ValueNotifier<bool>> heldMail = std::make_shared<ValueNotifier<bool>>(false);
    int flushes = 0;
    // What the request for the change e-mails comes to.
    ChangeMailFlush changeMails{.prepared = true};
    int mailOpenings = 0;
    // Answers of the prompts, and what they were asked.
    bool confirmAnswer = true;
    std::vector<AppointmentDetailQuestion> questions;
    std::vector<QString> shownLinks;
    bool copyLink = true;
    std::vector<QString> clipboard;
    // An empty optional, the default, is passed on as the picker's answer without a choice. That
    // differs from an optional holding an empty list, which is a choice of nothing. The same goes
    // for `blockChoice`.
    std::optional<QList<HeilpraktikerCatalogEntry>> catalogChoice;
    std::optional<std::vector<qint64>> blockChoice;
    // Has no default, and calling an empty std::function throws, so a test that prints must set it
    // first.
    std::function<QCoro::Task<bool>(PrescriptionAppointmentsRequest)> print;
    std::vector<PrescriptionAppointmentsRequest> printed;
    QList<HeilpraktikerCatalogEntry> catalog;
    // Empty until `open` is called.
    std::unique_ptr<AppointmentDetailViewModel> model;

    Therapist anna;
    Patient mia;

    // The office is loaded and the admin signed in before the first row is stored. Anna and Mia
    // are kept as `stored` returned them, because the row helpers dereference their ids.
    DetailWorld()
    {
        links.setOfficeIdSource([this]() -> QCoro::Task<qint64> { co_return officeA; });
        run(office->initialLoadFromRemote());
        signInAs(u"admin"_s);
        anna = stored(therapistNamed(u"Anna"_s, u"Berg"_s, u"physiotherapist"_s));
        Patient patient;
        patient.officeId = officeA;
        patient.firstName = u"Mia"_s;
        patient.lastName = u"Zorn"_s;
        patient.email = u"mia@example.org"_s;
        mia = stored(std::move(patient));
    }

    // The model's callbacks hold a bare pointer to this world, so the model is disposed and
    // destroyed while the other members still live. Draining the events last lets deletions and
    // calls it left queued run before the services go away.
    ~DetailWorld()
    {
        if (model)
            model->dispose();
        model.reset();
        lumrik::test::drainEvents();
    }

    // Starts from a blank state, so an earlier `unlockAsTherapist` is undone. The profile's id and
    // `activeUserProfileId` are both 1 and have to stay equal for the active profile to be the
    // signed-in one.
    void signInAs(const QString& role)
    {
        UserProfile profile;
        profile.id = 1;
        profile.role = role;
        AppLockState state;
        state.authenticatedUser = profile;
        state.activeAccessType = ActiveAccessType::authenticatedUser;
        state.activeUserProfileId = 1;
        appLock->setState(state);
        settle();
    }

    void unlockAsTherapist(const Therapist& therapist)
    {
        // Copies the current state instead of starting anew: the signed-in user stays known while
        // the active access moves to the therapist. The therapist must be a stored one, since the
        // id is what marks them active.
        AppLockState state = appLock->state();
        state.therapists = {therapist};
        state.activeAccessType = ActiveAccessType::therapist;
        state.activeTherapistId = therapist.id;
        appLock->setState(state);
        settle();
    }

    // Builds the row without storing it, so it has no id yet; pass it through `stored` before
    // using it in an appointment.
    Therapist therapistNamed(const QString& first, const QString& last, const QString& roles)
    {
        Therapist therapist;
        therapist.officeId = officeA;
        therapist.firstName = first;
        therapist.lastName = last;
        therapist.roles = roles;
        return therapist;
    }

    // Returns the row as the service wrote it; use that one, not the argument, wherever an id is
    // needed. A failed write throws here, so that the test stops at its setup and not later on a
    // missing id.
    template<class T>
    T stored(T row)
    {
        std::optional<T> written = run(entities.add<T>(std::move(row)));
        if (!written)
            throw StateError(u"the test row was not stored"_s);
        return *written;
    }

    // Books Mia, with Anna unless another therapist is given. The end follows from the length: a
    // start at 09:00 with the default 30 minutes ends at 09:30.
    Appointment appointmentAt(const DateTime& start, std::optional<qint64> prescriptionId = std::nullopt,
                              const QString& status = u"planned"_s, std::optional<Therapist> therapist = std::nullopt,
                              int minutes = 30)
    {
        Appointment row;
        row.officeId = officeA;
        row.patientId = *mia.id;
        // Both branches give an optional id that is dereferenced unchecked, so a therapist passed
        // in must have been stored.
        row.therapistId = *(therapist ? therapist->id : anna.id);
        row.prescriptionId = prescriptionId;
        row.start = start;
        row.end = start.add(std::chrono::minutes(minutes));
        row.status = status;
        return stored(std::move(row));
    }

    // A stored "free" block of Anna's, an hour from `start`.
    Appointment blockerAt(const DateTime& start)
    {
        // No patient is set, which sets this row apart from those of `appointmentAt`.
        Appointment row;
        row.officeId = officeA;
        row.therapistId = *anna.id;
        row.blocker = true;
        row.start = start;
        row.end = start.add(std::chrono::hours(1));
        return stored(std::move(row));
    }

    // Sets the number of appointments and leaves the other details of the prescription at their
    // defaults.
    Prescription prescriptionFor(qint64 numberOfAppointments)
    {
        Prescription row;
        row.officeId = officeA;
        row.patientId = *mia.id;
        row.numberOfAppointments = numberOfAppointments;
        return stored(std::move(row));
    }

    // An empty prescription id makes an invoice that belongs to the patient alone. The creation
    // time comes from the fake clock, so it moves only when the test moves that clock.
    Invoice invoiceFor(std::optional<qint64> prescriptionId, const QString& type, const QString& status,
                       std::optional<QString> notes = std::nullopt)
    {
        Invoice row;
        row.officeId = officeA;
        row.patientId = *mia.id;
        row.prescriptionId = prescriptionId;
        row.type = type;
        row.status = status;
        row.notes = notes;
        row.createdAt = DateTime::now(clock);
        return stored(std::move(row));
    }

    // The joined aggregate of a stored appointment.
    AppointmentWithDetails detailsOf(const Appointment& appointment)
    {
        // Rows reach the joined list through pending work, so without settling first a row stored
        // a moment ago could be missing.
        settle();
        // Held in a local for the whole loop, because before C++23 a range-for over `*joined()`
        // would not keep the temporary behind it alive.
        const SharedAppointments all = joined();
        for (const AppointmentWithDetails& entry : *all) {
            if (entry.appointment.id == appointment.id)
                return entry;
        }
        throw StateError(u"the appointment is not in the joined list"_s);
    }

    // Without `rights` the model gets `permissions`, which follows `appLock`. Each call hands out
    // the same services and recorders, so counts and recorded questions carry on from one opened
    // model to the next.
    AppointmentDetailViewModel::Dependencies dependencies(std::shared_ptr<PermissionService> rights = {})
    {
        return AppointmentDetailViewModel::Dependencies{
            .toasts = toasts,
            .entities = sync_test::unowned(entities),
            .children = sync_test::unowned(children),
            .links = sync_test::unowned(links),
            .client = client,
            .appointments = appointments,
            .prescriptions = prescriptions,
            .patients = patients,
            .images = images,
            .signatures = sync_test::daoOf(database.db, &AppDatabase::patientSignatureDao),
            .blockItems = sync_test::daoOf(database.db, &AppDatabase::heilpraktikerServiceBlockItemDao),
            .office = office,
            .complaints = complaints,
            .painAreas = std::make_shared<PainAreaServiceImpl>(complaints),
            .appLock = appLock,
            .permissions = rights ? rights : permissions,
            .imagePicker = picker,
            .prepareChangeMails = [this]() -> QCoro::Task<ChangeMailFlush> {
                ++flushes;
                co_return changeMails;
            },
            .openPendingMails = [this](QWidget*) { ++mailOpenings; },
            .heldMailTriggeredByUser = heldMail,
            .printAppointments = [this](PrescriptionAppointmentsRequest request) -> QCoro::Task<bool> {
                // Records a copy before the request is moved into `print`, so `printed` holds it
                // whole, even when printing answers false.
                printed.push_back(request);
                return print(std::move(request));
            },
            .loadCatalog = [this]() -> QCoro::Task<QList<HeilpraktikerCatalogEntry>> {
                // Copied into a local first, so that the co_return cannot empty `catalog` and a
                // second load sees the same entries.
                QList<HeilpraktikerCatalogEntry> entries = catalog;
                co_return entries;
            },
            .prompts = {.confirm = [this](QWidget*, AppointmentDetailQuestion question) -> QCoro::Task<bool> {
                            questions.push_back(question);
                            co_return confirmAnswer;
                        },
                        .showFormLink = [this](QWidget*, QString url) -> QCoro::Task<bool> {
                            shownLinks.push_back(url);
                            co_return copyLink;
                        },
                        .copyToClipboard = [this](const QString& text) { clipboard.push_back(text); },
                        .pickCatalogEntries = [this](QWidget*, QList<HeilpraktikerCatalogEntry>, QSet<QString>)
                            -> QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>> {
                            // A copy: g++ 12 moves from a member named in co_return.
                            std::optional<QList<HeilpraktikerCatalogEntry>> choice = catalogChoice;
                            co_return choice;
                        },
                        .pickServiceBlocks = [this](QWidget*, std::vector<HeilpraktikerServiceBlock>)
                            -> QCoro::Task<std::optional<std::vector<qint64>>> {
                            std::optional<std::vector<qint64>> choice = blockChoice;
                            co_return choice;
                        }},
            .clock = &now,
        };
    }

    // Opening again replaces the model, so a reference from an earlier call dangles afterwards.
    // The old model is disposed first, which ends its work before the new one starts on the same
    // services.
    AppointmentDetailViewModel& open(const AppointmentWithDetails& appointment, std::shared_ptr<PermissionService> rights = {})
    {
        if (model)
            model->dispose();
        model = std::make_unique<AppointmentDetailViewModel>(dependencies(std::move(rights)), appointment);
        settle();
        return *model;
    }

    // Runs the task to its end and then settles, so that streams and follow-up work set off by it
    // have arrived before the test checks anything.
    template<class T>
    T await(QCoro::Task<T> task)
    {
        T value = run(std::move(task));
        settle();
        return value;
    }
    // Needed beside the template because a `void` result cannot be held in a variable while
    // settling.
    void await(QCoro::Task<void> task)
    {
        run(std::move(task));
        settle();
    }

    // The backend's row of the appointment.
    Row backendRow(const Appointment& appointment)
    {
        // Asks the backend directly, past the local mirror, to prove that a change was really
        // sent. The appointment must be stored, as its id is dereferenced.
        return run(service.from(u"appointment"_s).select().eq(u"id"_s, *appointment.id).single());
    }

    QStringList shownToasts() const { return QStringList(toasts->shown.begin(), toasts->shown.end()); }
    // Lets a test check the toasts of its next step without those of the steps before.
    void clearToasts() { toasts->shown.clear(); }
};

} // namespace appointment_detail_test
