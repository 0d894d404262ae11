#pragma once

// The new-patient wizard without its window: which questions this run asks (by where it was opened from,
// the patient's data and the practice's settings), the answers, and `finish`, which stores the patient,
// the new prescriptions and their treatment links and collects what the planner needs.
//
// A retry of `finish` after a failure reuses what the failed run already stored (the new patient, each new
// prescription by entry key, the links written) and stores only the rest.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/gender_type.h"
#include "app/data/entities/title_type.h"
#include "app/data/services/patients/address_suggestion.h"
#include "app/data/services/patients/name_service.h"
#include "app/ui/office/navigation/page_route_info.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_state.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class AddressService;
class DraggedSlotDuration;
class OfficeIdSource;
class QWidget;
class UniversalAssociationService;
class UniversalEntityService;

struct PatientWizardArgs {
    std::optional<PatientWithDetails> patient;
    std::vector<PrescriptionWithDetails> activePrescriptions;
    std::optional<QString> initialName;
    std::optional<DateTime> preSelectedStart;
    std::optional<qint64> preSelectedTherapistId;
};

class PatientWizardViewModel final : public StateViewModel<PatientWizardState> {
    Q_OBJECT
public:
    struct Dependencies {
        Stream<std::vector<Therapist>> therapists;
        Stream<std::vector<Treatment>> treatments;
        Stream<std::optional<Office>> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<UniversalAssociationService> links;
        std::shared_ptr<OfficeIdSource> officeIds;
        // The shared address lookup; no suggestions without it.
        std::shared_ptr<AddressService> address;
        std::shared_ptr<ToastService> toasts;
        const Clock* clock = &Clock::system();
        // The calendar slot the wizard was opened for: the kind of treatment the slot's therapist gives, and
        // the booking (true when the appointment was made; asks and toasts over `context`). Without them the
        // planner opens.
        std::function<QCoro::Task<std::optional<AppointmentType>>(std::optional<qint64> therapistId)> therapyTypeOf;
        std::function<QCoro::Task<bool>(QWidget* context, std::optional<int> durationMinutes,
                                        PrescriptionWithDetails prescription, PatientWithDetails patient,
                                        std::optional<qint64> therapistId, DateTime start)>
            bookSlot;
        std::shared_ptr<DraggedSlotDuration> draggedSlot;
        // The patient's prescription for appointments without one (practice id, patient id).
        std::function<QCoro::Task<std::optional<Prescription>>(qint64, qint64)> orphanPrescription;
    };
    enum class FocusTarget { lastName, street, houseNumber };

    PatientWizardViewModel(Dependencies dependencies, PatientWizardArgs args, QObject* parent = nullptr);
    ~PatientWizardViewModel() override;

    const PatientWizardArgs& args() const { return args_; }
    bool isNewPatient() const { return !args_.patient.has_value(); }
    bool hasSlot() const { return args_.preSelectedStart.has_value(); }

    // The twelve text inputs.
    const std::shared_ptr<TextController>& firstName() const { return firstName_; }
    const std::shared_ptr<TextController>& lastName() const { return lastName_; }
    const std::shared_ptr<TextController>& email() const { return email_; }
    const std::shared_ptr<TextController>& phone() const { return phone_; }
    const std::shared_ptr<TextController>& availability() const { return availability_; }
    const std::shared_ptr<TextController>& treatmentSearch() const { return treatmentSearch_; }
    const std::shared_ptr<TextController>& street() const { return street_; }
    const std::shared_ptr<TextController>& houseNumber() const { return houseNumber_; }
    const std::shared_ptr<TextController>& postalCode() const { return postalCode_; }
    const std::shared_ptr<TextController>& city() const { return city_; }
    const std::shared_ptr<TextController>& insuranceCompany() const { return insuranceCompany_; }
    const std::shared_ptr<TextController>& insuranceNumber() const { return insuranceNumber_; }

    std::optional<TitleType> title() const { return title_; }
    std::optional<GenderType> gender() const { return gender_; }
    std::optional<DateTime> birthDate() const { return birthDate_; }
    // Something was typed or chosen since the wizard opened (what it was opened with does not count).
    bool hasEntries() const;
    // The postal code is blank or five digits, as a German one is.
    bool postalCodeLooksGerman() const;
    std::optional<QString> firstNameSuggestion() const { return firstNameSuggestion_; }
    bool moreFieldsShown() const { return moreFields_; }
    const std::vector<Street>& streetSuggestions() const { return streetSuggestions_; }
    std::optional<PrescriptionFormType> chosenFormType() const { return chosenForm_; }
    bool therapistsLoaded() const { return therapistsLoaded_; }
    bool practiceLoaded() const { return practiceLoaded_; }

