/*
 * Shows the patient cards over the view model and drives the step from this page to the next. A
 * change in the view model leads to render(), which rebuilds the cards as a whole, but only when
 * the fingerprint of what they show differs. The inputs are handed the view model's text
 * controllers, so their text does not depend on the life of a card. The primary action runs the
 * following page if there is one, then saves the proposal, then the referral, and closes with
 * true. Since the page can be destroyed while a coroutine is suspended, onPrimary checks a life
 * token after each await.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_screen.h"

#include <map>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/therapists/therapist_service.h"
#include "app/ui/office/screens/patients/detail/sections/master_data_sections.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_text.h"

using namespace Qt::StringLiterals;
using namespace patient_detail;

namespace {

// The cards' inputs carry their labels as names.
const std::map<PatientField, QString>& inputNames()
{
    // Built on the first call and shared afterwards. PatientField::availability has no entry, so a
    // focus request for it is ignored by focusField().
    static const std::map<PatientField, QString> names{
        {PatientField::firstName, u"Vorname"_s},       {PatientField::lastName, u"Nachname"_s},
        {PatientField::phone, u"Telefonnummer"_s},     {PatientField::email, u"E-Mail"_s},
        {PatientField::zip, u"Postleitzahl"_s},        {PatientField::city, u"Stadt"_s},
        {PatientField::street, u"Straße"_s},           {PatientField::houseNumber, u"Hausnummer"_s},
        {PatientField::doctor, u"Hausarzt"_s},         {PatientField::insuranceCompany, u"Versicherung"_s},
        {PatientField::insuranceNumber, u"Versichertennummer"_s},
        {PatientField::insuredPerson, u"Versicherter (falls abweichend)"_s}};
    return names;
}

// Resolves a field name to the widget that takes the keyboard focus, or null when the root is
// missing or nothing matches.
QWidget* inputOf(QWidget* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (QWidget* candidate : root->findChildren<QWidget*>(name)) {
        // Other widgets may carry the same name; only one with the focus order property counts as
        // an input.
        if (!candidate->property(kFocusOrderProperty).isValid())
            continue;
        // The inner line edit is what Qt reports as the focus widget, so returning it lets callers
        // compare pointers with focusChanged.
        if (auto* line = candidate->findChild<QLineEdit*>())
            return line;
        // A field without a line edit passes the focus to its proxy if it has one, else takes it
        // itself.
        return candidate->focusProxy() ? candidate->focusProxy() : candidate;
    }
    return nullptr;
}

} // namespace

PatientQuestionnaireScreen::PatientQuestionnaireScreen(std::shared_ptr<PatientQuestionnaireViewModel> viewModel,
                                                       Dependencies dependencies, PatientQuestionnaireRouteArgs args,
                                                       QWidget* parent)
    : QWidget(parent), vm_(std::move(viewModel)), d_(std::move(dependencies)), args_(std::move(args)), mode_(questionnaireModeOf(d_.gate))
{
    setObjectName(u"PatientQuestionnaireScreen"_s);
    auto* body = new QWidget;
    // The column must exist before render() runs at the end of the constructor, because rebuild()
    // adds the cards to it.
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(16, 16, 16, 96);
    column_->setSpacing(16);

    frame_ = addQuestionnaireFrame(this, life_.token(),
                                   {.id = u"patient-questionnaire"_s,
                                    .title = title(),
                                    .body = body,
                                    .primaryLabel = primaryLabel(),
                                    .primaryIcon = args_.pagesAfter > 0 ? Symbols::arrowForward : Symbols::check,
                                    .onPrimary = [this] { return onPrimary(); },
                                    .onCancel = [this] { return showCancelDialog(); }});

    connect(vm_.get(), &ViewModelBase::changed, this, &PatientQuestionnaireScreen::render);
    connect(vm_.get(), &PatientQuestionnaireViewModel::focusRequested, this, &PatientQuestionnaireScreen::focusField);
    // The signal covers the whole application, so the handler filters for the first name input
    // losing focus, for example on a move from "Vorname" to "Nachname". The input is looked up on
    // each signal because a rebuild replaces it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        QWidget* firstName = inputOf(cards_, inputNames().at(PatientField::firstName));
        if (firstName && before == firstName && now != firstName)
            vm_->onFirstNameFocusChanged(false);
    });
    render();
}

PatientQuestionnaireScreen::~PatientQuestionnaireScreen()
{
    // Expiring the token first makes a suspended onPrimary() stop when it resumes. That coroutine
    // may still share the view model, so its signals are cut off from this widget before it is
    // disposed.
    life_.expire();
    vm_->disconnect(this);
    vm_->dispose();
}

qint64 PatientQuestionnaireScreen::patientId() const
{
    // Zero stands for both a missing patient and a patient without an id.
    return args_.patientWithDetails ? args_.patientWithDetails->patient.id.value_or(0) : 0;
}

QString PatientQuestionnaireScreen::title() const
{
    const Patient patient = args_.patientWithDetails ? args_.patientWithDetails->patient : Patient{};
    // The page number counts from one and the total includes this page: pageOffset 0 with
    // pagesAfter 1 passes 1 and 2.
    return questionnaireTitle(args_.pageOffset + 1, args_.pageOffset + 1 + args_.pagesAfter, patient);
}

QString PatientQuestionnaireScreen::primaryLabel() const
{
    return args_.pagesAfter > 0 ? u"Weiter"_s : u"Fertig"_s;
}

QString PatientQuestionnaireScreen::fingerprint() const
{
    // The two insurance flags are not part of the state object. Without them here, a change in the
    // office settings alone would leave the old cards standing.
    return vm_->state().toString() + QString::number(vm_->gkvEnabled()) + QString::number(vm_->allowsPrivateInsurance());
}

void PatientQuestionnaireScreen::render()
{
    const QString now = fingerprint();
    // The first call has no cards yet and so builds them whatever the fingerprint says.
    if (cards_ && now == shown_)
        return;
    // Stored before the rebuild, so that once cards exist a change signal raised during it with
    // the same fingerprint returns early.
    shown_ = now;
    rebuild();
}

void PatientQuestionnaireScreen::rebuild()
{
    // The focused input gets the focus back in the new cards.
    QString focusedName;
    // A cursor of -1 means the focus was not in a line edit, and no position is restored.
    int cursor = -1;
    if (QWidget* focused = QApplication::focusWidget(); focused && cards_ && cards_->isAncestorOf(focused)) {
        // The focused widget is often an inner editor without the field's name, so the walk goes
        // up to the nearest parent that carries the focus order property.
        for (QWidget* w = focused; w && w != cards_; w = w->parentWidget()) {
            if (w->property(kFocusOrderProperty).isValid()) {
                focusedName = w->objectName();
                break;
            }
        }
        if (auto* line = qobject_cast<QLineEdit*>(focused))
            cursor = line->cursorPosition();
    }
    if (cards_) {
        // The rebuild can be triggered from a callback of one of these very widgets, so they are
        // deleted only once control is back in the event loop. Hiding them keeps them from showing
        // beside the new cards until then.
        cards_->hide();
        cards_->deleteLater();
    }
    cards_ = new QWidget;
    auto* layout = new QVBoxLayout(cards_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    PatientQuestionnaireViewModel* vm = vm_.get();
    const PatientDetailState& s = vm->state();
    layout->addWidget(new PersonSection(
        {.editMode = true,
         .title = s.title,
         .gender = s.gender,
         .birthDate = s.birthDate,
         .firstName = vm->fieldController(PatientField::firstName),
         .lastName = vm->fieldController(PatientField::lastName),
         .firstNameSuggestion = s.firstNameSuggestion},
        {.updateTitle = [vm](std::optional<TitleType> t) { vm->updateTitle(t); },
         .updateGender = [vm](std::optional<GenderType> g) { vm->updateGender(g); },
         .selectName = [vm](const QString& name) { vm->selectName(name); },
         .updateBirthDate = [vm](std::optional<DateTime> d) { vm->updateBirthDate(d); }}));
    layout->addWidget(new AddressSection({.editMode = true,
                                          .email = vm->fieldController(PatientField::email),
                                          .phone = vm->fieldController(PatientField::phone),
                                          .zip = vm->fieldController(PatientField::zip),
                                          .city = vm->fieldController(PatientField::city),
                                          .street = vm->fieldController(PatientField::street),
                                          .houseNumber = vm->fieldController(PatientField::houseNumber),
                                          .doctor = vm->fieldController(PatientField::doctor),
                                          .streetSuggestions = s.streetSuggestions},
                                         {.selectStreet = [vm](const Street& street) { vm->selectStreet(street); }}));
    // The copy is needed as a vector for the calls below. An empty list counts as a single
    // therapist practice too, since the test is for at most one entry.
    const std::vector<Therapist> therapists(s.therapists.begin(), s.therapists.end());
    const std::optional<qint64> chosenId = s.selectedTherapist ? s.selectedTherapist->id : std::nullopt;
    layout->addWidget(new AppointmentSection(
        {.editMode = true,
         .availability = vm->fieldController(PatientField::availability),
         .selectableTherapists = TherapistService::selectableTherapists(therapists, chosenId),
         .selectedTherapist = s.selectedTherapist,
         .isSingleTherapistPractice = therapists.size() <= 1},
        {.updateSelectedTherapist = [vm](std::optional<Therapist> t) { vm->updateSelectedTherapist(std::move(t)); }}));
    layout->addWidget(new AdditionalSection(
        {.editMode = true,
         .insuranceType = s.insuranceType,
         .beihilfe = s.beihilfe,
         .insuranceCompany = vm->fieldController(PatientField::insuranceCompany),
         .insuranceNumber = vm->fieldController(PatientField::insuranceNumber),
         .insuredPerson = vm->fieldController(PatientField::insuredPerson),
         .insuranceSuggestions = s.insuranceSuggestions,
         .gkvEnabled = vm->gkvEnabled(),
         .privateAllowed = vm->allowsPrivateInsurance()},
        {.onInsuranceSelected = [vm](const QString& insurer) { vm->onInsuranceSelected(insurer); },
         .updateInsuranceType = [vm](std::optional<InsuranceType> t) { vm->updateInsuranceType(t); },
         .updateBeihilfe = [vm](bool b) { vm->updateBeihilfe(b); }}));
    layout->addWidget(new ReferralSection(vm->referralController(PatientQuestionnaireViewModel::ReferralField::name),
                                          vm->referralController(PatientQuestionnaireViewModel::ReferralField::phone),
                                          vm->referralController(PatientQuestionnaireViewModel::ReferralField::email)));
    column_->addWidget(cards_);

    // A fixed focus order across the cards.
    QList<QWidget*> fields;
    for (QWidget* widget : cards_->findChildren<QWidget*>()) {
        // Only inputs with an order above zero join the tab chain; the rest are left out of it.
        if (widget->property(kFocusOrderProperty).isValid() && widget->property(kFocusOrderProperty).toDouble() > 0)
            fields << widget;
    }
    // The stable sort leaves inputs with equal order values in the sequence findChildren returned
    // them.
    std::stable_sort(fields.begin(), fields.end(), [](QWidget* a, QWidget* b) {
        return a->property(kFocusOrderProperty).toDouble() < b->property(kFocusOrderProperty).toDouble();
    });
    // For a text field the chain has to link the inner editor, since that is where the focus sits
    // while typing.
    const auto target = [](QWidget* field) -> QWidget* {
        auto* text = qobject_cast<FieldText*>(field);
        return text && text->editor() ? text->editor() : field;
    };
    // Links neighbours pairwise: three fields A, B, C give A to B and then B to C.
    for (int i = 1; i < fields.size(); ++i)
        QWidget::setTabOrder(target(fields[i - 1]), target(fields[i]));
    if (!focusedName.isEmpty()) {
        // The old input is gone, so the new one is found by the remembered name.
        if (QWidget* again = inputOf(cards_, focusedName)) {
            again->setFocus();
            // The text may have become shorter in the meantime: a cursor at 7 in a text now 4
            // characters long lands at 4.
            if (auto* line = qobject_cast<QLineEdit*>(again); line && cursor >= 0)
                line->setCursorPosition(std::min(cursor, int(line->text().size())));
        }
    }
}

void PatientQuestionnaireScreen::focusField(PatientField field)
{
    // Rendering first brings the cards up to date, so the focus goes to an input that is not about
    // to be replaced by a pending change.
    render();
    const auto name = inputNames().find(field);
    if (name == inputNames().end())
        return;
    if (QWidget* input = inputOf(cards_, name->second))
        input->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> PatientQuestionnaireScreen::onPrimary()
{
    if (vm_->isSaving())
        co_return;
    // After an await this page may be gone. The token tells whether members may still be touched,
    // and the local share keeps the view model alive for the calls in progress.
    const LifeGuard::Token alive = life_.token();
    const std::shared_ptr<PatientQuestionnaireViewModel> vm = vm_;
    if (args_.pagesAfter > 0 && !vm->anamnesisDone()) {
        // One page moves from "after" to "before", so the total stays the same: offset 0 with 1
        // page after becomes offset 1 with 0 after.
        PageRouteInfo anamnesis = PatientAnamneseRoute({.patientWithDetails = args_.patientWithDetails,
                                                         .pageOffset = args_.pageOffset + 1,
                                                         .pagesAfter = args_.pagesAfter - 1,
                                                         .appointmentType = args_.appointmentType,
                                                         .prescriptionId = args_.prescriptionId});
        QCoro::Task<std::optional<QVariant>> stepping = d_.navigation.push(this, std::move(anamnesis));
        const std::optional<QVariant> result = co_await stepping;
        if (!alive)
            co_return;
        // Any result other than finished closes this page too and is passed on unchanged, so
        // nothing is saved and the caller sees how the later page ended.
        if (!isFinishedResult(result)) {
            const auto close = d_.navigation.close;
            if (close)
                close(this, result, std::nullopt);
            co_return;
        }
        vm->markAnamnesisDone();
    }
    QCoro::Task<std::optional<bool>> saving = vm->saveProposal(patientId());
    const std::optional<bool> saved = co_await saving;
    // An empty result means that a save was already running or the view model is gone, so there is
    // neither a toast nor a close.
    if (!alive || !saved)
        co_return;
    if (!*saved) {
        if (d_.toasts)
            d_.toasts->logError(this, u"Speichern fehlgeschlagen. Bitte erneut versuchen."_s);
        co_return;
    }
    // Runs only after the proposal is saved. A failed referral write is logged inside the view
    // model and does not keep the page open.
    QCoro::Task<void> referring = vm->saveReferral(patientId());
    co_await referring;
    if (!alive)
        co_return;
    // Copied because closing can destroy this page while the callable is still running.
    const auto close = d_.navigation.close;
    if (close)
        close(this, QVariant(true), std::nullopt);
}

QCoro::Task<void> PatientQuestionnaireScreen::showCancelDialog()
{
    // The lock action holds its own share of the gate instead of this, so it does not depend on
    // the page still existing when it runs.
    const std::shared_ptr<QuestionnaireGate> gate = d_.gate;
    return cancelQuestionnairePage(
        this, life_.token(), d_.confirmCancel,
        [gate] {
            if (gate && gate->appLock())
                gate->appLock()->lock();
        },
        d_.navigation);
}
