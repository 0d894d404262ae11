/*
 * Declares the service that reads and writes the practice's row and keeps a realtime channel with
 * a reconnect timer for its changes. Public setters hand over a set of fields; the private helpers
 * resolve the practice id, write the backend row and store the returned row locally, while columns
 * the local table does not hold take a separate path to the backend only. The collaborators arrive
 * in one struct and are shared, the clock and the scheduler are borrowed. Channel, timer, notifier
 * and life guard are the state that outlasts a single call.
 */
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/data/services/office/image_picker.h"
#include "app/data/services/office/office_service.h"
#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

// Forward declarations are enough because the header holds these types only through shared_ptr; a
// source file that calls them has to include their headers.
class OfficeDao;
class UniversalEntityService;
class UserProfileDao;

class OfficeServiceImpl final : public OfficeService {
public:
    // Public and constexpr, so code outside the class can read the two seconds instead of
    // repeating the number.
    static constexpr std::chrono::seconds kReconnectDelay{2};

    struct Dependencies {
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<OfficeDao> officeDao;
        // Without it the practice is the first local practice row.
        std::shared_ptr<UserProfileDao> userProfileDao;
        // For the user-profile writes of resetActivePrescriptionConfirmation.
        std::shared_ptr<UniversalEntityService> entities;
        // For the practice image and invoice logo.
        std::shared_ptr<ImagePicker> imagePicker;
    };

    // Both defaults are the system-wide instances. They are kept as references, so a clock or
    // scheduler passed in has to outlive the service.
    explicit OfficeServiceImpl(Dependencies dependencies, Clock& clock = Clock::system(),
                               Scheduler& scheduler = Scheduler::system());
    ~OfficeServiceImpl() override;

    QCoro::Task<std::optional<Office>> getOffice() override;
    // The plain integer result has no way to say that there is no practice; a caller that must
    // handle that case takes the optional variant below.
    QCoro::Task<qint64> getOfficeId() override;
    QCoro::Task<std::optional<qint64>> getOfficeIdOrNull() override;
    Stream<std::optional<Office>> observeOffice() override;
    QCoro::Task<std::optional<qint64>> initialLoadFromRemote() override;
    // Default arguments of virtual methods are chosen by the static type of the call: this one
    // applies to calls through this class, a call through the base uses the base's default.
    void startSubscription(bool force = false) override;

    // The task-returning methods take their arguments by value. A coroutine keeps its own copy of
    // those across a suspension, while a reference could dangle once the caller's temporary is
    // gone.
    QCoro::Task<bool> updateAppointmentDurationPreset(QString preset) override;
    QCoro::Task<bool> updateSlotLength(qint64 minutes) override;
    QCoro::Task<bool> updateSchedulingMode(QString mode) override;
    QCoro::Task<bool> updateRoomManagementEnabled(bool enabled) override;
    QCoro::Task<bool> updateShowWeekends(bool showWeekends) override;
    QCoro::Task<bool> updateScanEngine(QString engine) override;
    QCoro::Task<bool> updateUsesOwnLetterStationery(bool usesOwn) override;
    QCoro::Task<bool> updateOnlineBookingSettings(OnlineBookingSettingsUpdate settings) override;
    QCoro::Task<bool> updateInsuranceScope(InsuranceScope scope) override;
    QCoro::Task<bool> updateNoShowFee(NoShowFeeUpdate fee) override;
    QCoro::Task<bool> updateHomeVisitFeeCents(std::optional<qint64> cents) override;
    QCoro::Task<bool> updateHomeVisitsEnabled(bool enabled) override;
    QCoro::Task<bool> updatePatientSalutation(QString salutation) override;
    QCoro::Task<bool> updatePracticeData(PracticeDataUpdate data) override;
    QCoro::Task<bool> updateAutoReminderSettings(AutoReminderSettingsUpdate settings) override;
    QCoro::Task<bool> updateDatevNumbers(DatevNumbersUpdate numbers) override;
    QCoro::Task<bool> markOnboardingCompleted() override;
    QCoro::Task<bool> resetOnboarding() override;

    QCoro::Task<void> resetActivePrescriptionConfirmation() override;
    QCoro::Task<void> backfillFederalStateIfMissing() override;
    // Three outcomes: true, false and no value. Testing the result as a condition only asks
    // whether a value is there, so callers have to look inside as well.
    QCoro::Task<std::optional<bool>> pickAndUploadImage() override;
    QCoro::Task<std::optional<bool>> pickAndUploadInvoiceLogo() override;

    QCoro::Task<bool> getMessagingEnabled() override;
    QCoro::Task<void> setMessagingEnabled(bool enabled) override;
    QCoro::Task<AlwaysOnMailSettings> getAlwaysOnMailSettings() override;
    QCoro::Task<void> setAlwaysOnMail(QString kind, bool enabled) override;
    QCoro::Task<AutoSendMailSettings> getAutoSendMailSettings() override;
    QCoro::Task<void> setAutoSendMail(QString kind, bool autoSend) override;
    QCoro::Task<bool> getOpenAppointmentsReminderEnabled() override;
    QCoro::Task<void> setOpenAppointmentsReminderEnabled(bool enabled) override;
    QCoro::Task<PatientMailAutomationSettings> getPatientMailAutomationSettings() override;
    QCoro::Task<void> setPatientMailAutomationSettings(PatientMailAutomationSettings settings) override;

    // Hands out a reference to the member, so listeners must not use it after the service is
    // destroyed.
    ValueNotifier<bool>& messagingEnabledNotifier() override { return messagingEnabled_; }

private:
    using LineForOffice = std::function<QString(qint64 officeId)>;

    QCoro::Task<std::optional<qint64>> officeIdOfCurrentUser();
    // The practice row's writer skeleton: the missing-practice line, the optional line before the write,
    // the mirrored update and the success line.
    QCoro::Task<bool> writeSettings(QString missingLine, Row fields, LineForOffice successLine,
                                    LineForOffice beforeLine = {});
    // Updates the backend row, stores the returned row locally. False when no row came back.
    QCoro::Task<bool> updateOfficeFieldsAndMirror(qint64 officeId, Row fields);
    QCoro::Task<void> applyChange(ChangeEvent event);
    void onStatus(const std::shared_ptr<RealtimeChannel>& channel, ChannelStatus status);
    void restartAfterFailure();
    QCoro::Task<std::optional<bool>> pickAndUploadImageField(QString label, QString column, QString fileNamePrefix);
    QCoro::Task<std::optional<Row>> selectOwnRow(qint64 officeId, QString columns);
    // Writes columns the local table does not hold; the practice id, or nothing (with `missingLine` logged)
    // without a practice row. A backend error reaches the caller.
    QCoro::Task<std::optional<qint64>> writeBackendOnlyColumns(std::optional<QString> missingLine, Row fields);

    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<OfficeDao> officeDao_;
    std::shared_ptr<UserProfileDao> userProfileDao_;
    std::shared_ptr<UniversalEntityService> entities_;
    std::shared_ptr<ImagePicker> imagePicker_;
    Clock& clock_;
    Scheduler& scheduler_;
    std::shared_ptr<RealtimeChannel> channel_;
    Subscription reconnectTimer_;
    // Starts as true, which is what readers of the notifier see until another value is set.
    ValueNotifier<bool> messagingEnabled_{true};
    // Members are destroyed in reverse order of declaration, so the guard goes first, while timer,
    // channel and collaborators still exist. Keep it last when adding fields.
    LifeGuard alive_;
};
