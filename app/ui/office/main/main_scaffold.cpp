#include "app/ui/office/main/main_scaffold.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "app/data/services/communication/help_assistant_service.h"
#include "app/data/billing/bank_transaction_service.h"
#include "app/data/database/daos/patient_signature_dao.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/mail/mail_job_runner.h"
#include "app/data/services/mail/queued_mail_sender.h"
#include "app/data/services/appointments/appointment_service.h"
#include "app/data/services/communication/communication_flags.h"
#include "app/data/services/communication/one_time_hint_memory.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/device/device_registry_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/onboarding/onboarding_flags.h"
#include "app/data/services/sync/connectivity_service.h"
#include "app/data/services/sync/subscription_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/sync/sync_progress_service.h"
#include "app/data/services/waitlist/waitlist_matching_service.h"
#include "app/ui/office/main/app_services.h"
#include "app/ui/office/main/force_update/force_update_service.h"
#include "app/ui/office/main/force_update/update_available_banner.h"
#include "app/ui/office/main/main_tab_controller.h"
#include "app/ui/office/main/update_notice/update_notice_listener.h"
#include "app/ui/office/main/whats_new/whats_new_listener.h"
#include "app/ui/office/main/main_scaffold_body.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/detail_navigation_manager.h"
#include "app/ui/office/navigation/placeholder_page.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/main/toast_service_impl.h"
#include "app/utils/built_in_config.h"
#include "platform/async/detach.h"
#include "platform/prefs/preferences.h"

namespace {

QCoro::Task<void> refreshMessaging(std::shared_ptr<OfficeService> office)
{
    co_await office->getMessagingEnabled();
}

} // namespace

MainScaffoldSources MainScaffoldPage::sourcesFrom(ServiceLocator& locator)
{
    MainScaffoldSources sources;
    sources.toastService = locator.getSharedIfRegistered<ToastService>();
    if (!sources.toastService)
        sources.toastService = std::make_shared<ToastServiceImpl>();
    if (auto connectivity = locator.getSharedIfRegistered<ConnectivityService>())
        sources.connectivity = connectivity->observeConnectivity();
    if (auto lock = locator.getSharedIfRegistered<AppLockService>())
        sources.appLock = lock->observeState();
    if (auto permissions = locator.getSharedIfRegistered<PermissionService>())
        sources.permissions = permissions->observe();
    if (auto signatures = locator.getSharedIfRegistered<PatientSignatureDao>())
        sources.patientSignatures = signatures->observeAll();
    const auto office = locator.getSharedIfRegistered<OfficeService>();
    if (office) {
        sources.office = office->observeOffice();
        sources.messagingEnabled = std::shared_ptr<ValueNotifier<bool>>(office, &office->messagingEnabledNotifier());
        sources.refreshMessagingEnabled = [office] { detach(refreshMessaging(office)); };
    }
    if (auto entities = locator.getSharedIfRegistered<UniversalEntityService>()) {
        sources.patients = entities->observe<Patient>();
        sources.sentEmails = entities->observe<SentEmail>();
        // Queued mails go out from here once signed in, if this device holds the mail password.
        if (auto queued = locator.getSharedIfRegistered<QueuedMailSender>())
            queued->watch(entities->observe<SentEmail>());
        if (auto jobs = locator.getSharedIfRegistered<MailJobRunner>())
            jobs->start();
        sources.treatments = entities->observe<Treatment>();
        sources.serviceBlocks = entities->observe<HeilpraktikerServiceBlock>();
        sources.invoices = entities->observe<Invoice>();
    }
    if (auto bank = locator.getSharedIfRegistered<BankTransactionService>())
        sources.bankTransactions = bank->observeBankTransactions();
    if (auto appointments = locator.getSharedIfRegistered<AppointmentService>())
        sources.appointments = appointments->observeCurrentAppointmentsWithDetails();
    if (auto therapists = locator.getSharedIfRegistered<TherapistService>())
        sources.therapists = therapists->observeTherapistsWithDetails();
    if (auto waitlist = locator.getSharedIfRegistered<WaitlistMatchingService>())
        sources.waitlistMatches = waitlist->observeMatchedEntryIds();
    if (auto registry = locator.getSharedIfRegistered<DeviceRegistryService>())
        sources.startDeviceRegistry = [registry] { detach(registry->ensureStarted()); };
    if (auto sync = locator.getSharedIfRegistered<SubscriptionService>())
        sources.baseLoadDone = std::shared_ptr<ValueNotifier<bool>>(sync, &sync->initialBaseLoadDone());
    if (auto flags = locator.getSharedIfRegistered<OnboardingFlags>())
        sources.onboardingRunning = flags->persistenceRunning;
    return sources;
}

