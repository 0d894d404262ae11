#pragma once

// The practice set-up wizard without its window: the pages this run holds, which of them the choices made
// so far leave active, the navigation between them, the texts of every input field and the few actions
// that act at once (the privacy consent, the demo practice, the patient import, the bank and sender-domain
// connections, two usage events). Everything else is only collected here and written by the finishing run
// after the wizard has closed (OnboardingFinisher), which works on a snapshot because this view model is
// gone by then.
//
// Working-hour plans are keyed by the therapist's position in the list; removing a therapist moves the
// later plans down with their therapists, and the form of a therapist with a stored plan starts from it.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/appointment_duration_preset.h"
#include "app/data/services/onboarding/onboarding_finisher.h"
#include "app/data/services/onboarding/onboarding_state.h"
#include "app/data/entities/therapist.h"
#include "app/data/services/patients/address_suggestion.h"
#include "app/data/services/patients/import/patient_import_build_result.h"
#include "app/data/services/patients/import/patient_import_reader.h"
#include "app/data/services/patients/name_service.h"
#include "app/data/services/patients/salutation.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/values/row.h"

class AddressService;
class AiInputLogService;
class AvailabilityService;
class BackendClient;
class CalendarImportService;
class FilePicker;
class ImagePicker;
class OfficeService;
class PatientImportService;
class PrivacyConsentService;
class UniversalEntityService;
class UrlLauncher;

// What the onboarding layer decided for this run.
struct OnboardingViewModelArgs {
    bool showWelcome = false;
    bool showPrivacy = false;
    bool setupNeeded = false;
    // Closes the wizard; called once, when the wizard ends.
    std::function<void()> onDone;
};

class OnboardingViewModel final : public StateViewModel<OnboardingState> {
    Q_OBJECT
public:
    struct Dependencies {
        // Reads the practice row for the prefill; none: the fields keep their initial texts.
        std::shared_ptr<OfficeService> office;
        // The public configuration flags at the time the wizard starts.
        bool hideBankConnection = false;
        bool hideEmailDomain = false;
        // Stores the accepted privacy version; none: the consent cannot be stored.
        std::shared_ptr<PrivacyConsentService> privacy;
        // Records a usage event; none: nothing is recorded.
        std::function<void(const QString& event, Row properties)> track;
        // The postcode and street lookup of the practice page; none: no suggestions.
        std::shared_ptr<AddressService> address;
        // Only asked whether someone is signed in (the welcome page's login option).
        std::shared_ptr<BackendClient> client;
        // Writes what was entered after the wizard closed; none: the wizard only closes.
        std::shared_ptr<OnboardingFinisher> finisher;
        // Fills the practice with the demo practice (both insurance kinds); none: a demo start seeds nothing.
        std::function<QCoro::Task<void>()> seedDemoData;
        // The therapist form's photo file; none: "Hochladen" picks nothing.
        std::shared_ptr<ImagePicker> imagePicker;
        // The patient list and the calendar file; none: nothing is picked.
        std::shared_ptr<FilePicker> filePicker;
        // Logs the working-hours free text; none: not logged.
        std::shared_ptr<AiInputLogService> aiInputLog;
        // Reads the working-hours free text; none: no text is recognised.
        std::shared_ptr<AvailabilityService> availability;
        // Reads, maps and imports the patient list; none: no file is read.
        std::shared_ptr<PatientImportService> patientImport;
        // Matches the calendar file's events to patients; none: the file cannot be read.
        std::shared_ptr<CalendarImportService> calendarImport;
        // The practice's patients and therapists for the calendar file.
        std::shared_ptr<UniversalEntityService> entities;
        // Opens the bank's sign-in form in the browser; none: the bank connection fails.
        std::shared_ptr<UrlLauncher> launcher;
        // Where the bank's sign-in returns to.
        QString bankCallbackUrl;
        // Required (as for every view model).
        std::shared_ptr<ToastService> toasts;
    };

