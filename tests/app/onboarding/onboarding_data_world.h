/*
 * Builds a set-up wizard for tests on top of the embedded sync backend. The world loads the
 * practice once, then hands the view model and the finisher the same office service, calendar
 * import and running flag, so a finished wizard can be checked through the rows, the flag history
 * and the close count. wizardAt drives the model forward page by page, and waitFor pumps the
 * scheduler until asynchronous work has settled. The free functions build input for the fake
 * pickers and expected time ranges.
 */
#pragma once

// A set-up wizard over the embedded backend with every service of its data pages: fake file dialogs, a
// recording browser, the real import, calendar, free-text and logging services and a finishing run.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QWidget>

#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/office/file_picker.h"
#include "app/data/services/office/office_service_impl.h"
#include "app/data/services/onboarding/onboarding_finisher.h"
#include "app/data/services/patients/import/patient_import_service.h"
#include "app/ui/office/screens/onboarding/onboarding_view_model.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/app/sync/media_world.h"
#include "tests/app/sync/office_world.h"
#include "tests/app/sync/sync_world.h"
#include "tests/support/recording_platform.h"

namespace onboarding_test {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using S = OnboardingStep;
using F = OnboardingViewModel::Field;

using media_test::FakeFilePicker;

// Polls done every 10 ms of scheduler time and gives up after 2000 rounds, which is 20 seconds.
// Giving up is silent, so a caller that depends on the condition has to assert it afterwards.
inline QCoro::Task<void> until(Scheduler& scheduler, std::function<bool()> done)
{
    for (int round = 0; round < 2000 && !done(); ++round)
        co_await scheduler.delay(10ms);
}

// Members initialise in declaration order and are destroyed in reverse. The listener therefore
// comes after the flag and the vector it uses, and is gone before either of them is.
struct DataWorld : sync_test::SyncWorld {
    std::shared_ptr<OfficeServiceImpl> office = sync_test::officeServiceOf(*this);
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();
    std::shared_ptr<media_test::FakeImagePicker> images = std::make_shared<media_test::FakeImagePicker>();
    std::shared_ptr<FakeFilePicker> files = std::make_shared<FakeFilePicker>();
    std::shared_ptr<RecordingUrlLauncher> browser = std::make_shared<RecordingUrlLauncher>();
    std::shared_ptr<CalendarImportService> calendar =
        std::make_shared<CalendarImportService>(sync_test::unowned(entities), clock);
    // Shared with the finisher through dependencies(). runningValues keeps the value at each
    // notification, so one complete finishing run reads true, false.
    std::shared_ptr<ValueNotifier<bool>> running = std::make_shared<ValueNotifier<bool>>(false);
    std::vector<bool> runningValues;
    Subscription runningWatch = running->addListener([this] { runningValues.push_back(running->value()); });
    QWidget page; // where toasts would show
    int doneCalls = 0;

    DataWorld()
    {
        // The practice has to be loaded before a wizard starts, as wizardAt waits for its id.
        // Clearing the log and the requests afterwards leaves tests with only what they caused
        // themselves.
        run(office->initialLoadFromRemote());
        page.show();
        log.clear();
        controls.clearRequests();
    }

    // Each call creates a new finisher and new logging, availability and patient import services,
    // while office, pickers, browser, calendar and flag stay the world's own. A test can replace
    // single entries before passing the result to wizardAt.
    OnboardingViewModel::Dependencies dependencies()
    {
        OnboardingViewModel::Dependencies deps;
        deps.office = office;
        deps.client = client;
        deps.toasts = toasts;
        deps.imagePicker = images;
        deps.filePicker = files;
        deps.aiInputLog = std::make_shared<AiInputLogService>(client, office);
        deps.availability = std::make_shared<AvailabilityService>(clock);
        deps.patientImport = std::make_shared<PatientImportService>(sync_test::unowned(entities), client, clock);
        deps.calendarImport = calendar;
        deps.entities = sync_test::unowned(entities);
        deps.launcher = browser;
        deps.bankCallbackUrl = u"de.lumrik.praxis://login-callback/"_s;
        OnboardingFinisher::Dependencies finishing;
        finishing.office = office;
        finishing.entities = sync_test::unowned(entities);
        finishing.children = sync_test::unowned(children);
        finishing.client = client;
        finishing.calendarImport = calendar;
        finishing.running = running;
        deps.finisher = std::make_shared<OnboardingFinisher>(std::move(finishing), clock);
        return deps;
    }

