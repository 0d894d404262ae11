/*
 * Builds the practice tab from whatever services the locator holds. createOfficeScreen() collects
 * streams, write functions and dialogs into the view model's dependencies, creates the view model,
 * then the screen with factories for its pages, and last ties the dialogs that need a parent
 * widget to the finished screen. Required services come through getShared; optional ones are
 * looked up with getSharedIfRegistered, and their dependency stays unset or gets a platform
 * fallback when they are absent. The callbacks hold shared pointers to their services, so those
 * live as long as the view model or page that calls them.
 */
#include "app/ui/office/screens/office/office_screens_registration.h"

#include <QPointer>

#include "app/data/database/daos/therapist_meeting_dao.h"
#include "app/data/database/daos/user_profile_dao.h"
#include "app/data/services/account/user_profile_service.h"
#include "app/data/services/access/unlock_pin_service.h"
#include "app/data/services/device/device_registry_service.h"
#include "app/ui/shared/views/pin/pin_entry_dialog.h"
#include "app/data/di/service_locator.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/access/permission_service.h"
#include "app/data/services/mail/practice_mail_settings.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/data/services/universal/universal_one_to_many_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/accident_insurers/accident_insurers_screens_registration.h"
#include "app/ui/office/screens/leistungen/leistungen_screens_registration.h"
#include "app/ui/office/screens/shared/history/history_factory.h"
#include "app/ui/office/screens/office/office_screen.h"
#include "app/ui/office/screens/office/practice_mail_settings_card.h"
#include "app/ui/office/screens/office/users/users_section.h"
#include "app/ui/office/screens/office/views/email_domain_dns_dialog.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"
#include "app/ui/office/screens/rooms/rooms_screens_registration.h"
#include "app/ui/shared/main/file_dialog_file_picker.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/errors.h"
#include "platform/launch/app_links.h"
#include "platform/launch/url_launcher.h"

using namespace Qt::StringLiterals;

namespace {

// Asks the question in a dialog and reports whether it was accepted. The parent comes as a
// QPointer because the screen may be gone by the time the question is asked; then the answer is
// false and no dialog opens.
QCoro::Task<bool> confirmWithKit(QPointer<QWidget> parent, QString title, QString text)
{
    if (!parent)
        co_return false;
    QCoro::Task<std::optional<bool>> asking =
        DialogAlert::show(parent, {.title = std::move(title), .message = std::move(text), .primaryLabel = u"Umstellen"_s});
    const std::optional<bool> answer = co_await asking;
    // A dialog closed without an answer gives nullopt, which counts as a refusal.
    co_return answer.value_or(false);
}

// What the users tab needs of the services (users and devices).
OfficeUsersAccess usersAccess(ServiceLocator& locator, const std::shared_ptr<UniversalEntityService>& entities)
{
    // Members whose service is not registered stay unset here, so code using this struct has to
    // test them before calling.
    OfficeUsersAccess access;
    access.users = entities->observe<UserProfile>();
    access.invitations = entities->observe<OfficeInvitation>();
    access.updateUser = [entities](qint64 id, Row fields) { return entities->updateFields<UserProfile>(id, std::move(fields)); };
    // The task carries no value, so a false result is turned into an exception to let the caller
    // notice the failure. This lambda is itself a coroutine: its captures live in the stored
    // function object, which has to stay alive until the task has finished.
    access.deleteInvitation = [entities](qint64 id) -> QCoro::Task<void> {
        const bool removed = co_await entities->remove<OfficeInvitation>(id);
        if (!removed)
            throw StateError(u"the invitation was not deleted"_s);
    };
    if (const auto client = locator.getSharedIfRegistered<BackendClient>()) {
        access.invoke = [client](QString name, Row body) { return client->invoke(std::move(name), std::move(body)); };
        // Asks for the session at each call instead of keeping an id, so a sign-in or sign-out
        // after the page was built is reflected. Without a session the result is nullopt.
        access.currentUserUuid = [client]() -> std::optional<QString> {
            const std::optional<AuthSession> session = client->currentSession();
            return session ? std::optional<QString>(session->user.id) : std::nullopt;
        };
    }
    if (const auto dao = locator.getSharedIfRegistered<UserProfileDao>())
        access.removeLocalUser = [dao](qint64 id) { return dao->deleteById(id); };
    // One lock service supplies the lock state and both ways of storing a PIN, so these members
    // are either all set or all unset.
    if (const auto lock = locator.getSharedIfRegistered<AppLockService>()) {
        access.lockState = lock->observeState();
        access.pinLengthFor = [lock](const UserProfile& user) { return lock->pinLengthForUserProfile(user); };
        access.storeUserPin = [lock](UserProfile user, QString pin) { return lock->setUserProfilePin(std::move(user), std::move(pin)); };
        access.storeTherapistPin = [lock](qint64 id, QString pin) { return lock->setTherapistPin(id, std::move(pin)); };
    }
    if (locator.isRegistered<UnlockPinService>()) {
        const auto pins = locator.getShared<UnlockPinService>();
        access.revealPin = [pins](qint64 id, UnlockPinOwner owner) { return pins->reveal(id, owner); };
    }
    if (const auto profiles = locator.getSharedIfRegistered<UserProfileService>()) {
        access.createLocalUser = [profiles](QString first, QString last) {
            return profiles->createLocalUser(std::move(first), std::move(last));
        };
        access.pickUserImage = [profiles](qint64 id) { return profiles->pickAndUploadImage(id); };
        access.uploadUserImage = [profiles](qint64 id, QByteArray bytes) { return profiles->uploadImageFromBytes(id, std::move(bytes)); };
        access.removeUserImage = [profiles](qint64 id) { return profiles->removeImage(id); };
    }
    access.promptForNewPin = [](QWidget* context, QString title, QString hint, int length) {
        return promptForNewPin(context, std::move(title), std::move(hint), length);
    };
    access.showPin = [](QWidget* context, QString title, QString message, QString pin) {
        return showGeneratedPinDialog(context, std::move(title), std::move(message), std::move(pin));
    };
    if (const auto registry = locator.getSharedIfRegistered<DeviceRegistryService>()) {
        access.deviceKey = [registry] { return registry->deviceKey(); };
        // The heartbeat is sent after ensureStarted() has completed; an exception from the start
        // skips it. As with deleteInvitation, the function object has to outlive the running task.
        access.startRegistry = [registry]() -> QCoro::Task<void> {
            co_await registry->ensureStarted();
            co_await registry->heartbeat();
        };
        access.observeDevices = [registry](qint64 officeId) { return registry->observeOfficeDevices(officeId); };
        access.removeDevice = [registry](OfficeDevice device) { return registry->removeDevice(std::move(device)); };
        access.requestSignOut = [registry](OfficeDevice device) { return registry->requestSignOut(std::move(device)); };
    }
    return access;
}

// A free coroutine with by-value parameters: both services are copied into its frame and stay
// alive across the awaits, even when the card's lambda that started it is destroyed.
QCoro::Task<std::optional<PracticeMailSettings>> loadPracticeMail(std::shared_ptr<PracticeMailSettingsService> mail,
                                                                   std::shared_ptr<OfficeService> office)
{
    const std::optional<qint64> officeId = co_await office->getOfficeIdOrNull();
    // Without a practice id there is nothing to load, and the caller receives nullopt instead of
    // an exception.
    if (!officeId)
        co_return std::nullopt;
    co_return co_await mail->load(*officeId);
}

// Saving uses getOfficeId() where loading uses the OrNull variant, because settings can't be
// stored without a practice to attach them to.
QCoro::Task<void> savePracticeMail(std::shared_ptr<PracticeMailSettingsService> mail, std::shared_ptr<OfficeService> office,
                                   PracticeMailSettings settings)
{
    const qint64 officeId = co_await office->getOfficeId();
    co_await mail->save(officeId, std::move(settings));
}

} // namespace

