#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/insurance_scope.h"
#include "app/data/entities/office.h"
#include "app/data/services/office/mail_settings.h"
#include "app/data/services/office/office_id_source.h"
#include "platform/reactive/change_notifier.h"
#include "platform/reactive/stream.h"

// Arguments of the writers that take several named values.
struct OnlineBookingSettingsUpdate {
    bool autoConfirm = false;
    bool enabled = false;
};

struct NoShowFeeUpdate {
    std::optional<qint64> cents;
    std::optional<QString> mode;
    std::optional<qint64> percent;
};

// Master data: a value that is not given is not written.
struct PracticeDataUpdate {
    std::optional<QString> name;
    std::optional<QString> street;
    std::optional<QString> houseNumber;
    std::optional<QString> zip;
    std::optional<QString> city;
    std::optional<QString> phoneNumber;
    std::optional<QString> email;
    std::optional<QString> website;
};

struct AutoReminderSettingsUpdate {
    qint64 paymentReminderAfterDays = 0;
    qint64 dunningAfterReminderDays = 0;
    qint64 dunningFeeCents = 0;
    std::optional<bool> autoSendPaymentReminders;
    std::optional<qint64> invoiceDunningAfterDays;
    std::optional<bool> autoSendDunning;
};

// The practice's numbers for the DATEV booking batch, as its tax accountant gives them.
struct DatevNumbersUpdate {
    qint64 consultantNumber = 0;
    qint64 clientNumber = 0;
    qint64 revenueAccount = 0;
};

// The current practice: which practice row belongs to the signed-in user, a live view of it, its load and
// realtime channel, and the writers of every practice-wide setting.
//
// Settings writers write the backend row first and store the row it answers with locally. Each returns
// true once the row was written and mirrored; false, with its own log line and no success line, when there
// is no practice row or the backend changed no row. A backend error reaches the caller (the settings
// screens show their own toasts) and leaves the local row as it was.
//
// It is the practice-id source of the device registry and the media uploads, which need nothing else of it.
class OfficeService : public OfficeIdSource {
public:
    // --- Current practice ---

    // The signed-in user's practice row; else the first local practice row; nothing for an empty table.
    virtual QCoro::Task<std::optional<Office>> getOffice() = 0;
    // StateError without a practice row (or one without id).
    QCoro::Task<qint64> getOfficeId() override = 0;
    QCoro::Task<std::optional<qint64>> getOfficeIdOrNull() override = 0;
    // Follows the signed-in user's profile to its practice row.
    virtual Stream<std::optional<Office>> observeOffice() = 0;
    // Loads the practice row the user may see; its id, or nothing (never throws).
    virtual QCoro::Task<std::optional<qint64>> initialLoadFromRemote() = 0;
    // Opens the "public:office" channel, or leaves a live one alone unless forced.
    virtual void startSubscription(bool force = false) = 0;

    // --- Settings writers ---

    virtual QCoro::Task<bool> updateAppointmentDurationPreset(QString preset) = 0;
    virtual QCoro::Task<bool> updateSlotLength(qint64 minutes) = 0;
    virtual QCoro::Task<bool> updateSchedulingMode(QString mode) = 0;
    virtual QCoro::Task<bool> updateRoomManagementEnabled(bool enabled) = 0;
    virtual QCoro::Task<bool> updateShowWeekends(bool showWeekends) = 0;
    virtual QCoro::Task<bool> updateScanEngine(QString engine) = 0;
    virtual QCoro::Task<bool> updateUsesOwnLetterStationery(bool usesOwn) = 0;
    virtual QCoro::Task<bool> updateOnlineBookingSettings(OnlineBookingSettingsUpdate settings) = 0;
    virtual QCoro::Task<bool> updateInsuranceScope(InsuranceScope scope) = 0;
    virtual QCoro::Task<bool> updateNoShowFee(NoShowFeeUpdate fee) = 0;
    virtual QCoro::Task<bool> updateHomeVisitFeeCents(std::optional<qint64> cents) = 0;
    virtual QCoro::Task<bool> updateHomeVisitsEnabled(bool enabled) = 0;
    virtual QCoro::Task<bool> updatePatientSalutation(QString salutation) = 0;
    // A postal code also writes the federal state it lies in (none when it lies in none).
    virtual QCoro::Task<bool> updatePracticeData(PracticeDataUpdate data) = 0;
    virtual QCoro::Task<bool> updateAutoReminderSettings(AutoReminderSettingsUpdate settings) = 0;
    virtual QCoro::Task<bool> updateDatevNumbers(DatevNumbersUpdate numbers) = 0;
    virtual QCoro::Task<bool> markOnboardingCompleted() = 0;
    virtual QCoro::Task<bool> resetOnboarding() = 0;

    // --- Other practice operations ---

    // Sets `confirm_active_prescription` back to true on every local user profile that has it false.
    virtual QCoro::Task<void> resetActivePrescriptionConfirmation() = 0;
    // Writes the backend row's missing federal state from the practice's postal code (never throws).
    virtual QCoro::Task<void> backfillFederalStateIfMissing() = 0;
    // Lets the user pick an image and stores it as the practice image / invoice logo (public bucket
    // "branding"); whether it was stored, none when nothing was picked.
    virtual QCoro::Task<std::optional<bool>> pickAndUploadImage() = 0;
    virtual QCoro::Task<std::optional<bool>> pickAndUploadInvoiceLogo() = 0;

    // --- Backend-only settings (never mirrored); readers never throw ---

    virtual QCoro::Task<bool> getMessagingEnabled() = 0;
    virtual QCoro::Task<void> setMessagingEnabled(bool enabled) = 0;
    virtual QCoro::Task<AlwaysOnMailSettings> getAlwaysOnMailSettings() = 0;
    virtual QCoro::Task<void> setAlwaysOnMail(QString kind, bool enabled) = 0;
    virtual QCoro::Task<AutoSendMailSettings> getAutoSendMailSettings() = 0;
    virtual QCoro::Task<void> setAutoSendMail(QString kind, bool autoSend) = 0;
    virtual QCoro::Task<bool> getOpenAppointmentsReminderEnabled() = 0;
    virtual QCoro::Task<void> setOpenAppointmentsReminderEnabled(bool enabled) = 0;
    virtual QCoro::Task<PatientMailAutomationSettings> getPatientMailAutomationSettings() = 0;
    virtual QCoro::Task<void> setPatientMailAutomationSettings(PatientMailAutomationSettings settings) = 0;

    // The last read or written `messaging_enabled`; true at first.
    virtual ValueNotifier<bool>& messagingEnabledNotifier() = 0;
};
