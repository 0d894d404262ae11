#include "app/ui/office/screens/onboarding/onboarding_screen_registration.h"

#include <memory>

#include <QTimer>

#include "app/data/di/service_locator.h"
#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/onboarding/demo_data_seeder.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/patients/import/patient_import_service.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/screens/onboarding/onboarding_screen.h"
#include "app/ui/office/screens/onboarding/onboarding_screen_factory.h"
#include "app/ui/shared/main/file_dialog_file_picker.h"
#include "app/ui/shared/main/file_dialog_image_picker.h"
#include "app/ui/shared/main/public_config_service.h"
#include "app/ui/shared/main/tracking_service.h"
#include "platform/backend/backend_client.h"
#include "platform/launch/app_links.h"
#include "platform/launch/url_launcher.h"
#include "platform/time/scheduler.h"

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> seedWith(std::shared_ptr<DemoDataSeeder> seeder)
{
    co_await seeder->seed();
}

// The wizard over the registered services; the public configuration counts as unset when not registered.
OnboardingViewModel::Dependencies onboardingDependencies(ServiceLocator& locator)
{
    OnboardingViewModel::Dependencies deps;
    deps.office = locator.getSharedIfRegistered<OfficeService>();
    if (auto config = locator.getSharedIfRegistered<PublicConfigService>()) {
        deps.hideBankConnection = config->hideBankConnection();
        deps.hideEmailDomain = config->hideEmailDomain();
    }
    deps.privacy = locator.getSharedIfRegistered<PrivacyConsentService>();
    if (auto tracking = locator.getSharedIfRegistered<TrackingService>())
        deps.track = [tracking](const QString& event, Row properties) { tracking->track(event, std::move(properties)); };
    deps.address = locator.getSharedIfRegistered<AddressService>();
    deps.client = locator.getSharedIfRegistered<BackendClient>();
    deps.finisher = locator.getSharedIfRegistered<OnboardingFinisher>();
    if (auto seeder = locator.getSharedIfRegistered<DemoDataSeeder>())
        deps.seedDemoData = [seeder] { return seedWith(seeder); };
    deps.imagePicker = std::make_shared<FileDialogImagePicker>();
    deps.aiInputLog = locator.getSharedIfRegistered<AiInputLogService>();
    deps.availability = locator.getSharedIfRegistered<AvailabilityService>();
    deps.patientImport = locator.getSharedIfRegistered<PatientImportService>();
    deps.calendarImport = locator.getSharedIfRegistered<CalendarImportService>();
    deps.entities = locator.getSharedIfRegistered<UniversalEntityService>();
    // The system's browser lives as long as the process.
    deps.launcher = std::shared_ptr<UrlLauncher>(&UrlLauncher::system(), [](UrlLauncher*) {});
    // The bank's sign-in returns into the program through the address scheme its desktop entry registers.
    deps.bankCallbackUrl = QString::fromLatin1(AppLinks::kBankReturn);
    deps.toasts = locator.getSharedIfRegistered<ToastService>();
    return deps;
}

} // namespace

void registerOnboardingScreen(ServiceLocator& locator)
{
    ServiceLocator* services = &locator;
    locator.registerSingleton<OnboardingScreenFactory>(std::make_shared<OnboardingScreenFactory>(OnboardingScreenFactory{
        .build = [services](OnboardingScreenArgs args) -> QWidget* {
            // The layer removes the wizard page as soon as it hears the end; the end is pressed on that page, so
            // it hears it after the press has returned rather than from inside the button and the view model.
            std::function<void()> done = std::move(args.onDone);
            auto onDone = [done] {
                if (done)
                    QTimer::singleShot(0, [done] { done(); });
            };
            // The services are looked up when the wizard opens, after everything is registered.
            OnboardingViewModel::Dependencies deps = onboardingDependencies(*services);
            auto files = std::make_shared<FileDialogFilePicker>();
            deps.filePicker = files;
            auto viewModel = std::make_shared<OnboardingViewModel>(std::move(deps),
                                                                   OnboardingViewModelArgs{
                                                                       .showWelcome = args.showWelcome,
                                                                       .showPrivacy = args.privacyStepDue,
                                                                       .setupNeeded = args.setupNeeded,
                                                                       .onDone = std::move(onDone),
                                                                   });
            // The program's clock drives the cross-fade (a fake one under test).
            const std::shared_ptr<Scheduler> scheduler = services->getSharedIfRegistered<Scheduler>();
            auto* screen = new OnboardingScreen(std::move(viewModel), scheduler ? *scheduler : Scheduler::system());
            files->setParentWidget(screen);
            return screen;
        },
    }));
}
