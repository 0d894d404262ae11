#pragma once

// The practice page's logic: the practice row and the live lists the page shows, the settings writers, the
// in-place master-data form, the practice documents and forms, and the weekly team meetings.
//
// Decided: a settings write that stored nothing (no practice row, no row changed: the setter answers
// false) counts as a failure: the writer puts the previous row back and shows its failure toast, never
// the success text.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/appointment_duration_preset.h"
#include "app/data/entities/heilpraktiker_service_block.h"
#include "app/data/entities/heilpraktiker_service_block_item.h"
#include "app/data/entities/insurance_scope.h"
#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/prescription_scan_engine.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/entities/slot_length.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_meeting.h"
#include "app/data/entities/treatment.h"
#include "app/data/entities/user_role.h"
#include "app/data/services/access/office_permissions.h"
#include "app/data/services/office/image_picker.h"
#include "app/data/services/patients/address_suggestion.h"
#include "app/data/services/patients/salutation.h"
#include "app/ui/office/screens/office/users/office_users_access.h"
#include "app/ui/office/screens/office/users/office_users_rules.h"
#include "app/ui/office/screens/office/views/practice_setting_values.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/dialogs/edit_conflict_dialog.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

class AddressService;
class BackendClient;
class FilePicker;
class QDebug;
class OfficeService;
class TextController;
class UrlLauncher;
class UniversalEntityService;
class UniversalOneToManyService;

struct OfficeState {
    std::optional<qint64> slotLength;
    std::optional<Office> office;
    bool editMode = false;
    std::vector<Treatment> treatments;
    std::vector<HeilpraktikerServiceBlock> serviceBlocks;
    std::vector<HeilpraktikerServiceBlockItem> serviceBlockItems;
    std::vector<Therapist> therapists;
    std::vector<OfficeDocument> documents;
    std::vector<AnamnesisForm> anamnesisForms;
    std::vector<Street> streetSuggestions;
    std::vector<Locality> localitySuggestions;
    bool editWarning = false;
    // The team meetings that are not deleted, in delivered order.
    std::vector<TherapistMeeting> meetings;
    // Who uses the device, for the tab set: the rights and the role in effect.
    OfficePermissions permissions = OfficePermissions::admin();
    UserRole effectiveRole = UserRole::admin;
    // users and devices
    std::vector<UserProfile> users;
    std::vector<OfficeInvitation> invitations;
    std::vector<OfficeDevice> devices;
    // An invitation is being sent.
    bool inviting = false;
    UserRole inviteRole = UserRole::receptionist;
    bool isTestPractice = false;
    // sender domain and bank link: a call runs; the records of the last connect; the DNS entries were
    // set through Cloudflare in this session.
    bool bankConnecting = false;
    bool emailDomainConnecting = false;
    bool emailDomainCloudflareUsed = false;
    std::optional<std::vector<Row>> emailDomainDnsRecords;
    bool hasQuestionnairePin = false;
    // Bumped with every delivery and write: the rows themselves need no equality.
    qint64 revision = 0;

    bool operator==(const OfficeState& other) const { return revision == other.revision; }
    // A readable one-line form for logs and failing tests: the values, the lists by their length.
    QString toString() const;
};
QDebug operator<<(QDebug debug, const OfficeState& state);

// The 19 fields of the master-data form, in form order.
enum class OfficeField {
    name,
    zip,
    city,
    street,
    houseNumber,
    phoneNumber,
    email,
    website,
    googleMapsUrl,
    fax,
    invoiceOwnerName,
    invoiceTaxNumber,
    invoiceNumberNext,
    invoiceVatId,
    invoiceBankName,
    invoiceIban,
    invoiceBic,
    ik,
    brandColor,
};
constexpr int kOfficeFieldCount = 19;

