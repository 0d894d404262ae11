#pragma once

// The view model of the questionnaire's anamnesis page: the patient's complaints (drawn on the body,
// described, rated) and either the practice's own anamnesis form or the fixed questions. Saving writes an
// "anamnese" record with every answer and a "complaint_proposal" record that staff accept or reject, and
// marks the prescription the page belongs to. Nothing of the patient itself is changed.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/complaint_entry.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/patient_with_details.h"
#include "app/ui/shared/main/state_view_model.h"
#include "app/ui/shared/views/anamnesis/dynamic_anamnesis_section.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"
#include "platform/values/row.h"

class TextController;

struct PatientAnamneseState {
    std::vector<ComplaintEntry> complaints;
    // Ticked previous conditions of the fixed questions, in the order ticked.
    QStringList conditions;
    QString activityLevel;
    // The applied practice form's questions; empty: the fixed questions.
    QList<AnamnesisFormField> customFields;
    QString formName;
    bool showComplaints = true;
    // Answers of the form's non-text questions by field id.
    Row customValues = Row::object();
    // Required questions found unanswered by the last check.
    QStringList missingCustomFieldIds;

    bool operator==(const PatientAnamneseState& other) const;
};

class PatientAnamneseViewModel final : public StateViewModel<PatientAnamneseState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        std::function<QCoro::Task<qint64>()> officeId;
        // Inserts one row and mirrors the stored row locally; throws on failure.
        std::function<QCoro::Task<void>(PatientSignature row)> writeRow;
        // Sends these prescription columns; false when no row changed.
        std::function<QCoro::Task<bool>(qint64 prescriptionId, Row fields)> updatePrescription;
        Stream<std::vector<AnamnesisForm>> forms = reactive_detail::endedStream<std::vector<AnamnesisForm>>();
        // Questionnaire mode on while the view model lives.
        std::function<void(bool)> setQuestionnaireMode;
        const Clock* clock = &Clock::system();
    };

    static const QStringList kConditions;
    static const QString kPregnancy;

    // Without `appointmentType`, the type of the patient's therapist's first role.
    PatientAnamneseViewModel(Dependencies dependencies, PatientWithDetails patient,
                             std::optional<QString> appointmentType = std::nullopt,
                             std::optional<qint64> prescriptionId = std::nullopt, QObject* parent = nullptr);
    ~PatientAnamneseViewModel() override;

    const QString& appointmentType() const { return appointmentType_; }
    const PatientWithDetails& patient() const { return patient_; }
    bool isSaving() const { return saving_; }
    bool formApplied() const { return formApplied_; }

    const std::vector<std::shared_ptr<TextController>>& descriptionControllers() const { return descriptions_; }
    std::shared_ptr<TextController> medications() const { return medications_; }
    std::shared_ptr<TextController> otherConditions() const { return otherConditions_; }
    std::shared_ptr<TextController> occupation() const { return occupation_; }
    std::shared_ptr<TextController> sport() const { return sport_; }
    // The text, textarea and number questions' inputs by field id.
    const AnamnesisControllers& formControllers() const { return formControllers_; }

    void addComplaint();
    void deleteComplaint(int index);
    void updateComplaintDuration(int index, const std::optional<QString>& value);
    void updatePainLevel(int index, double value);
    void togglePainCharacter(int index, const QString& character);
    void updateOperated(int index, bool value);
    void addBodyPoint(int index, std::optional<QPointF> point);
    void clearBodyPoints(int index);
    void toggleCondition(const QString& condition);
    void updateActivityLevel(const std::optional<QString>& value);
    void updateCustomValue(const QString& fieldId, const Row& value);
    // The required form questions left unanswered, in form order; also kept in the state.
    QStringList validateCustomFields();

    // One line per described or drawn complaint; empty when the complaints are not asked.
    QString complaintsText() const;
    // The "anamnese" record's answers.
    Row anamnesePayload() const;
    // One item per described or drawn complaint.
    Row proposalItems() const;
    // A practice form counts only real answers or complaints; the fixed questions are always written.
    static bool hasAnythingToSave(const Row& payload, bool practiceForm);

    // True: everything written (or nothing to write); false: a write failed; none: a save is running.
    // After a partial failure a retry repeats only the writes that failed, unless an answer changed.
    QCoro::Task<std::optional<bool>> saveAnamnese(qint64 patientId);

    void dispose();

private:
    void applyForms(const std::vector<AnamnesisForm>& forms);
    void updateComplaint(int index, const std::function<void(ComplaintEntry&)>& change);
    QCoro::Task<bool> markPrescription();
    QCoro::Task<bool> writeProposals(qint64 patientId, Row items);
    // The "complaint_proposal" row staff review.
    PatientSignature proposalRow(qint64 officeId, qint64 patientId, Row items) const;

    Dependencies d_;
    PatientWithDetails patient_;
    QString appointmentType_;
    std::optional<qint64> prescriptionId_;
    std::vector<std::shared_ptr<TextController>> descriptions_;
    std::shared_ptr<TextController> medications_;
    std::shared_ptr<TextController> otherConditions_;
    std::shared_ptr<TextController> occupation_;
    std::shared_ptr<TextController> sport_;
    AnamnesisControllers formControllers_;
    bool formApplied_ = false;
    bool saving_ = false;
    bool modeOn_ = false;

    // What the last save wrote, for the answers it saw; forgotten once the answers differ.
    struct Written {
        QString answers;
        bool record = false;
        bool marked = false;
        bool proposals = false;
    };
    std::optional<Written> written_;
};
