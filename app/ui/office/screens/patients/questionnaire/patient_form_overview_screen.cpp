/*
 * Draws the start page of the questionnaire and runs the flow behind it. A stream delivery
 * replaces one part of state_ and calls render(), which derives the step list from state_ and
 * args_ and rebuilds the tiles only when that list has changed. The primary button and the tiles
 * both enter start(), and onStart() then goes through the PIN check, the PIN offer, the salutation
 * and the first step page in that order. A wait may outlive the page, so the code after a co_await
 * checks a LifeGuard token before it touches members again.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_form_overview_screen.h"

#include "app/data/services/questionnaire/patient_signature_writer.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/documents/fee_agreement_pdf/fee_agreement_rows.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/salutation_question_view.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDocumentsIcon{0xE873};  // description
constexpr Symbol kMasterDataIcon{0xE7FD}; // person
constexpr Symbol kAnamnesisIcon{0xE85D};  // assignment
constexpr Symbol kLockIcon{0xE897};       // lock
constexpr Symbol kStartIcon{0xE037};      // play arrow

QCoro::Task<bool> showPinOffer(QWidget* context)
{
    DialogAlert::Options options;
    options.title = u"Fragebogen-PIN einrichten?"_s;
    options.message = u"Mit einem PIN holt ihr das Gerät nach dem Fragebogen zurück, ohne dass der Patient die Namen "
                      "aller Mitarbeiter sieht. Du kannst ihn auch später unter Praxis → Einstellungen vergeben."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"PIN einrichten"_s;
    options.primaryIcon = Symbol{};
    options.cancelLabel = u"Später"_s;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(context, std::move(options));
    const std::optional<bool> answer = co_await asking;
    // A dialog that closes without an answer counts as "Später".
    co_return answer.value_or(false);
}

QCoro::Task<std::optional<Salutation>> showSalutationQuestion(QWidget* context)
{
    QCoro::Task<std::optional<Salutation>> asking =
        showDialog<Salutation>(context, [](DialogClose<Salutation> close) -> QWidget* {
            // Choosing a salutation closes the dialog with it at once, so the view's callback is
            // the one path that yields a value. "OK", "Abbrechen" and closing the dialog all
            // answer none, which the caller treats as not answered.
            auto* question = new SalutationQuestionView(std::nullopt, [close](Salutation chosen) { close(chosen); });
            DialogAlertContent::Options options;
            options.title = u"Anrede"_s;
            options.content = question;
            options.primaryLabel = u"OK"_s;
            options.primaryIcon = Symbol{};
            options.cancelLabel = u"Abbrechen"_s;
            options.onPrimaryAction = [close] { close(std::nullopt); };
            options.onCancel = [close] { close(std::nullopt); };
            return new DialogAlertContent(std::move(options), [close] { close(std::nullopt); });
        });
    co_return co_await asking;
}

} // namespace

// render() compares steps by title alone, so the titles must stay different from each other. A
// change to a subtitle or icon at run time would not rebuild the tiles.
const OverviewItem OverviewItem::documents{kDocumentsIcon, u"Dokumente unterschreiben"_s,
                                           u"Datenschutz, Einwilligungen & Nutzungsbedingungen"_s};
const OverviewItem OverviewItem::masterData{kMasterDataIcon, u"Persönliche Daten"_s, u"Adresse, Kontakt, Versicherung"_s};
const OverviewItem OverviewItem::anamnesis{kAnamnesisIcon, u"Anamnese"_s, u"Beschwerden, Vorerkrankungen, Beruf"_s};

// --- StepTile ---

StepTile::StepTile(int number, const OverviewItem& item, std::function<void()> onTap, QWidget* parent)
    : ClickableSurface(std::move(onTap), parent), title_(item.title)
{
    setObjectName(u"StepTile "_s + item.title);
    setCursor(Qt::PointingHandCursor);
    // The tile paints its own rounded card, so the corners outside it have to let the page show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(16);
    auto* circle = new QWidget;
    circle->setFixedSize(36, 36);
    auto* circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    circleLayout->addWidget(new TextTitleMedium(QString::number(number), {.textAlign = Qt::AlignCenter,
                                                                          .color = ThemeHelpers::onPrimary()}),
                            0, Qt::AlignCenter);
    circle->setObjectName(u"StepNumber"_s);
    // A plain QWidget paints a style sheet background only with this attribute. The radius of 18
    // is half the fixed 36 pixel side, which turns the square into a circle, and the #StepNumber
    // selector keeps the rule off the number label inside.
    circle->setAttribute(Qt::WA_StyledBackground);
    circle->setStyleSheet(u"#StepNumber { background: %1; border-radius: 18px; }"_s.arg(ThemeHelpers::primaryColor().name()));
    row->addWidget(circle, 0, Qt::AlignVCenter);
    row->addWidget(new PracticeIcon(item.icon, 28, ThemeHelpers::primaryColor()), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextTitleMedium(item.title, {.dark = true}));
    texts->addWidget(new TextBodyMedium(item.subtitle, {.dark = true}));
    row->addLayout(texts, 1);
}

void StepTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelpers::outlineVariant(), 1));
    painter.setBrush(ThemeHelpers::white());
    // The 1 pixel pen is centred on the path, so the half pixel inset keeps the outline inside the
    // widget. At a width of 300 the path runs from 0.5 to 299.5 and the stroke covers 0 to 300;
    // without the inset the outer half would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// --- Prompts ---

PatientFormOverviewScreen::Prompts PatientFormOverviewScreen::Prompts::dialogs(std::shared_ptr<SalutationService> salutation)
{
    Prompts prompts;
    prompts.offerPin = [](QWidget* context) { return showPinOffer(context); };
    prompts.askSalutation = [](QWidget* context) { return showSalutationQuestion(context); };
    // The capture shares ownership of the service, so the raw pointer handed on stays valid for as
    // long as this function object is kept.
    prompts.confirmCancel = [salutation](QWidget* context) {
        return confirmQuestionnaireCancel(context, salutation.get());
    };
    return prompts;
}

// --- Decisions ---

bool PatientFormOverviewScreen::docNeedsSigning(const QString& kind, const QString& version,
                                                const std::vector<PatientSignature>& signatures)
{
    return currentConsentFor(kind, version, signatures) != ConsentStatus::signedDocument;
}

std::optional<QString> PatientFormOverviewScreen::feeAgreementVersionFor(const State& state,
                                                                         std::optional<qint64> prescriptionId)
{
    // The id comes from the route and the prescription from a stream, so the id can be known
    // before its prescription has arrived. Until then there is no fee agreement version, and
    // needsDocuments() does not ask for that document.
    if (!prescriptionId || !state.selectedPrescription)
        return std::nullopt;
    return feeAgreementVersion(*prescriptionId, feeAgreementRowsFor(state.selectedPrescription, state.treatments));
}

bool PatientFormOverviewScreen::needsDocuments(const State& state, const Patient& patient,
                                               std::optional<qint64> prescriptionId)
{
    // The two practice documents concern every patient and are checked first; one of them missing
    // or outdated settles the answer without looking at the insurance or the prescription.
    for (const QString& kind : {u"datenschutz"_s, u"einwilligung"_s}) {
        const QString version = practiceDocumentVersionFor(kind, state.documents, state.office);
        if (docNeedsSigning(kind, version, state.signatures))
            return true;
    }
    // The fee agreement is not asked of patients with statutory insurance, so for them the
    // practice documents alone decide.
    if (isStatutoryInsurance(patient.insuranceType))
        return false;
    const std::optional<QString> feeVersion = feeAgreementVersionFor(state, prescriptionId);
    return feeVersion && docNeedsSigning(u"honorarvereinbarung"_s, *feeVersion, state.signatures);
}

// --- Screen ---

PatientFormOverviewScreen::PatientFormOverviewScreen(Dependencies dependencies, PatientFormOverviewRouteArgs args,
                                                     QWidget* parent)
    : QWidget(parent),
      d_(std::move(dependencies)),
      args_(std::move(args)),
      patient_(args_.patientWithDetails ? *args_.patientWithDetails : PatientWithDetails{}),
      mode_(questionnaireModeOf(d_.gate))
{
    setObjectName(u"PatientFormOverviewScreen"_s);
    const LifeGuard::Token alive = life_.token();
    const auto rerender = [this, alive] {
        if (alive)
            render();
    };
    // The listeners below share one pattern: store the new value, then rerender. Their error
    // handlers are empty, so a failing stream leaves the last delivered value in state_ and the
    // page goes on working with it.
    documentsSubscription_ = d_.officeDocuments.listen(
        [this, rerender](const std::vector<OfficeDocument>& rows) {
            state_.documents = QList<OfficeDocument>(rows.begin(), rows.end());
            rerender();
        },
        [](std::exception_ptr) {});
    // A patient without an id has no signature rows to follow, so state_.signatures stays empty
    // and there is no row that could count as a current signature.
    if (patient_.patient.id && d_.signatures) {
        signaturesSubscription_ = d_.signatures(*patient_.patient.id)
                                      .listen(
                                          [this, rerender](const std::vector<PatientSignature>& rows) {
                                              state_.signatures = rows;
                                              rerender();
                                          },
                                          [](std::exception_ptr) {});
    }
    subscriptions_.push_back(d_.treatments.listen(
        [this, rerender](const std::vector<Treatment>& rows) {
            state_.treatments = QList<Treatment>(rows.begin(), rows.end());
            rerender();
        },
        [](std::exception_ptr) {}));
    subscriptions_.push_back(d_.office.listen(
        [this, rerender](const std::optional<Office>& office) {
            state_.office = office;
            rerender();
        },
        [](std::exception_ptr) {}));
    if (args_.prescriptionId) {
        subscriptions_.push_back(d_.prescriptions.listen(
            [this, rerender](const std::vector<PrescriptionWithDetails>& rows) {
                // Cleared before the search, so a prescription that is gone from the new rows does
                // not linger in state_. The fee agreement then stops counting as a document to
                // sign.
                state_.selectedPrescription.reset();
                for (const PrescriptionWithDetails& row : rows) {
                    if (row.prescription.id == args_.prescriptionId) {
                        state_.selectedPrescription = row;
                        break;
                    }
                }
                rerender();
            },
            [](std::exception_ptr) {}));
    }

    auto* body = new QWidget;
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(24, 32, 24, 32);
    auto* column = new QWidget;
    column->setMaximumWidth(560);
    outer->addWidget(column);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(new TextDisplayMedium(u"Willkommen"_s));
    layout->addWidget(new TextBodyLarge(
        pick(u"Bitte fülle diese Daten aus, damit wir uns in der Praxis Zeit sparen und gleich loslegen können:"_s,
             u"Bitte füllen Sie diese Daten aus, damit wir uns in der Praxis Zeit sparen und gleich loslegen können:"_s)));
    auto* tiles = new QWidget;
    tileColumn_ = new QVBoxLayout(tiles);
    tileColumn_->setContentsMargins(0, 8, 0, 8);
    tileColumn_->setSpacing(16);
    layout->addWidget(tiles);
    auto* lockRow = new QHBoxLayout;
    lockRow->setSpacing(8);
    lockRow->addWidget(new PracticeIcon(kLockIcon, 16, ThemeHelpers::outline()));
    lockRow->addWidget(new TextBodySmall(pick(u"Deine Daten sind verschlüsselt"_s, u"Ihre Daten sind verschlüsselt"_s)));
    lockRow->addStretch(1);
    layout->addLayout(lockRow);
    layout->addStretch(1);

    // The frame takes its title from the state gathered so far; render() corrects it when the step
    // list changes later. The primary action calls the same start() as the tiles, so the starting_
    // guard covers both.
    frame_ = addQuestionnaireFrame(this, alive,
                                   {.id = u"patient-form-overview"_s,
                                    .title = title(),
                                    .body = body,
                                    .primaryLabel = u"Starten"_s,
                                    .primaryIcon = kStartIcon,
                                    .onPrimary = [this] { return start(); },
                                    .onCancel = [this] { return showCancelDialog(); }});
    render();
}

PatientFormOverviewScreen::~PatientFormOverviewScreen()
{
    // Expired before the members are destroyed, so a callback or coroutine that runs during or
    // after teardown finds its token dead and leaves the page alone.
    life_.expire();
    // The mode ends with mode_ (declared before the subscriptions, so it goes after them).
}

QString PatientFormOverviewScreen::pick(const QString& informal, const QString& formal) const
{
    // Without a salutation service the informal wording is used.
    return d_.salutation ? d_.salutation->pick(informal, formal) : informal;
}

qint64 PatientFormOverviewScreen::patientId() const
{
    // The 0 for a missing id does not reach updatePatient: onStart() returns before the salutation
    // question when the patient has no id.
    return patient_.patient.id.value_or(0);
}

QList<OverviewItem> PatientFormOverviewScreen::listedSteps() const
{
    // The order here is the order the flow visits the pages, and the tile numbers follow from it.
    // The personal data step is always present, so the list is never empty.
    QList<OverviewItem> steps;
    if (needsDocuments(state_, patient_.patient, args_.prescriptionId))
        steps << OverviewItem::documents;
    steps << OverviewItem::masterData;
    if (args_.needsAnamnese)
        steps << OverviewItem::anamnesis;
    return steps;
}

QString PatientFormOverviewScreen::title() const
{
    // This page is the first of the count: the steps after it read "2/n" and so on up to the same n.
    return questionnaireTitle(1, int(listedSteps().size()) + 1, patient_.patient);
}

void PatientFormOverviewScreen::render()
{
    // A stream may deliver while the constructor is still running. Such values only land in
    // state_, and the render() call at the end of the constructor draws them.
    if (!frame_)
        return;
    const QList<OverviewItem> steps = listedSteps();
    QList<QString> names;
    for (const OverviewItem& step : steps)
        names << step.title;
    // Most deliveries do not change the steps, and returning here keeps the existing tiles. The
    // title can be skipped too, because it depends only on the number of steps and on patient_,
    // which this page does not change.
    if (names == shownSteps_)
        return;
    shownSteps_ = names;
    // Deleting a tile also takes it out of the layout, so the new ones fill the column from the
    // top and count from 1. When the documents step drops out, "Persönliche Daten" moves from
    // number 2 to number 1.
    for (StepTile* tile : std::as_const(tiles_))
        delete tile;
    tiles_.clear();
    const LifeGuard::Token alive = life_.token();
    int number = 1;
    for (const OverviewItem& step : steps) {
        auto* tile = new StepTile(number++, step, [this, alive] {
            if (alive)
                detach(start());
        });
        tileColumn_->addWidget(tile);
        tiles_ << tile;
    }
    frame_->setTitle(title());
}

QCoro::Task<void> PatientFormOverviewScreen::start()
{
    // The flag is set before the first wait, so a second tap during a dialog or a step returns
    // here. It is cleared when onStart() gives up early, which lets the patient try again.
    if (starting_)
        co_return;
    starting_ = true;
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<void> running = onStart();
    co_await running;
    // onStart() may have closed and deleted this page by now, so the flag is written only while
    // the page lives.
    if (alive)
        starting_ = false;
}

QCoro::Task<void> PatientFormOverviewScreen::offerQuestionnairePinOnce()
{
    if (!d_.gate || d_.gate->hasQuestionnairePin() || d_.gate->questionnairePinAskedOnce())
        co_return;
    // Stored before the offer shows: whatever the answer, it is never offered again on this device.
    d_.gate->markQuestionnairePinAsked();
    if (!d_.prompts.offerPin)
        co_return;
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<bool> asking = d_.prompts.offerPin(this);
    const bool setUp = co_await asking;
    if (!alive || !setUp)
        co_return;
    // The result is not used: the questionnaire goes on whether or not a PIN was entered.
    QCoro::Task<bool> prompting = d_.gate->promptForQuestionnairePin(this);
    co_await prompting;
}

QCoro::Task<bool> PatientFormOverviewScreen::askSalutationIfPending()
{
    // Answers whether the flow may go on. When nothing is pending, the patient's stored salutation
    // is applied and the answer is true. It is false when there is no prompt to ask with, the
    // question is left unanswered, the page goes away or the write throws, and onStart() then
    // opens no step.
    const std::optional<QString> policy = d_.salutation ? d_.salutation->officePolicyText() : std::nullopt;
    if (!salutationQuestionPending(policy, patient_.patient.salutation)) {
        if (d_.salutation)
            d_.salutation->applyForPatient(patient_.patient.salutation);
        co_return true;
    }
    if (!d_.prompts.askSalutation)
        co_return false;
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<std::optional<Salutation>> asking = d_.prompts.askSalutation(this);
    const std::optional<Salutation> chosen = co_await asking;
    if (!chosen || !alive)
        co_return false;
    // Set before the write and before a step page opens, so pages that ask the service for their
    // wording find the patient's choice.
    if (d_.salutation)
        d_.salutation->setCurrent(*chosen);
    if (d_.updatePatient) {
        // A failed write starts nothing; the patient can start again.
        try {
            QCoro::Task<bool> writing = d_.updatePatient(patientId(), Row{{"salutation", chosen->name().toStdString()}});
            co_await writing;
        } catch (...) {
            co_return false;
        }
        if (!alive)
            co_return false;
    }
    co_return true;
}

QCoro::Task<void> PatientFormOverviewScreen::onStart()
{
    const LifeGuard::Token alive = life_.token();
    if (d_.gate) {
        // The questionnaire ends behind a lock; someone must be able to open it again.
        QCoro::Task<bool> ensuring = d_.gate->ensureSomeoneHasPin(this);
        // The dialogs that follow make sense only once the device can be unlocked again, so a
        // refusal here ends the start before the PIN offer is used up by
        // markQuestionnairePinAsked().
        const bool canUnlock = co_await ensuring;
        if (!alive || !canUnlock)
            co_return;
    }
    QCoro::Task<void> offering = offerQuestionnairePinOnce();
    co_await offering;
    if (!alive || !patient_.patient.id)
        co_return;
    QCoro::Task<bool> asking = askSalutationIfPending();
    const bool salutationReady = co_await asking;
    if (!alive || !salutationReady)
        co_return;
    const int anamnesis = args_.needsAnamnese ? 1 : 0;
    PageRouteInfo step;
    // The step is chosen after the dialogs, from state_ as it is now, so rows that arrived while
    // the patient was answering are taken into account.
    if (needsDocuments(state_, patient_.patient, args_.prescriptionId)) {
        // This page counts as one and the step as another, so pageOffset + 1 + pagesAfter must
        // equal the n in title(). With documents and anamnesis that is 1 + 1 + 2 = 4, matching
        // three listed steps plus this page.
        step = PatientDocumentsRoute({.patientId = patient_.patient.id,
                                      .patientWithDetails = args_.patientWithDetails,
                                      .pageOffset = 1,
                                      .pagesAfter = 1 + anamnesis,
                                      .appointmentType = args_.appointmentType,
                                      .prescriptionId = args_.prescriptionId});
    } else {
        // Without documents the personal data page is the second page and only the anamnesis can
        // follow: 1 + 1 + 1 = 3 with it, 1 + 1 + 0 = 2 without.
        step = PatientQuestionnaireRoute({.patientWithDetails = args_.patientWithDetails,
                                          .pageOffset = 1,
                                          .pagesAfter = anamnesis,
                                          .appointmentType = args_.appointmentType,
                                          .prescriptionId = args_.prescriptionId});
    }
    // The documents page goes on to the personal data by itself, so this one push spans the
    // remaining steps and its result speaks for the whole flow.
    QCoro::Task<std::optional<QVariant>> stepping = d_.navigation.push(this, std::move(step));
    const std::optional<QVariant> result = co_await stepping;
    if (!alive)
        co_return;
    const bool finished = isFinishedResult(result);
    // A flow that did not finish locks at once and closes without a page to follow. A finished one
    // is not locked here; it hands the end page to close() instead.
    if (!finished && d_.gate && d_.gate->appLock())
        d_.gate->appLock()->lock();
    // The salutation applied for this patient must not carry over to the office pages. It is reset
    // before the close, because d_ goes away with the page.
    if (d_.salutation)
        d_.salutation->resetToOffice();
    // Closing deletes this page: the function is copied first and nothing of the page is used after it.
    const auto close = d_.navigation.close;
    if (close)
        close(this, std::nullopt,
              finished ? std::optional<PageRouteInfo>(PatientQuestionnaireCompleteRoute()) : std::nullopt);
}

QCoro::Task<void> PatientFormOverviewScreen::showCancelDialog()
{
    // The lock callback holds its own share of the gate instead of the page, so it still works if
    // the page is deleted while the cancel flow runs. This function is no coroutine itself; it
    // passes on the task it gets.
    const std::shared_ptr<QuestionnaireGate> gate = d_.gate;
    return cancelQuestionnairePage(
        this, life_.token(), d_.prompts.confirmCancel,
        [gate] {
            if (gate && gate->appLock())
                gate->appLock()->lock();
        },
        d_.navigation);
}