namespace office_master_data {

// What the form shows for a field of the row: the text, empty when absent; the counter "1" when absent.
QString fieldText(const Office& office, OfficeField field);
// The column map a save writes, in column order, or the German message of the first failing check.
struct SaveMap {
    Row fields = Row::object();
    std::optional<QString> error;
};
// `texts` in OfficeField order; `stored` is the practice row (with an id). The in-place form also writes
// the slot length it holds; the full-page editor leaves that column alone (the overload without it).
SaveMap buildSaveMap(const std::array<QString, kOfficeFieldCount>& texts, const std::optional<Office>& stored,
                     std::optional<qint64> slotLength);
SaveMap buildSaveMap(const std::array<QString, kOfficeFieldCount>& texts, const std::optional<Office>& stored);
// Every field, in form order.
const std::array<OfficeField, kOfficeFieldCount>& allFields();
// Street and house number, postal code and city, joined by ", "; empty parts left out.
QString oneLineAddress(const Office& office);

// The form's text controllers, in OfficeField order.
using FormControllers = std::array<std::shared_ptr<TextController>, kOfficeFieldCount>;
// Every field filled from the row.
void fill(const FormControllers& controllers, const Office& office);
// A field differs (blanks around the text aside) from the row.
bool differs(const FormControllers& controllers, const Office& office);
std::array<QString, kOfficeFieldCount> textsOf(const FormControllers& controllers);
// The postal code and street fields feed the address lookup; the listeners end with `context` or on disconnect.
QList<QMetaObject::Connection> feedAddressLookup(const FormControllers& controllers, AddressService* address,
                                                 QObject* context);
// A chosen locality: remembered by the lookup (where there is one), its postal code and name in the fields.
void fillLocality(const FormControllers& controllers, AddressService* address, const Locality& locality);
// Where a save or an upload reports: the toasts under `parent`, nothing once `alive` has ended.
struct Report {
    ToastService* toasts = nullptr;
    QWidget* parent = nullptr;
    LifeGuard::Token alive;
    // The choice when another device changed the fields the user changed too.
    AskEditConflict resolveConflict = askEditConflict;
};
// Checks `texts` and writes the fields that differ from `stored` (the row the form was filled from),
// merging other devices' changes or asking about them, toasting the outcome; true once written. A slot length is
// written only where one is given (the in-place form's).
QCoro::Task<bool> save(std::array<QString, kOfficeFieldCount> texts, std::optional<Office> stored,
                       std::optional<std::optional<qint64>> slotLength,
                       std::shared_ptr<UniversalEntityService> entities, Report report);
enum class Picture { image, invoiceLogo };
// A picture the user picks, uploaded by the practice service and toasted either way; `afterStored` runs
// before the success toast.
QCoro::Task<void> uploadPicture(std::shared_ptr<OfficeService> office, Picture picture, Report report,
                                std::function<QCoro::Task<void>()> afterStored = {});

} // namespace office_master_data

// The title of an uploaded document: the file name without a final ".pdf" (any case), trimmed;
// "Dokument" when nothing is left.
QString generalDocumentTitle(const QString& fileName);

// sender domain and bank link: what the practice page asks the user, each awaitable.
struct LinkDialogs {
    // A confirmation of width 380 (title, text, confirming button); true only when confirmed.
    std::function<QCoro::Task<bool>(QWidget* parent, QString title, QString text, QString confirmLabel)> confirm;
    // "Eigene Domain nötig".
    std::function<QCoro::Task<void>(QWidget* parent)> ownDomainNeeded;
    // "DNS-Einträge setzen": "manual", "cloudflare" or "later".
    std::function<QCoro::Task<QString>(QWidget* parent)> dnsSetupMethod;
    std::function<QCoro::Task<void>(QWidget* parent, std::vector<Row> records)> dnsRecords;
    // The pasted token, trimmed; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)> cloudflareToken;
    // Asks for a new questionnaire PIN and stores it.
    std::function<QCoro::Task<bool>(QWidget* parent)> questionnairePin;
};

class OfficeViewModel final : public StateViewModel<OfficeState> {
    Q_OBJECT
public:
    struct Dependencies {
        // Every meeting row, deleted ones included or not.
        Stream<std::vector<TherapistMeeting>> meetings;
        std::function<QCoro::Task<qint64>()> officeId;
        std::shared_ptr<UniversalOneToManyService> children;
        // The local meeting table; a failure there is ignored (the row comes with the next sync).
        std::function<QCoro::Task<void>(TherapistMeeting)> storeLocally;
        std::function<QCoro::Task<void>(qint64 id)> removeLocally;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();

        // The practice row and its writers; without one the page shows no practice.
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::optional<Stream<std::vector<Treatment>>> treatments;
        std::optional<Stream<std::vector<HeilpraktikerServiceBlock>>> serviceBlocks;
        std::optional<Stream<std::vector<HeilpraktikerServiceBlockItem>>> serviceBlockItems;
        std::optional<Stream<std::vector<Therapist>>> therapists;
        std::optional<Stream<std::vector<OfficeDocument>>> documents;
        std::optional<Stream<std::vector<AnamnesisForm>>> anamnesisForms;
        std::optional<Stream<OfficePermissions>> permissions;
        std::optional<Stream<UserRole>> effectiveRole;
        // The app's form of address follows a new salutation policy at once.
        std::function<void(const std::optional<QString>&)> setSalutation;
        // "Planungsart umstellen?": true only for "Umstellen".
        std::function<QCoro::Task<bool>(QString title, QString text)> confirmSchedulingMode;
        // Picks the PDF of an uploaded document; without one nothing is uploaded.
        std::shared_ptr<FilePicker> filePicker;
        // Storage for the uploaded documents.
        std::shared_ptr<BackendClient> storage;
        // Street and locality suggestions for the address fields.
        std::shared_ptr<AddressService> address;
        // users and devices
        OfficeUsersAccess users;