    // A set-up wizard on the page of `step` (own practice, a team of `team` when given, else alone), with the
    // practice id of the prefill.
    std::unique_ptr<OnboardingViewModel> wizardAt(S step, OnboardingViewModel::Dependencies deps)
    {
        // The wizard keeps a pointer to page and a callback into this world, so it must be
        // destroyed before the world is.
        auto vm = std::make_unique<OnboardingViewModel>(
            std::move(deps), OnboardingViewModelArgs{.setupNeeded = true, .onDone = [this] { ++doneCalls; }});
        vm->setDialogParent(&page);
        OnboardingViewModel* model = vm.get();
        // The start mode is set only once the prefill has delivered the practice id, so that the
        // prefill is not still under way while pages are turned.
        waitFor([model] { return model->state().officeId.has_value(); });
        vm->setStartMode(StartMode::own);
        // Stops after 30 steps when the page is not on the path of the current choices. The wizard
        // is then returned on another page without a test failure.
        for (int guard = 0; guard < 30 && vm->currentStep() != step; ++guard)
            vm->next();
        return vm;
    }
    std::unique_ptr<OnboardingViewModel> wizardAt(S step) { return wizardAt(step, dependencies()); }

    // A wizard on the working-hours page with these therapists entered.
    std::unique_ptr<OnboardingViewModel> hoursWizard(const QStringList& lastNames)
    {
        // The team size stays 5 however many names are given. With two names, advanceTherapists
        // runs three times: once per name and once on the form left empty.
        auto vm = wizardAt(S::therapists);
        vm->setTeam(TeamChoice::team);
        vm->setTeamCount(5);
        for (const QString& name : lastNames) {
            vm->setFieldText(F::therapistLastName, name);
            vm->advanceTherapists();
        }
        vm->advanceTherapists(); // an empty form moves on
        EXPECT_EQ(vm->currentStep(), S::workingHours);
        return vm;
    }

    void waitFor(std::function<bool()> done) { run(until(scheduler, std::move(done))); }

    qint64 addPatient(const QString& first, const QString& last)
    {
        Patient patient;
        patient.firstName = first;
        patient.lastName = last;
        patient.officeId = officeA;
        // value() throws when the add yields no entity, so a failed set-up ends the test here
        // instead of passing on a wrong id.
        return run(entities.add<Patient>(patient)).value().id.value();
    }
    qint64 addTherapist(const QString& first, const QString& last)
    {
        Therapist therapist;
        therapist.firstName = first;
        therapist.lastName = last;
        therapist.officeId = officeA;
        return run(entities.add<Therapist>(therapist)).value().id.value();
    }
    std::vector<Row> rows(const QString& table)
    {
        // Sorting by id gives tests a stable order to index into.
        return run(service.from(table).select().eq(u"office_id"_s, officeA).order(u"id"_s).list());
    }
    std::vector<Row> invoked(const QString& function) const
    {
        return controls.serverFunctionBodies(function);
    }
};

inline PickedImageFile file(const QString& name, const QByteArray& bytes)
{
    return PickedImageFile{name, bytes};
}

// An iCalendar file with one half-hour event per (summary, start) pair.
inline QByteArray ics(const std::vector<std::pair<QString, QString>>& events)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    int uid = 0;
    for (const auto& [summary, start] : events) {
        // Expects a compact start on the full hour. 20250610T090000 keeps 20250610T09, gets 30 for
        // its minutes and the remaining 00, giving 20250610T093000. A start at half past would get
        // an end equal to itself.
        const QString end = start.left(11) + u"30"_s + start.mid(13); // half an hour later
        // UIDs count from 1 in each file, so two generated files share them. The summary is
        // inserted as it is and must not need iCalendar escaping.
        text += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(++uid) + "\r\nDTSTART:" + start.toUtf8() + "\r\nDTEND:"
                + end.toUtf8() + "\r\nSUMMARY:" + summary.toUtf8() + "\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

inline TimeRange range(int startHour, int endHour)
{
    return TimeRange{TimeOfDay{startHour, 0}, TimeOfDay{endHour, 0}};
}

// Lets a braced list be used inside a test macro, where the parentheses of this call keep its
// commas from splitting the macro arguments.
inline std::vector<TimeRange> ranges(std::initializer_list<TimeRange> list)
{
    return std::vector<TimeRange>(list);
}


} // namespace onboarding_test
