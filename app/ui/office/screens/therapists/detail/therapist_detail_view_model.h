#pragma once

// The logic behind a therapist's page: opens a therapist (or an empty form for a new one) and follows it
// live, holds the master-data fields, decides from the device's role and the practice rights what the user
// may see and change, and performs every write of the page: master data, roles, service blocks,
// treatments, colour, picture, PIN, calendar feed, absences, the weekly plan and deletion.
//
// Decided: while the master data are being edited, a live update of the therapist (often the echo of the
// page's own role, colour or PIN write) leaves every field the user changed since it was last filled, and
// the chosen gender, as they are; untouched fields, roles and service blocks follow the stored row.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/office.h"
#include "app/data/services/access/app_lock_state.h"
#include "app/data/services/access/office_permissions.h"
#include "app/data/entities/scheduling_mode.h"
#include "app/data/services/appointmentfinder/therapist_reassignment_service.h"
#include "app/data/services/patients/name_service.h"
#include "app/ui/office/screens/shared/appointment_conflict_flow.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_state.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/dialogs/edit_conflict_dialog.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class BackendClient;
class HolidayService;
class TherapistService;
class UniversalAssociationService;
class UniversalEntityService;
class UniversalOneToManyService;

namespace therapist_detail {

enum class TherapistField { firstName, lastName, email, phone, vacationDays };

// A working day where the therapist's hours do not say how long it is.
inline constexpr int kAbsenceDefaultWorkingMinutes = 8 * 60;

// The share of one day's working time (`working`, minutes after midnight) that the absences (`away`) cover,
// 0 … 1. Without working time that day: a whole day away is 1, a part counts against eight hours.
double absenceDayShare(const std::vector<std::pair<int, int>>& away, const QList<std::pair<int, int>>& working);

class TherapistDetailViewModel final : public StateViewModel<TherapistDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        // The therapist the page opens; none for a new one.
        std::optional<TherapistWithDetails> therapist;
        std::vector<TherapistWithDetails> existingTherapists;
        int initialTab = 0;

        Stream<std::optional<Office>> office;
        std::function<QCoro::Task<qint64>()> officeId;
        Stream<std::vector<Treatment>> treatments;
        Stream<std::vector<HeilpraktikerServiceBlock>> serviceBlocks;
        // The rights now, then every change.
        OfficePermissions permissions = OfficePermissions::none();
        Stream<OfficePermissions> permissionChanges;
        Stream<AppLockState> lockState;
        std::shared_ptr<TherapistService> therapists;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalOneToManyService> children;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<HolidayService> holidays;
        // The conflict queries and the flow that resolves what they find.
        AppointmentConflictFlow conflicts;
        // A new PIN typed twice over `context`; none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString hint)> promptForNewPin;
        // Stores the PIN's hash; the write's result.
        std::function<QCoro::Task<bool>(qint64 therapistId, QString pin)> setTherapistPin;
        // Builds the feed address and asks the backend whether it serves it.
        std::shared_ptr<BackendClient> backend;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
        // The choice when another device changed the fields the user changed too.
        AskEditConflict resolveEditConflict = askEditConflict;
    };

    explicit TherapistDetailViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~TherapistDetailViewModel() override;

    // The five master-data fields.
    const std::shared_ptr<TextController>& controller(TherapistField field) const { return controllers_[int(field)]; }

    int activeTab() const { return activeTab_; }
    bool isSaving() const { return isSaving_; }
    SchedulingMode schedulingMode() const { return schedulingMode_; }
    bool showWeekends() const { return showWeekends_; }
    std::optional<QString> officeZip() const { return officeZip_; }
    bool isAdminRole() const { return isAdminRole_; }
    bool isTherapistRole() const { return isTherapistRole_; }
    bool isTestPractice() const { return isTestPractice_; }
    std::optional<qint64> activeTherapistId() const { return activeTherapistId_; }

    // Rights.
    bool isOwnTherapistContext() const;
    bool canManageThisTherapist() const;
    bool canEditImage() const;
    bool canSeePersonalSections() const;
    bool canModerateAbsences() const;
    bool absencesAreRequestOnly() const { return !canModerateAbsences(); }

    // Master data.
    void editTherapist();
    void cancelEditTherapist();
    bool hasUnsavedChanges() const;
    void confirmDiscardUnsavedChanges();
    QCoro::Task<void> saveTherapist();
    void updateGender(std::optional<GenderType> gender);
    void selectName();
    QCoro::Task<bool> deleteTherapist();
    QCoro::Task<void> pickAndUploadImage();
    QCoro::Task<void> uploadImageFromBytes(QByteArray bytes);
    QCoro::Task<void> removeImage();
    void setActiveTab(int index);
    void toggleAssignmentEditMode();

    // Absences and weekly hours.
    QCoro::Task<void> onAddAbsence(DateTime start, DateTime end, QString reason);
    QCoro::Task<void> onEditAbsence(TherapistAbsence absence);
    QCoro::Task<void> onDeleteAbsence(TherapistAbsence absence);
    QCoro::Task<void> onApproveAbsence(TherapistAbsence absence);
    std::vector<AbsenceYearStatistics> absenceStatistics() const;
    int openAbsenceRequestCount() const;
    bool availabilityMissing() const;
    QCoro::Task<bool> saveWorkingHoursPlan(WeeklyPlan hoursByWeek, int rotationWeeks);

    // Roles, service blocks and treatments.
    QCoro::Task<void> toggleRole(TherapistRole role, bool selected);
    QCoro::Task<void> toggleServiceBlock(qint64 serviceBlockId, bool selected);
    QCoro::Task<void> onTreatmentToggle(Treatment treatment, bool selected);

    // Colour.
    // The first of 0, 3, 4, … 9 no therapist uses; 0 when all are taken.
    static int getNextAvailableColorIndex(const std::vector<TherapistWithDetails>& existingTherapists);
    QCoro::Task<void> updateColor(QColor color);

    // PIN and calendar feed.
    QCoro::Task<void> setTherapistPin();
    QCoro::Task<void> generateCalendarFeedToken();
    QCoro::Task<void> disableCalendarFeed();
    std::optional<QString> calendarFeedUrl() const;
    // Writes "active" = the opposite of the stored value; no message either way.
    QCoro::Task<void> toggleActive();

    // Two version-4 UUID texts from the system's random source: 36 characters, then 32 without dashes.
    static QString newCalendarFeedToken();