        // sender domain and bank link
        // The server functions of the sender domain and the bank link.
        std::shared_ptr<BackendClient> functions;
        // Opens the bank's web form; none: the form cannot open.
        std::shared_ptr<UrlLauncher> launcher;
        // The address the program was opened with (or handed over later); none: never a return.
        std::function<QString()> openedWith;
        // The web front end's address the bank returns to.
        QString bankCallbackUrl;
        // The dialogs; each needs the screen (`parent`), none of them is shown without one.
        LinkDialogs dialogs;
        // Whether the practice has a questionnaire PIN, as the app lock reports it.
        std::optional<Stream<bool>> hasQuestionnairePin;
    };

    explicit OfficeViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~OfficeViewModel() override;

    // The prompt that needs the screen: the scheduling-mode question.
    void setSchedulingConfirm(std::function<QCoro::Task<bool>(QString title, QString text)> confirm)
    {
        d_.confirmSchedulingMode = std::move(confirm);
    }

    // --- Meetings ---
    QCoro::Task<void> onSaveMeeting(int weekday, TimeOfDay startTime, TimeOfDay endTime, QString title);
    QCoro::Task<void> onUpdateMeeting(TherapistMeeting meeting);
    QCoro::Task<void> onDeleteMeeting(TherapistMeeting meeting);
    // The next day from today on (today included) that falls on `weekday` (0 = Monday), at local midnight.
    DateTime nextOccurrenceOfWeekday(int weekday) const;
    const std::vector<TherapistMeeting>& meetings() const { return state().meetings; }

    // --- Settings writers ---
    QCoro::Task<void> updateSlotLength(SlotLength length);
    QCoro::Task<void> updateAppointmentDurationPreset(AppointmentDurationPreset preset);
    QCoro::Task<void> updateShowWeekends(bool showWeekends);
    QCoro::Task<void> updateSchedulingMode(SchedulingMode mode);
    QCoro::Task<void> updateRoomManagementEnabled(bool enabled);
    QCoro::Task<void> updatePatientSalutation(SalutationPolicy policy);
    QCoro::Task<void> updateHomeVisitsEnabled(bool enabled);
    QCoro::Task<void> updateHomeVisitFeeCents(std::optional<qint64> cents);
    QCoro::Task<void> updateNoShowFee(std::optional<qint64> cents, std::optional<QString> mode,
                                      std::optional<qint64> percent);
    QCoro::Task<void> updateOnlineBooking(OnlineBookingOption option);
    QCoro::Task<void> updateInsuranceScope(InsuranceScope scope);
    QCoro::Task<void> updateUsesOwnLetterStationery(bool usesOwn);
    QCoro::Task<void> updateScanEngine(PrescriptionScanEngine engine);
    // A typed amount the field refused: its message as an error toast, nothing written.
    void refuseAmount(const QString& message);

    // --- Master data ---
    const std::shared_ptr<TextController>& controller(OfficeField field) const;
    bool hasUnsavedChanges() const;
    void startEditOffice();
    void cancelEditOffice();
    void confirmDiscardUnsavedChanges();
    void clearDiscardWarning();
    QCoro::Task<void> saveOffice();
    QCoro::Task<void> pickAndUploadImage();
    QCoro::Task<void> pickAndUploadInvoiceLogo();
    void selectStreet(const Street& street);
    void selectLocality(const Locality& locality);
    // Ends the controller listeners and the subscriptions.
    void dispose();