void registerOfficeTabPages(TabPageFactories& pages)
{
    // Stores the function itself, so no service is looked up until the page is actually built.
    pages.insert(OfficeRoute::kName, createOfficeScreen);
}

// Order matters here: the dependencies are moved into the view model, so everything that goes into
// d has to be set before that. The screen comes after the view model, and the confirmation and the
// file dialog's parent after the screen.
QWidget* createOfficeScreen(ServiceLocator& locator, const PageRouteInfo& info)
{
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<UniversalOneToManyService> children = locator.getShared<UniversalOneToManyService>();
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    OfficeViewModel::Dependencies d{
        .meetings = children->observe<TherapistMeeting>(),
        .officeId = [office] { return office->getOfficeId(); },
        .children = children,
        .toasts = locator.getShared<ToastService>(),
    };
    // The local table is optional. When it is missing, both functions stay unset and the view
    // model skips its local step after adding or deleting a meeting.
    if (const auto dao = locator.getSharedIfRegistered<TherapistMeetingDao>()) {
        d.storeLocally = [dao](TherapistMeeting meeting) { return dao->insertOrUpdate(std::move(meeting)); };
        d.removeLocally = [dao](qint64 id) { return dao->deleteById(id); };
    }
    // Just the raw pointer is handed over, so the registered clock has to outlive the view model.
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    d.office = office;
    d.entities = entities;
    d.treatments = entities->observe<Treatment>();
    d.serviceBlocks = entities->observe<HeilpraktikerServiceBlock>();
    d.serviceBlockItems = children->observe<HeilpraktikerServiceBlockItem>();
    d.therapists = entities->observe<Therapist>();
    d.documents = entities->observe<OfficeDocument>();
    d.anamnesisForms = entities->observe<AnamnesisForm>();
    if (const auto permissions = locator.getSharedIfRegistered<PermissionService>())
        d.permissions = permissions->observe();
    // Reduces the lock state to the role in effect, so the view model needs no knowledge of the
    // lock service.
    if (const auto lock = locator.getSharedIfRegistered<AppLockService>())
        d.effectiveRole = lock->observeState().map([](const AppLockState& state) { return state.effectiveRole(); });
    if (const auto salutation = locator.getSharedIfRegistered<SalutationService>())
        d.setSalutation = [salutation](const std::optional<QString>& text) { salutation->setFromString(text); };
    d.storage = locator.getSharedIfRegistered<BackendClient>();
    d.address = locator.getSharedIfRegistered<AddressService>();
    d.users = usersAccess(locator, entities);
    // A picker the program was given (a test's), else the platform's open-file dialog over this screen.
    std::shared_ptr<FileDialogFilePicker> dialogPicker;
    if (const auto given = locator.getSharedIfRegistered<FilePicker>()) {
        d.filePicker = given;
    } else {
        // Kept in a variable of its own concrete type because the parent widget can be set only
        // after the screen exists.
        dialogPicker = std::make_shared<FileDialogFilePicker>();
        d.filePicker = dialogPicker;
    }

    // sender domain and bank link
    d.functions = locator.getSharedIfRegistered<BackendClient>();
    std::shared_ptr<UrlLauncher> launcher = locator.getSharedIfRegistered<UrlLauncher>();
    // The system launcher is not owned here. The empty deleter lets it travel as a shared_ptr
    // without being destroyed when the last copy goes.
    if (!launcher)
        launcher = std::shared_ptr<UrlLauncher>(&UrlLauncher::system(), [](UrlLauncher*) {});
    d.launcher = launcher;
    std::shared_ptr<AppLinks> links = locator.getSharedIfRegistered<AppLinks>();
    // Same non-owning wrapper as for the launcher.
    if (!links)
        links = std::shared_ptr<AppLinks>(&AppLinks::system(), [](AppLinks*) {});
    // Capturing links keeps a registered AppLinks object alive with the view model, which the
    // signal connection further down relies on, since a connection alone owns nothing.
    d.openedWith = [links] { return links->address(); };
    d.bankCallbackUrl = QString::fromLatin1(AppLinks::kBankReturn);
    if (const auto lock = locator.getSharedIfRegistered<AppLockService>())
        d.hasQuestionnairePin = lock->observeState().map([](const AppLockState& state) { return state.hasQuestionnairePin(); });
    std::shared_ptr<QuestionnaireGate> gate = locator.getSharedIfRegistered<QuestionnaireGate>();
    d.dialogs = {
        .confirm = confirmDestructive,
        .ownDomainNeeded = showOwnDomainNeededDialog,
        .dnsSetupMethod = showDnsSetupMethodDialog,
        .dnsRecords = showEmailDomainDnsDialog,
        .cloudflareToken = [launcher](QWidget* parent) { return showCloudflareTokenDialog(parent, launcher.get()); },
    };
    // Without a gate this dialog entry stays unset, unlike the others, which are plain functions
    // that need no service.
    if (gate)
        d.dialogs.questionnairePin = [gate](QWidget* parent) { return gate->promptForQuestionnairePin(parent); };

    auto viewModel = std::make_shared<OfficeViewModel>(std::move(d));
    // The view model is the context object, so Qt drops the connection when it is destroyed and
    // the raw pointer in the lambda is not used afterwards.
    QObject::connect(links.get(), &AppLinks::addressReceived, viewModel.get(), [vm = viewModel.get()] { vm->maybeHandleBankReturn(); });
    // These factories keep a reference to the locator, which therefore has to outlive the screen.
    // The route info is copied, because the caller's object may be gone when the rooms page is
    // built.
    OfficeScreen::Pages pages{
        .rooms = [&locator, info] { return createRoomsScreen(locator, info); },
        .leistungen = [&locator] { return createLeistungenScreen(locator); },
        .accidentInsurers = [&locator] { return createAccidentInsurersScreen(locator); },
        .history = [&locator] { return createPracticeHistoryPage(locator); },
    };
    if (const auto mail = locator.getSharedIfRegistered<PracticeMailSettingsService>()) {
        const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
        pages.mailSettings = [mail, office, toasts]() -> QWidget* {
            // The message callback is passed to the card's constructor, before the card's address
            // is known. This shared box is filled right after construction, and its QPointer turns
            // null if the card is destroyed, so the toast then gets a null parent instead of a
            // dangling one.
            auto where = std::make_shared<QPointer<QWidget>>();
            auto* card = new PracticeMailSettingsCard(
                [mail, office]() { return loadPracticeMail(mail, office); },
                [mail, office](PracticeMailSettings settings) { return savePracticeMail(mail, office, std::move(settings)); },
                [toasts, where](const QString& message, bool failed) {
                    if (failed)
                        toasts->logError(where->data(), message);
                    else
                        toasts->logInfo(where->data(), message);
                },
                mail->sender() == PracticeMailSettingsService::Sender::PracticeServer);
            *where = card;
            return card;
        };
    }
    auto* screen = new OfficeScreen(viewModel, std::move(pages));
    // Guards the confirmation callback, which the view model stores: it may be called after the
    // screen is gone, and confirmWithKit() then answers false.
    QPointer<QWidget> parent(screen);
    viewModel->setSchedulingConfirm([parent](QString title, QString text) {
        return confirmWithKit(parent, std::move(title), std::move(text));
    });
    if (dialogPicker)
        dialogPicker->setParentWidget(screen);
    return screen;
}