    // Navigation and status.
    QList<PatientWizardStep> activeSteps() const;
    bool isLastStep() const;
    bool canProceed() const;
    bool canGoBack() const;
    bool canSkip() const;
    QString nextLabel() const;
    double progressFraction() const;
    QString patientName() const;
    void next();
    void back();
    void skipPrescriptions();

    // True when everything needed was stored; see the class comment.
    QCoro::Task<bool> finish();
    // The end of the wizard: finish, then book the calendar slot it was opened for on the prescription that
    // fits the slot's therapist (else the first one, else the patient's prescription for appointments
    // without one). Answers the appointment planner to replace the wizard with, none when the slot was
    // booked or nothing was stored.
    QCoro::Task<std::optional<PageRouteInfo>> finishAndContinue();

    // Questions.
    bool asksPrescriptions() const;
    bool asksPrescriptionForm() const;
    QList<PrescriptionFormType> prescriptionFormTypes() const;
    std::optional<PrescriptionFormType> effectiveFormType() const;
    bool canAddPrescription() const;
    QList<AppointmentType> selectableTypesFor(const PatientWizardPrescription& entry) const;
    QList<Treatment> selectableTreatmentsFor(const PatientWizardPrescription& entry) const;
    QList<Therapist> selectableTherapistsFor(const PatientWizardPrescription& entry) const;
    std::shared_ptr<TextController> countControllerFor(int key);

    // Edits.
    void updateTitle(TitleType title);
    void updateGender(GenderType gender);
    void selectFirstName(const QString& name);
    void updateBirthDate(std::optional<DateTime> date);
    void toggleMoreFields();
    void selectLocality(const Locality& locality);
    void selectStreet(const Street& street);
    void selectPrescriptionFormType(PrescriptionFormType form);
    void selectInsuranceType(InsuranceType type);
    void addPrescription(std::optional<AppointmentType> type = std::nullopt);
    void removePrescription(int key);
    void selectTherapyType(int key, AppointmentType type);
    void toggleTreatment(int key, const Treatment& treatment);
    void toggleTherapist(int key, const Therapist& therapist);

    // Results of `finish`.
    const std::optional<PatientWithDetails>& savedPatient() const { return savedPatient_; }
    const std::optional<PrescriptionWithDetails>& firstPrescriptionDetail() const { return firstDetail_; }
    const std::vector<PrescriptionWithDetails>& prescriptionDetails() const { return details_; }
    const std::map<qint64, QList<qint64>>& therapistsByPrescription() const { return therapistsByPrescription_; }

signals:
    // After the current frame: the field of that target should take the keyboard focus.
    void focusRequested(PatientWizardViewModel::FocusTarget target);

private:
    QList<PatientWizardStep> buildSteps() const;
    void recomputeSteps();
    void commitCounts();
    bool insuranceMissing() const;
    std::optional<AppointmentType> slotTherapyType() const;
    void ensureFirstPrescription();
    void ensureSlotPrescription();
    void suggestFromFirstName();
    void requestFocusLater(FocusTarget target);
    QString defaultCount() const;
    int position() const;
    void changeEntry(int key, const std::function<void(PatientWizardPrescription&)>& change);
    QCoro::Task<bool> finishRun();
    QCoro::Task<void> saveTreatments(qint64 prescriptionId, int key, QList<Treatment> treatments, std::optional<qint64> count);

    QString entriesFingerprint() const;

    Dependencies dependencies_;
    PatientWizardArgs args_;
    NameService names_;
    std::shared_ptr<TextController> firstName_, lastName_, email_, phone_, availability_, treatmentSearch_, street_,
        houseNumber_, postalCode_, city_, insuranceCompany_, insuranceNumber_;
    std::optional<TitleType> title_;
    std::optional<GenderType> gender_;
    std::optional<DateTime> birthDate_;
    std::optional<QString> firstNameSuggestion_;
    bool salutationByHand_ = false;
    bool moreFields_ = false;
    std::map<int, std::shared_ptr<TextController>> counts_;
    int nextKey_ = 1;
    std::vector<Street> streetSuggestions_;
    bool therapistsLoaded_ = false;
    bool practiceLoaded_ = false;
    bool slotPrescriptionEnsured_ = false;
    bool treatmentsStepNeeded_ = true;
    bool finished_ = false;
    QString openedWith_;
    std::optional<PrescriptionFormType> chosenForm_;
    mutable std::optional<bool> insuranceMissing_;

    std::optional<PatientWithDetails> savedPatient_;
    std::optional<PrescriptionWithDetails> firstDetail_;
    std::vector<PrescriptionWithDetails> details_;
    std::map<qint64, QList<qint64>> therapistsByPrescription_;
    // What earlier runs of `finish` stored, so a retry does not store it twice.
    std::optional<Patient> storedNewPatient_;
    std::map<int, Prescription> storedPrescriptions_;
    std::set<int> storedLinks_;
};
