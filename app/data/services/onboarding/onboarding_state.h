#pragma once

// The set-up wizard's state: one plain value that every page reads and every action replaces with a changed
// copy, plus the rules that decide which pages a run shows. The rules are free functions of the state so
// the finishing run and the tests use them without a view model.

#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/data/entities/appointment_duration_preset.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/therapist_role.h"
#include "app/data/entities/time_range.h"
#include "app/data/services/appointmentfinder/calendar_import_service.h"
#include "app/data/services/patients/import/patient_import_field.h"
#include "app/data/services/patients/import/patient_import_result.h"
#include "app/data/services/patients/salutation.h"
#include "platform/values/row.h"

// In declaration order; the page order is that of onboardingSteps.
enum class OnboardingStep {
    welcome,
    privacy,
    startMode,
    practice,
    salutation,
    billing,
    deadlines,
    duration,
    slotLength,
    team,
    therapists,
    workingHours,
    pin,
    import,
    calendarImport,
    bankConnect,
    domainConnect,
    done,
};

enum class StartMode { demo, own };
enum class BillingChoice { both, privateOnly, statutoryOnly };
enum class TeamChoice { solo, team };
enum class OnboardingImportPhase { idle, mapping, importing, finished };

// Weekday (0 = Monday) -> its time ranges.
using OnboardingDayRanges = std::map<int, std::vector<TimeRange>>;

struct OnboardingTherapist {
    QString firstName;
    QString lastName;
    std::optional<GenderType> gender;
    std::vector<TherapistRole> roles;
    std::optional<QByteArray> imageBytes;
    QString imageExtension = QStringLiteral("png");

    bool operator==(const OnboardingTherapist&) const = default;
};

struct OnboardingWorkingHours {
    int rotationWeeks = 1; // 1 to 3
    std::map<int, OnboardingDayRanges> hoursByWeek;

    // True when no week holds a range.
    bool isEmpty() const;
    bool operator==(const OnboardingWorkingHours&) const = default;
};

struct OnboardingState {
    std::vector<OnboardingStep> steps;
    int currentIndex = 0;
    bool saving = false;
    std::optional<qint64> officeId;
    std::optional<StartMode> startMode;
    Salutation salutation = Salutation::informal;
    bool salutationChosen = false;
    std::optional<BillingChoice> billing;
    std::optional<AppointmentDurationPreset> durationPreset;
    int slotMinutes = 30;
    std::optional<TeamChoice> team;
    int teamCount = 2;
    std::vector<OnboardingTherapist> therapists;
    int therapistIndex = 0;
    std::optional<GenderType> formGender;
    std::vector<TherapistRole> formRoles{TherapistRole::physiotherapist};
    std::optional<QByteArray> formImageBytes;
    QString formImageExtension = QStringLiteral("png");
    OnboardingImportPhase importPhase = OnboardingImportPhase::idle;
    std::optional<QString> importFileName;
    QStringList importHeaders;
    std::vector<QStringList> importRows;
    // Column index -> the patient field the column feeds, or none.
    std::map<int, std::optional<PatientImportField>> importMapping;
    bool mappingLoading = false;
    bool aiMappingUsed = false;
    std::optional<QString> importError;
    std::optional<PatientImportResult> importResult;
    bool calendarLoading = false;
    std::optional<QString> calendarFileName;
    std::vector<MatchedAppointment> calendarMatched;
    int calendarSkipped = 0;
    std::optional<QString> calendarError;
    int calendarTherapistOptionIndex = 0;
    int hoursTherapistIndex = 0;
    std::map<int, OnboardingWorkingHours> hoursByTherapist;
    int formRotationWeeks = 1;
    int formTextTargetWeek = 0;
    std::map<int, OnboardingDayRanges> formHoursByWeek;
    bool bankConnectStarted = false;
    std::optional<QString> bankConnectError;
    bool domainConnecting = false;
    bool domainConnected = false;
    std::optional<QString> domainError;
    std::optional<std::vector<Row>> domainDnsRecords;

    bool operator==(const OnboardingState&) const = default;
};

// Which pages a wizard run holds, decided once when it starts.
struct OnboardingStepInputs {
    bool showWelcome = false;
    bool showPrivacy = false;
    bool setupNeeded = false;
    bool hideBankConnection = false; // public configuration "hide_bank_connection"
    bool hideEmailDomain = false;    // public configuration "hide_email_domain"
};

// Every page of the run in page order: the optional welcome and privacy pages, then, when the practice
// still needs its set-up, the set-up pages and "done".
std::vector<OnboardingStep> onboardingSteps(const OnboardingStepInputs& inputs);
// Whether a page of `state.steps` is shown with the choices made so far.
bool isOnboardingStepActive(const OnboardingState& state, OnboardingStep step);
// The pages of `state.steps` that pass the step rule, in page order.
std::vector<OnboardingStep> activeSteps(const OnboardingState& state);
