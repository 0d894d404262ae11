#pragma once

// The cards of the patient record's master-data tab. Each shows its fields read-only while the record's
// editor is closed (an empty one offers "Hinzufügen", which opens the editor) and as inputs while it is
// open. The cards are made anew whenever what they show changes (the tab compares a fingerprint); the
// texts live in the view model's controllers, so typing survives. Every input widget carries its place in
// the tab's focus chain as the property "focusOrder" (1, 2, …, 4.1, 11.5, 17.2 …).

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/title_type.h"
#include "app/data/services/patients/address_suggestion.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

namespace patient_detail {

inline constexpr const char* kFocusOrderProperty = "focusOrder";

// "Herr" … "Keine Angaben".
QString titleLabel(const std::optional<TitleType>& title);
// "Früher: " and the previous full names joined with ", "; "" without any.
QString previousNamesHint(const Patient& patient);
// Street and house number, zip code and city: the non-empty lines, each once, joined with ", ".
QString addressLine(const QString& street, const QString& houseNumber, const QString& zip, const QString& city);
// Whether the contact fields are marked: highlighting is on and e-mail and phone are both blank.
bool contactHighlighted(bool highlightMissingFields, const QString& email, const QString& phone);
// The phone field's rule: "Telefon oder E-Mail erforderlich" while both are blank.
std::optional<QString> contactRule(const QString& phone, const QString& email);
// Where the birth-date picker opens: the birth date, else 1 January fifteen years back.
QDate birthDatePickerStart(const std::optional<DateTime>& birthDate, const Clock& clock);
// "05.03.2026"; "" without a date.
QString dayMonthYear(const std::optional<DateTime>& date);

class PersonSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        bool editMode = false;
        bool highlightMissingFields = false;
        std::optional<TitleType> title;
        std::optional<GenderType> gender;
        std::optional<DateTime> birthDate;
        std::shared_ptr<TextController> firstName;
        std::shared_ptr<TextController> lastName;
        std::optional<QString> firstNameSuggestion;
        QString nameHint;
        const Clock* clock = &Clock::system();
    };
    struct Callbacks {
        std::function<void(std::optional<TitleType>)> updateTitle;
        std::function<void(std::optional<GenderType>)> updateGender;
        std::function<void(const QString&)> selectName;
        std::function<void(std::optional<DateTime>)> updateBirthDate;
        std::function<void()> editPatient;
        // The read view's add link of "Geburtsdatum".
        std::function<void()> pickBirthDate;
    };
    PersonSection(Values values, Callbacks callbacks, QWidget* parent = nullptr);
};

class AddressSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        bool editMode = false;
        bool highlightMissingFields = false;
        std::shared_ptr<TextController> email;
        std::shared_ptr<TextController> phone;
        std::shared_ptr<TextController> zip;
        std::shared_ptr<TextController> city;
        std::shared_ptr<TextController> street;
        std::shared_ptr<TextController> houseNumber;
        std::shared_ptr<TextController> doctor;
        std::vector<Street> streetSuggestions;
    };
    struct Callbacks {
        std::function<void(const Street&)> selectStreet;
        std::function<void()> editPatient;
    };
    AddressSection(Values values, Callbacks callbacks, QWidget* parent = nullptr);
};

class AdditionalSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        bool editMode = false;
        std::optional<InsuranceType> insuranceType;
        bool beihilfe = false;
        bool coPaymentExempt = false;
        std::optional<DateTime> coPaymentExemptUntil;
        std::shared_ptr<TextController> insuranceCompany;
        std::shared_ptr<TextController> insuranceNumber;
        std::shared_ptr<TextController> insuredPerson;
        QStringList insuranceSuggestions;
        bool gkvEnabled = true;
        bool privateAllowed = true;
    };
    struct Callbacks {
        std::function<void()> editPatient;
        std::function<void(const QString&)> onInsuranceSelected;
        std::function<void(std::optional<InsuranceType>)> updateInsuranceType;
        std::function<void(bool)> updateBeihilfe;
        std::function<void(bool)> updateCoPaymentExempt;
        std::function<void(std::optional<DateTime>)> updateCoPaymentExemptUntil;
    };
    AdditionalSection(Values values, Callbacks callbacks, QWidget* parent = nullptr);
    // The labels of the shown rows, in order.
    QStringList fieldLabels() const { return labels_; }