signals:
    // The page moves the keyboard focus to this field.
    void focusRequested(therapist_detail::TherapistField field);

private:
    void initializeWithTherapist(const TherapistWithDetails& therapist, bool keepEdits);
    void fill(TherapistField field, const QString& text, bool keepEdits);
    void followTherapist(qint64 id);
    void applyTherapist(const std::optional<TherapistWithDetails>& therapist);
    void applyOffice(const std::optional<Office>& office);
    void applyLockState(const AppLockState& lock);
    QCoro::Task<void> checkCalendarFeed(QString token);
    QCoro::Task<bool> resolveAppointmentConflicts(std::vector<AppointmentWithDetails> conflicts,
                                                  AppointmentConflictCause cause = AppointmentConflictCause::period);
    QCoro::Task<bool> writeTherapistFields(Row fields);
    QCoro::Task<void> reportImageWrite(QCoro::Task<bool> write, QString success, QString failure);
    QWidget* context() const { return dialogParent(); }
    void toastInfo(const QString& message);
    void toastError(const QString& message);
    std::optional<QString> storedText(TherapistField field) const;

    Dependencies d_;
    std::array<std::shared_ptr<TextController>, 5> controllers_;
    // The text each field was last filled with: a field whose text differs was changed by the user.
    std::array<QString, 5> filled_;
    // The row when editing began: what the save compares the form with.
    std::optional<Therapist> editBase_;
    NameService nameService_;
    SchedulingMode schedulingMode_ = SchedulingMode::fixed;
    bool showWeekends_ = false;
    std::optional<QString> officeZip_;
    bool officeSeen_ = false;
    OfficePermissions permissions_ = OfficePermissions::none();
    bool isAdminRole_ = false;
    bool isTherapistRole_ = false;
    bool isTestPractice_ = false;
    std::optional<qint64> activeTherapistId_;
    int activeTab_ = 0;
    bool isSaving_ = false;
    qint64 revision_ = 0;
    bool followingTherapist_ = false;
    // The token whose link was last checked.
    std::optional<QString> checkedFeedToken_;
    Subscription focusDelay_;
};

} // namespace therapist_detail