    // users and devices
    bool canManageUserRoles() const { return state().effectiveRole == UserRole::admin; }
    std::optional<QString> currentUserUuid() const;
    QString accountLabelFor(const std::optional<QString>& uuid) const;
    int activeDeviceCountFor(const std::optional<QString>& uuid) const;
    // This device's key, read when the device list started.
    QString deviceKey() const { return deviceKey_; }
    // The invitation form's fields: e-mail, first name, last name.
    const std::shared_ptr<TextController>& inviteEmail() const { return inviteFields_[0]; }
    const std::shared_ptr<TextController>& inviteFirstName() const { return inviteFields_[1]; }
    const std::shared_ptr<TextController>& inviteLastName() const { return inviteFields_[2]; }
    void updateInviteRole(UserRole role);
    QCoro::Task<void> inviteUser();
    QCoro::Task<void> deleteInvitation(qint64 id);
    QCoro::Task<void> updateUserRole(UserProfile user, QString role);
    QCoro::Task<bool> createLocalUser(QString firstName, QString lastName);
    QCoro::Task<void> setUserPin(UserProfile user);
    QCoro::Task<void> setTherapistPin(Therapist therapist);
    QCoro::Task<void> revealPin(office_users::UserRowTarget target);
    QCoro::Task<void> deleteUser(qint64 id);
    QCoro::Task<void> pickUserImage(UserProfile user);
    QCoro::Task<void> uploadUserImageFromBytes(UserProfile user, QByteArray bytes);
    QCoro::Task<void> removeUserImage(UserProfile user);
    QCoro::Task<void> removeDevice(OfficeDevice device);
    QCoro::Task<void> requestDeviceSignOut(OfficeDevice device);
    // --- sender domain and bank link ---
    QCoro::Task<void> connectEmailDomain();
    QCoro::Task<void> setupEmailDomainViaCloudflare();
    QCoro::Task<void> disconnectEmailDomain();
    QCoro::Task<void> showEmailDomainDns();
    QCoro::Task<void> connectBankAccount();
    QCoro::Task<void> disconnectBankAccount();
    QCoro::Task<void> setQuestionnairePin();
    // The dialogs need the screen; set by the factory once the screen exists.
    void setLinkDialogs(LinkDialogs dialogs) { d_.dialogs = std::move(dialogs); }
    // Run after every practice update and when the screen is attached or a new address arrives.
    void maybeHandleBankReturn();
    void maybeAutoVerifyEmailDomain();
    // The bank link was started less than 48 hours ago and is not finished yet.
    bool isBankLinkPending() const;

signals:
    // The screen moves the keyboard focus there after the current event.
    void focusRequested(OfficeField field);

public:

    // --- Documents and forms ---
    // Not deleted, type "general…", newest first.
    std::vector<OfficeDocument> generalDocuments() const;
    QCoro::Task<void> createGeneralDocument();
    QCoro::Task<void> deleteDocument(qint64 id);
    QCoro::Task<void> deleteAnamnesisForm(qint64 id);

    // role rights
    // One right of the receptionist or therapist role: the matrix changes at once; a refused write puts the
    // stored row back with "Recht konnte nicht gespeichert werden.". Only administrators, never the
    // administrator role itself.
    QCoro::Task<void> setRolePermission(UserRole role, OfficePermission permission, bool value);
    // Every deviation removed (the column becomes null); no question, the practice stream brings the row.
    QCoro::Task<void> resetRolePermissions();

private:
    // Removes one row of `Entity` and toasts `done` or `failed`.
    template <typename Entity>
    QCoro::Task<void> removeWithToast(qint64 id, QString done, QString failed);
    void initializeWithOffice(const Office& office);
    // The common writer: shows `changed` at once, awaits `write`, toasts; a failure (also false) restores.
    QCoro::Task<void> writeSetting(QString name, std::function<void(Office&)> change,
                                   std::function<QCoro::Task<bool>()> write, QString success, QString failure,
                                   std::function<void()> afterWrite = {});
    QCoro::Task<void> uploadPicture(office_master_data::Picture picture);
    // How a list's load failure is reported: `errorText` as a toast, or only logged with its cause (lists
    // the page does without).
    enum class LoadFailure { toast, log };
    template<class T>
    void follow(const std::optional<Stream<std::vector<T>>>& stream, std::vector<T> OfficeState::*field,
                QString errorText, LoadFailure failure = LoadFailure::toast);

    // users and devices
    void followUsersAndDevices();
    QCoro::Task<void> followDevices();
    // Not an administrator: the blocked toast, true.
    bool refusedForNonAdmin();
    // Asks for a new PIN of `length` digits for `name` and stores it with `store`; toasts the outcome.
    QCoro::Task<void> promptAndStorePin(QString name, int length, std::function<QCoro::Task<bool>(QString pin)> store);
    void reportImageResult(bool success, bool removal);
    QString deviceKey_;
    std::array<std::shared_ptr<TextController>, 3> inviteFields_;
    // sender domain and bank link
    QCoro::Task<void> askDnsSetupMethod(std::vector<Row> records);
    QCoro::Task<void> fetchBankTransactions(bool announce = true);
    QCoro::Task<std::optional<qint64>> practiceId();
    void followLinks();
    bool bankReturnHandled_ = false;
    bool emailDomainVerifyTriggered_ = false;

    Dependencies d_;
    std::array<std::shared_ptr<TextController>, kOfficeFieldCount> controllers_;
    // The row the fields were last filled from: the save sends what the user changed against it.
    std::optional<Office> filledFrom_;
    QList<QMetaObject::Connection> controllerListeners_;
};