    // Every text input of the wizard.
    enum class Field {
        practiceName,
        street,
        houseNumber,
        zip,
        city,
        phone,
        email,
        website,
        therapistFirstName,
        therapistLastName,
        paymentReminderDays,
        dunningDays,
        dunningFee,
        pin,
        pinRepeat,
        senderLocalPart,
        workingHoursText,
    };
    static constexpr int kFieldCount = static_cast<int>(Field::workingHoursText) + 1;

    enum class FocusTarget { houseNumber, hoursText };

    OnboardingViewModel(Dependencies dependencies, OnboardingViewModelArgs args, QObject* parent = nullptr);
    ~OnboardingViewModel() override;

    bool setupNeeded() const { return args_.setupNeeded; }

    // ---- text fields ----
    // The shared text of a field: the screen binds its input to it; every change notifies.
    const std::shared_ptr<TextController>& textController(Field field) const;
    QString fieldText(Field field) const;
    void setFieldText(Field field, const QString& text);

    // ---- pages and navigation ----
    const std::vector<OnboardingStep>& steps() const { return state().steps; }
    // The pages of steps() that the choices so far leave active, in page order.
    std::vector<OnboardingStep> activeSteps() const;
    OnboardingStep currentStep() const;
    bool isLastStep() const;
    // Whether the current page's primary button may be pressed.
    bool canProceed() const;
    bool canGoBack() const;
    bool canSkip() const;
    QString skipLabel() const;
    bool showProgress() const;
    double progressFraction() const;
    QString progressLabel() const;
    // True when nobody is signed in (the welcome page then offers "Anmelden").
    bool showLoginOption() const;

    // On the last active page: finish. Otherwise the next active page (the first one when the current page
    // is no longer active).
    void next();
    void back();
    void skipStep();

    // ---- choices ----
    void setStartMode(StartMode mode);
    void setSalutation(Salutation salutation);
    void setBilling(BillingChoice billing);
    void setDurationPreset(AppointmentDurationPreset preset);
    void setSlotMinutes(int minutes);
    void setTeam(TeamChoice team);
    void setTeamCount(int count);

    // ---- address suggestions of the practice page ----
    const std::vector<Street>& streetSuggestions() const { return streetSuggestions_; }
    void selectLocality(const Locality& locality);
    void selectStreet(const Street& street);

    // ---- PIN ----
    bool pinInputsEmpty() const;
    bool pinInputsValid() const;
    // Why the PIN page's inputs cannot be taken; none when they are empty or valid.
    std::optional<QString> pinIssue() const;

    // ---- therapists ----
    // Adds the entered person (unless the names repeat an entry), empties the form and moves on when the
    // team is complete; an empty form moves on at once.
    void advanceTherapists();
    // Out-of-range indices are ignored. Stored working-hour plans stay with their therapists.
    void removeTherapist(int index);
    void setFormGender(GenderType gender);
    void toggleFormRole(TherapistRole role);
    // "Hochladen": the picked file's bytes and lower-case extension; an unreadable file toasts.
    QCoro::Task<void> pickFormImage();
    // A camera photo (stored as "jpg").
    void setFormImageBytes(std::optional<QByteArray> bytes);
    void removeFormImage();
    // The longer first name the typed one may become; none below two characters.
    std::optional<QString> therapistNameSuggestion() const { return nameSuggestion_; }
    void selectTherapistFirstName(const QString& name);

