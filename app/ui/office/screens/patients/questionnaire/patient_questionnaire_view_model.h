#pragma once

// The view model of the questionnaire's personal-data page. It drives the patient record's form sections
// over the record's own state struct, but writes nothing to the patient: on completion the entered values
// become one change proposal ("questionnaire" row, review "pending") that staff accept or reject field by
// field, and a recommended person becomes a referral row. An unchanged form writes no proposal.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include "app/data/entities/office.h"
#include "app/data/entities/patient_referral.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/services/patients/address_suggestion.h"
#include "app/data/services/patients/name_service.h"
#include "app/ui/office/screens/patients/detail/patient_detail_state.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/row.h"

class AddressService;

// The address lookups the page uses: postcode and street queries in, localities and streets out.
struct QuestionnaireAddressLookup {
    Stream<std::vector<Locality>> localities = reactive_detail::endedStream<std::vector<Locality>>();
    Stream<std::vector<Street>> streets = reactive_detail::endedStream<std::vector<Street>>();
    std::function<void(const QString&)> queryPostalCode;
    std::function<void(const QString&)> queryStreet;
    std::function<void(std::optional<Locality>)> selectLocality;

    static QuestionnaireAddressLookup of(std::shared_ptr<AddressService> address);
};

class PatientQuestionnaireViewModel final : public StateViewModel<PatientDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::function<QCoro::Task<qint64>()> officeId;
        // Inserts one proposal row and mirrors it locally; throws on failure.
        std::function<QCoro::Task<void>(PatientSignature row)> writeProposal;
        // Inserts one referral row; throws on failure.
        std::function<QCoro::Task<void>(PatientReferral row)> addReferral;
        Stream<std::vector<Therapist>> therapists = reactive_detail::endedStream<std::vector<Therapist>>();
        Stream<std::optional<Office>> office = reactive_detail::endedStream<std::optional<Office>>();
        QuestionnaireAddressLookup address;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
    };

    enum class ReferralField { name, phone, email };

    PatientQuestionnaireViewModel(Dependencies dependencies, PatientWithDetails patient, QObject* parent = nullptr);
    ~PatientQuestionnaireViewModel() override;

    TextController& field(PatientField which) const { return *fields_[std::size_t(which)]; }
    std::shared_ptr<TextController> fieldController(PatientField which) const { return fields_[std::size_t(which)]; }
    std::shared_ptr<TextController> referralController(ReferralField which) const { return referral_[std::size_t(which)]; }

    const Row& baseline() const { return baseline_; }
    bool isSaving() const { return saving_; }
    bool anamnesisDone() const { return anamnesisDone_; }
    void markAnamnesisDone() { anamnesisDone_ = true; }
    bool gkvEnabled() const { return gkvEnabled_; }
    bool allowsPrivateInsurance() const { return allowsPrivateInsurance_; }

    // The proposal from the current inputs: 18 keys in a fixed order, texts trimmed, empty inputs as "".
    Row collectProposedData() const;
    // True: saved, or nothing to save; false: failed; none: a save is already running.
    QCoro::Task<std::optional<bool>> saveProposal(qint64 patientId);
    QCoro::Task<void> saveReferral(qint64 patientId);

    void updateTitle(std::optional<TitleType> title);
    void updateGender(std::optional<GenderType> gender);
    void updateBirthDate(std::optional<DateTime> birthDate);
    void selectName(const QString& firstName);
    void selectStreet(const Street& street);
    void selectLocality(const Locality& locality);
    void updateSelectedTherapist(std::optional<Therapist> therapist);
    void onInsuranceSelected(const QString& insurer);
    void updateInsuranceType(std::optional<InsuranceType> type);
    void updateBeihilfe(bool beihilfe);
    // The first-name field gained or lost the focus.
    void onFirstNameFocusChanged(bool hasFocus);

signals:
    // Move the focus to that field (after the frame).
    void focusRequested(PatientField field);

private:
    void initializeWithPatient(const PatientWithDetails& details);
    void updateInsuranceSuggestions();
    void updateFirstNameSuggestion();
    void focusLater(PatientField field);

    Dependencies d_;
    NameService names_;
    std::array<std::shared_ptr<TextController>, kPatientFieldCount> fields_;
    std::array<std::shared_ptr<TextController>, 3> referral_;
    Row baseline_;
    bool saving_ = false;
    bool anamnesisDone_ = false;
    bool gkvEnabled_ = true;
    bool allowsPrivateInsurance_ = true;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<Subscription> delays_;
    LifeGuard alive_;
};