private:
    QStringList labels_;
};

class AppointmentSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        bool editMode = false;
        std::shared_ptr<TextController> availability;
        std::vector<Therapist> selectableTherapists;
        std::optional<Therapist> selectedTherapist;
        bool pickerRequested = false;
        bool isSingleTherapistPractice = false;
    };
    struct Callbacks {
        std::function<void()> editPatient;
        std::function<void()> editPatientForTherapist;
        std::function<void()> clearPickerRequest;
        std::function<void(std::optional<Therapist>)> updateSelectedTherapist;
    };
    AppointmentSection(Values values, Callbacks callbacks, QWidget* parent = nullptr);
    QStringList fieldLabels() const { return labels_; }

private:
    QStringList labels_;
};

class NotesSection final : public QWidget {
    Q_OBJECT
public:
    NotesSection(bool editMode, std::shared_ptr<TextController> notes, std::function<void()> editPatient,
                 QWidget* parent = nullptr);
};

class PreferencesSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        // With the pending preference changes applied.
        Patient patient;
        bool editMode = false;
        bool isSingleTherapistPractice = false;
        std::vector<AnamnesisForm> anamnesisForms;
    };
    struct Callbacks {
        std::function<void(std::optional<QString>)> updatePreferredTherapistGender;
        std::function<void(std::optional<QString>)> updateSalutation;
        std::function<void(bool)> updateBirthdayGreetings;
        std::function<void(bool)> updateAppointmentReminders;
        std::function<void(bool)> updateReviewRequests;
        std::function<void(bool)> updateRecallEmails;
        std::function<void(bool)> updateNewsletter;
        std::function<void(bool)> updatePostalDispatch;
        std::function<void(std::optional<qint64>)> updateAnamnesisForm;
    };
    PreferencesSection(Values values, Callbacks callbacks, QWidget* parent = nullptr);

    // The switch rows as shown: label → on.
    struct SwitchRow {
        QString label;
        bool on = false;
        bool enabled = false;
    };
    const std::vector<SwitchRow>& switchRows() const { return switches_; }
    QString salutationLabel() const { return salutation_; }
    QString anamnesisFormLabel() const { return form_; }
    bool showsNoEmailPill() const { return noEmailPill_; }

private:
    std::vector<SwitchRow> switches_;
    QString salutation_;
    QString form_;
    bool noEmailPill_ = false;
};

class ReferralListSection final : public QWidget {
    Q_OBJECT
public:
    ReferralListSection(std::vector<PatientReferral> referrals, std::function<void(const PatientReferral&)> onToggle,
                        QWidget* parent = nullptr);
    int openCount() const { return open_; }
    // Each entry's lines: the name, then phone and e-mail when any.
    QList<QStringList> entryLines() const { return lines_; }

private:
    int open_ = 0;
    QList<QStringList> lines_;
};

class PatientAdminSection final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<QCoro::Task<void>()> deletePatient;
        bool canViewHistory = false;
        std::function<void(const QString& tableName, qint64 recordId)> openHistory;
    };
    PatientAdminSection(Patient patient, Callbacks callbacks, QWidget* parent = nullptr);
    // Asks "Soll der Patient … wirklich gelöscht werden?" and deletes after "Löschen".
    QCoro::Task<void> askDelete();
    bool offersHistory() const { return offersHistory_; }

private:
    Patient patient_;
    Callbacks callbacks_;
    bool offersHistory_ = false;
};

// "Empfehlung": the questionnaire's card for a person the patient recommends.
class ReferralSection final : public QWidget {
    Q_OBJECT
public:
    ReferralSection(std::shared_ptr<TextController> name, std::shared_ptr<TextController> phone,
                    std::shared_ptr<TextController> email, QWidget* parent = nullptr);
};

} // namespace patient_detail