namespace {

NavigationRailServices railServicesFrom(ServiceLocator& locator)
{
    NavigationRailServices services{locator.getSharedIfRegistered<AppLockService>(),
                                    locator.getSharedIfRegistered<ToastService>()};
    services.hints = {.memory = locator.getSharedIfRegistered<OneTimeHintMemory>(),
                      .appLock = services.appLock,
                      .syncProgress = locator.getSharedIfRegistered<SyncProgressService>()};
    if (const auto scheduler = locator.getSharedIfRegistered<Scheduler>())
        services.hints.scheduler = scheduler.get();
    if (const auto flags = locator.getSharedIfRegistered<CommunicationFlags>())
        services.heldMailTriggeredByUser = flags->heldMailTriggeredByUser;
    if (const auto assistant = locator.getSharedIfRegistered<HelpAssistantService>())
        services.assistantAbsent = assistant->isAbsent();
    return services;
}

} // namespace

MainScaffoldShell MainScaffoldPage::shellFrom(ServiceLocator& locator)
{
    MainScaffoldShell shell;
    shell.forceUpdate = locator.getSharedIfRegistered<ForceUpdateService>();
    shell.preferences = locator.getSharedIfRegistered<Preferences>();
    shell.syncProgress = locator.getSharedIfRegistered<SyncProgressService>();
    shell.installedVersion = QCoreApplication::applicationVersion();
    shell.downloadPage = built_in_config::kDownloadPage;
    return shell;
}

MainScaffoldPage::MainScaffoldPage(QWidget* parent)
    : MainScaffoldPage(sourcesFrom(getIt()), railServicesFrom(getIt()), getIt().getSharedIfRegistered<DetailNavigationManager>(), parent)
{
    attachShell(shellFrom(getIt()));
}

void MainScaffoldPage::attachShell(const MainScaffoldShell& shell)
{
    if (shell.forceUpdate)
        body_->setUpdateBanner(new UpdateAvailableBanner(shell.forceUpdate, shell.downloadPage));
    if (shell.forceUpdate && shell.preferences) {
        UpdateNoticeListener::Dependencies notice;
        notice.host = body_;
        notice.forceUpdate = shell.forceUpdate;
        notice.preferences = shell.preferences;
        notice.downloadPage = shell.downloadPage;
        new UpdateNoticeListener(std::move(notice));
    }
    if (shell.preferences) {
        WhatsNewListener::Dependencies whatsNew;
        whatsNew.host = body_;
        whatsNew.preferences = shell.preferences;
        whatsNew.installedVersion = shell.installedVersion;
        whatsNew.syncProgress = shell.syncProgress;
        new WhatsNewListener(std::move(whatsNew));
    }
}

MainScaffoldPage::MainScaffoldPage(MainScaffoldSources sources, NavigationRailServices railServices,
                           std::shared_ptr<DetailNavigationManager> trail, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(MainScaffold::kName);
    viewModel_ = new MainScaffoldViewModel(std::move(sources), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body_ = new MainScaffoldBody(std::move(trail), std::move(railServices), this);
    layout->addWidget(body_);
    connect(viewModel_, &ViewModelBase::changed, this, [this] { render(); });
    render();
}

MainScaffoldPage::~MainScaffoldPage()
{
    viewModel_->dispose();
}

void MainScaffoldPage::render()
{
    const MainScaffoldState& state = viewModel_->state();
    const QList<MainNavItem> items = mainNavItemsForRole(state.userRole, state.permissions);
    const QString key = mainNavKey(state.userRole, items);
    if (!controller_ || controller_->key() != key) {
        const QString previous = controller_ ? controller_->activeRoute() : pendingTab_;
        auto* next = new MainTabController(
            key, items,
            [this](const QString& route) { return factory_ ? factory_(route) : new PlaceholderPage(route); }, this);
        connect(next, &MainTabController::tabRequested, this, [this](const QString& route) { openTab(route); });
        QString route = previous;
        const bool visible = std::any_of(items.begin(), items.end(), [&](const MainNavItem& item) { return item.route == route; });
        if (!visible && route != LeistungenRoute::kName && !route.isEmpty())
            route = items.isEmpty() ? QString() : items.first().route;
        if (!route.isEmpty())
            next->setActiveRoute(route);
        MainTabController* old = controller_;
        controller_ = next;
        body_->setController(next);
        delete old;
    }
    body_->setData({.badges = state.navBadges,
                    .heldAppointmentMailsCount = state.heldAppointmentMailsCount,
                    .currentAccessNeedsPinSetup = state.currentAccessNeedsPinSetup});
}

void MainScaffoldPage::showTab(const QString& childName)
{
    if (!controller_) {
        pendingTab_ = childName;
        return;
    }
    controller_->setActiveRoute(childName);
}

QString MainScaffoldPage::activeTab() const
{
    return controller_ ? controller_->activeRoute() : pendingTab_;
}

void MainScaffoldPage::openTab(const QString& route)
{
    if (AppRouter* router = AppRouter::of(this)) {
        router->navigate(PageRouteInfo(route));
        return;
    }
    showTab(route);
}