    // ---- working hours ----
    std::vector<TimeRange> formRanges(int week, int weekday) const;
    bool formHasAnyHours() const;
    // The therapist whose plan the form holds; none past the list.
    std::optional<OnboardingTherapist> hoursTherapist() const;
    // False (nothing added) when the range is empty or reversed, or overlaps one of the day.
    bool addFormRange(int week, int weekday, const TimeRange& range);
    // The page's add action: a refusal shows the overlap warning.
    bool addFormRangeFromDialog(int week, int weekday, const TimeRange& range);
    void removeFormRange(int week, int weekday, int index);
    // Replaces the free-text week with what the text says; unrecognised text warns and changes nothing.
    void applyHoursFreeText(const QString& text);
    void setFormTextTargetWeek(int week);
    // 1 … 3; the ranges of dropped weeks stay on the form until "Weiter".
    void setFormRotationWeeks(int weeks);
    // Stores the form for the therapist in turn (an empty form removes the plan) and goes to the next one,
    // or on after the last.
    void advanceWorkingHours();
    // "Später einstellen": discards the form and moves on.
    void skipWorkingHoursStep();

    // ---- patient import ----
    QCoro::Task<void> pickImportFile();
    // The patients the current mapping builds, built again only for a new mapping.
    PatientImportBuildResult importPreview() const;
    QCoro::Task<void> runImport();
    void resetImportFile();

    // ---- calendar import ----
    QCoro::Task<void> pickCalendarFile();
    void resetCalendarFile();
    // The existing therapists (as loaded with the file), then the wizard's entries: "first last".
    QStringList calendarTherapistOptions() const;
    void setCalendarTherapistOption(int index);

    // ---- bank and sender domain ----
    QCoro::Task<void> startBankConnect();
    QCoro::Task<void> startDomainConnect();
    // The practice's own mail domain (from its e-mail, else its website); none for a free-mail one.
    std::optional<QString> suggestedSenderDomain() const;
    // Fills an empty sender address with the practice e-mail of an own domain.
    void prefillSenderEmail();
    // "<localPart>@<suggested domain>"; nothing without a suggestion.
    void setSenderLocalPart(const QString& localPart);
    // Lower-case domains of free-mail providers.
    static const QStringList& freeMailDomains();
    // The proposed local parts of the sender address, in order.
    static const QStringList& senderLocalParts();
    static QString exampleSenderAddress();

    // ---- actions ----
    // The start-mode page's footer: own practice moves on; demo fills the demo practice, then finishes.
    QCoro::Task<void> advanceStartMode();
    // Stores the consent and moves on; on failure a toast, and the page stays.
    QCoro::Task<void> acceptPrivacy();
    // "Anmelden": to the privacy page when it still follows, else the wizard ends.
    void continueToLogin();
    // Ends the wizard, at most once: closes it and starts the finishing run with a snapshot of the entries.
    void finish();
    bool hasFinished() const { return finish_.hasRun(); }

    // Ends the address subscriptions and stops notifying; also done by the destructor.
    void dispose();

signals:
    // After the current frame: the field of that target should take the keyboard focus.
    void focusRequested(OnboardingViewModel::FocusTarget target);

private:
    QCoro::Task<void> prefill();
    void wireAddress();
    void updateTherapistNameSuggestion();
    void resetHoursForm();
    // The form of the therapist in turn: its stored plan, or empty.
    void loadHoursForm();
    std::map<int, OnboardingDayRanges> copyFormHours(std::optional<int> maxWeeks = std::nullopt) const;
    QCoro::Task<void> loadMapping(QStringList headers);
    void moveTo(std::optional<OnboardingStep> target);
    int activePosition() const;
    bool busy() const;
    OnboardingSnapshot snapshot() const;

    Dependencies deps_;
    OnboardingViewModelArgs args_;
    OnboardingFinish finish_;
    std::array<std::shared_ptr<TextController>, kFieldCount> fields_;
    std::vector<Street> streetSuggestions_;
    bool startReported_ = false;
    NameService names_;
    std::optional<QString> nameSuggestion_;
    PatientImportReader importReader_;
    // A new mapping gets a new number; the preview is built once per number.
    quint64 mappingGeneration_ = 0;
    mutable std::optional<std::pair<quint64, PatientImportBuildResult>> previewCache_;
    std::vector<Therapist> existingTherapists_;
};
