#pragma once

// The practice set-up wizard without its window: the pages this run holds, which of them the choices made
// so far leave active, the navigation between them, the texts of every input field and the few actions
// that act at once (the privacy consent, the demo practice, two usage events). Everything else is only
// collected here and written by the finishing run after the wizard has closed (OnboardingFinisher), which
// works on a snapshot because this view model is gone by then.
//
// Not built yet: the own actions of the working-hours, patient-import, calendar-import, bank and
// sender-domain pages (their footers move on with next), and of the therapist form only the two names
// (gender, roles, photo and the first-name suggestion follow).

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
#include "app/data/services/patients/address_suggestion.h"
#include "app/data/services/patients/salutation.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/values/row.h"

class AddressService;
class BackendClient;
class OfficeService;
class PrivacyConsentService;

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

    enum class FocusTarget { houseNumber };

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

    // ---- therapists (names only for now) ----
    // Adds the entered person (unless the names repeat an entry), empties the form and moves on when the
    // team is complete; an empty form moves on at once.
    void advanceTherapists();
    // Out-of-range indices are ignored.
    void removeTherapist(int index);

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
};
