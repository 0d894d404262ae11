#pragma once

// The start page of the patient questionnaire: it lists the steps the patient goes through (documents to
// sign when needed, the personal data, the anamnesis when asked for) and starts them. The page keeps what
// it follows (practice documents, the patient's signature rows, the price list, the practice row, the
// selected prescription) as its own small state; the decision which steps are needed is a pure function of
// it. It offers the questionnaire PIN once per device, asks the salutation when the practice leaves it to
// the patient, and when the steps end either shows the end page or, for a cancelled flow, locks at once.
//
// Decided: a second start while a start still waits on a dialog or a step is ignored. The fee agreement is
// decided from the same rows the documents page shows, so an imported prescription (no rows) never sends
// a patient to a documents page with nothing to sign.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/entities/office.h"
#include "app/data/entities/office_document.h"
#include "app/data/entities/patient_signature.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/treatment.h"
#include "app/data/services/patients/salutation.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_flow.h"
#include "app/ui/office/screens/patients/questionnaire/questionnaire_gate.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/operators.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/subscription.h"
#include "platform/values/row.h"

class DetailScreen;
class SalutationService;
class QVBoxLayout;

// One step of the questionnaire as the start page lists it.
struct OverviewItem {
    Symbol icon;
    QString title;
    QString subtitle;

    static const OverviewItem documents;
    static const OverviewItem masterData;
    static const OverviewItem anamnesis;
};

// A listed step: its number in a filled circle, its icon, title and subtitle; a tap starts the flow.
class StepTile final : public ClickableSurface {
    Q_OBJECT
public:
    StepTile(int number, const OverviewItem& item, std::function<void()> onTap, QWidget* parent = nullptr);
    QString title() const { return title_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
};

class PatientFormOverviewScreen final : public QWidget {
    Q_OBJECT
public:
    struct State {
        QList<OfficeDocument> documents;
        std::vector<PatientSignature> signatures;
        QList<Treatment> treatments;
        std::optional<Office> office;
        std::optional<PrescriptionWithDetails> selectedPrescription;
    };

    struct Prompts {
        // "Fragebogen-PIN einrichten?"; true for "PIN einrichten".
        std::function<QCoro::Task<bool>(QWidget* context)> offerPin;
        // "Anrede"; the patient's choice, none for "Abbrechen".
        std::function<QCoro::Task<std::optional<Salutation>>(QWidget* context)> askSalutation;
        // "Fragebogen abbrechen"; true for "Ja, abbrechen".
        std::function<QCoro::Task<bool>(QWidget* context)> confirmCancel;

        static Prompts dialogs(std::shared_ptr<SalutationService> salutation);
    };

    struct Dependencies {
        std::shared_ptr<QuestionnaireGate> gate;
        std::shared_ptr<SalutationService> salutation;
        Stream<std::vector<OfficeDocument>> officeDocuments = reactive_detail::endedStream<std::vector<OfficeDocument>>();
        std::function<Stream<std::vector<PatientSignature>>(qint64 patientId)> signatures;
        Stream<std::vector<Treatment>> treatments = reactive_detail::endedStream<std::vector<Treatment>>();
        Stream<std::optional<Office>> office = reactive_detail::endedStream<std::optional<Office>>();
        Stream<std::vector<PrescriptionWithDetails>> prescriptions =
            reactive_detail::endedStream<std::vector<PrescriptionWithDetails>>();
        // Writes these columns of the patient row; throws on failure.
        std::function<QCoro::Task<bool>(qint64 patientId, Row fields)> updatePatient;
        QuestionnaireNavigation navigation = QuestionnaireNavigation::router();
        Prompts prompts;
    };

    // Whether the patient's newest live row of that kind is missing or of another version.
    static bool docNeedsSigning(const QString& kind, const QString& version,
                                const std::vector<PatientSignature>& signatures);
    // None without a prescription id, without the selected prescription, or without fee-agreement rows.
    static std::optional<QString> feeAgreementVersionFor(const State& state, std::optional<qint64> prescriptionId);
    static bool needsDocuments(const State& state, const Patient& patient, std::optional<qint64> prescriptionId);

    PatientFormOverviewScreen(Dependencies dependencies, PatientFormOverviewRouteArgs args, QWidget* parent = nullptr);
    ~PatientFormOverviewScreen() override;

    const State& state() const { return state_; }
    // The steps listed now, in order.
    QList<OverviewItem> listedSteps() const;
    QList<StepTile*> tiles() const { return tiles_; }
    QString title() const;
    DetailScreen* frame() const { return frame_; }

    // "Starten" and a tile tap.
    QCoro::Task<void> start();
    // "Abbrechen".
    QCoro::Task<void> showCancelDialog();

private:
    QCoro::Task<void> onStart();
    QCoro::Task<void> offerQuestionnairePinOnce();
    QCoro::Task<bool> askSalutationIfPending();
    void render();
    QString pick(const QString& informal, const QString& formal) const;
    qint64 patientId() const;

    Dependencies d_;
    PatientFormOverviewRouteArgs args_;
    PatientWithDetails patient_;
    QuestionnaireModeHold mode_;
    State state_;
    Subscription documentsSubscription_;
    Subscription signaturesSubscription_;
    std::vector<Subscription> subscriptions_;
    DetailScreen* frame_ = nullptr;
    QVBoxLayout* tileColumn_ = nullptr;
    QList<StepTile*> tiles_;
    QList<QString> shownSteps_;
    bool starting_ = false;
    LifeGuard life_;
};
