/*
 * Shows one page of the questionnaire and keeps it in step with its view model: input goes to the
 * view model through callbacks, and each change signal runs render, which pushes the state back
 * into the widgets. buildForm decides which question widgets exist, and render then fills
 * whichever are there. The primary button runs a coroutine that validates, saves and closes the
 * page. Because the screen can be destroyed during any of its waits, the coroutine checks a life
 * token after each one before touching a member.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_anamnese_screen.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/data/services/patients/salutation_service.h"
#include "app/ui/office/screens/patients/complaints/complaints_section.h"
#include "app/ui/office/screens/patients/questionnaire/anamnesis_fixed_sections.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

PatientAnamneseScreen::PatientAnamneseScreen(std::shared_ptr<PatientAnamneseViewModel> viewModel,
                                             Dependencies dependencies, PatientAnamneseRouteArgs args, QWidget* parent)
    : QWidget(parent), vm_(std::move(viewModel)), d_(std::move(dependencies)), args_(std::move(args))
{
    setObjectName(u"PatientAnamneseScreen"_s);
    auto* body = new QWidget;
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(16, 16, 16, 96);
    column_->setSpacing(16);

    PatientAnamneseViewModel* vm = vm_.get();
    // Without a salutation service the section is given false.
    const bool formal = d_.salutation && d_.salutation->pick(false, true);
    complaints_ = new ComplaintsSection(
        {.onAddPoint = [vm](int i, std::optional<QPointF> p) { vm->addBodyPoint(i, p); },
         .onClearPoints = [vm](int i) { vm->clearBodyPoints(i); },
         .onDuration = [vm](int i, const QString& value) { vm->updateComplaintDuration(i, value); },
         .onPainLevel = [vm](int i, qint64 level) { vm->updatePainLevel(i, double(level)); },
         .onPainCharacter = [vm](int i, const QString& character) { vm->togglePainCharacter(i, character); },
         .onOperated = [vm](int i, bool on) { vm->updateOperated(i, on); },
         .onDelete = [vm](int i) { vm->deleteComplaint(i); },
         .onAdd = [vm] { vm->addComplaint(); }},
        formal);
    column_->addWidget(complaints_);
    // The stretch stays the last item of the column; buildForm inserts its widgets above it,
    // directly after the complaints.
    column_->addStretch(1);

    // The title, and the form's progress beside it once a form applies.
    auto* titleRow = new QWidget;
    header_ = new QHBoxLayout(titleRow);
    header_->setContentsMargins(0, 0, 0, 0);
    header_->setSpacing(24);
    header_->addWidget(new TextTitleLarge(title()));
    header_->addStretch(1);

    frame_ = addQuestionnaireFrame(this, life_.token(),
                                   {.id = u"patient-anamnese"_s,
                                    .title = title(),
                                    .body = body,
                                    .titleWidget = titleRow,
                                    .primaryLabel = primaryLabel(),
                                    .primaryIcon = args_.pagesAfter > 0 ? Symbols::arrowForward : Symbols::check,
                                    .onPrimary = [this] { return onPrimary(); },
                                    .onCancel = [this] { return showCancelDialog(); }});

    // The signal reports only later changes, so the state the view model already has is drawn by
    // calling render once by hand.
    connect(vm_.get(), &ViewModelBase::changed, this, &PatientAnamneseScreen::render);
    render();
}

// The token expires first, so a waiting onPrimary stops at its next check. Disconnecting before
// dispose keeps a late change from calling render on a screen being torn down. dispose is called
// explicitly because a running onPrimary may still hold the view model, whose destructor would
// then come too late to switch questionnaire mode off.
PatientAnamneseScreen::~PatientAnamneseScreen()
{
    life_.expire();
    vm_->disconnect(this);
    vm_->dispose();
}

// pageOffset counts the pages before this one: with pageOffset 2 and pagesAfter 1 the page number
// is 2 + 1 = 3 and the total 2 + 1 + 1 = 4, giving "3/4".
QString PatientAnamneseScreen::title() const
{
    return QString::number(args_.pageOffset + 1) + u"/"_s + QString::number(args_.pageOffset + 1 + args_.pagesAfter)
           + u"  Anamnese"_s;
}

QString PatientAnamneseScreen::primaryLabel() const
{
    return args_.pagesAfter > 0 ? u"Weiter"_s : u"Fertig"_s;
}

void PatientAnamneseScreen::render()
{
    const PatientAnamneseState& s = vm_->state();
    complaints_->setVisible(s.showComplaints);
    complaints_->setEntries(s.complaints, vm_->descriptionControllers());
    // Has to run before the widgets below are filled, since it may just have created them. A new
    // form is built without its missing marks; setValues supplies them.
    buildForm();
    if (form_) {
        form_->setValues({.formName = s.formName,
                          .fields = s.customFields,
                          .controllers = vm_->formControllers(),
                          .answers = s.customValues,
                          .missing = QSet<QString>(s.missingCustomFieldIds.begin(), s.missingCustomFieldIds.end())});
    }
    if (progress_)
        progress_->setAnswers(s.customValues);
    if (conditions_)
        conditions_->setTicked(s.conditions);
    if (profession_)
        profession_->setActivityLevel(s.activityLevel);
}

// Swaps the question widgets only when the kind of form changes, so typing and ticking do not
// rebuild them.
void PatientAnamneseScreen::buildForm()
{
    const PatientAnamneseState& s = vm_->state();
    const bool practiceForm = !s.customFields.isEmpty();
    // On the first call with the fixed questions, practiceForm is false and form_ is null, which
    // looks like a match. formShown_ keeps that call from returning with nothing built.
    if (formShown_ && (practiceForm == static_cast<bool>(form_)))
        return;
    formShown_ = true;
    for (QWidget* old : std::initializer_list<QWidget*>{form_, conditions_, profession_}) {
        if (old) {
            old->hide();
            // render may have been started by one of these widgets, so they are deleted from the
            // event loop and not in the middle of their own handler.
            old->deleteLater();
        }
    }
    PatientAnamneseViewModel* vm = vm_.get();
    // The complaints are at index 0, so the new widgets start at 1 and push old ones awaiting
    // deletion further down.
    const int at = column_->indexOf(complaints_) + 1;
    if (practiceForm) {
        form_ = new DynamicAnamnesisSection(
            {.formName = s.formName, .fields = s.customFields, .controllers = vm->formControllers(), .answers = s.customValues},
            [vm](const QString& id, const Row& value) { vm->updateCustomValue(id, value); });
        column_->insertWidget(at, form_);
        progress_ = new AnamnesisFormProgress(s.customFields, vm->formControllers(), s.customValues);
        // Index 0 is the title and index 1 the stretch, so the progress lands between them, right
        // beside the title.
        header_->insertWidget(1, progress_);
        return;
    }
    const bool female = vm->patient().patient.gender == u"female"_s;
    conditions_ = new PreviousConditionsSection(vm->otherConditions(), vm->medications(), s.conditions,
                                                [vm](const QString& c) { vm->toggleCondition(c); }, female);
    profession_ = new ProfessionSection(vm->occupation(), vm->sport(), s.activityLevel,
                                        [vm](const QString& value) { vm->updateActivityLevel(value); });
    column_->insertWidget(at, conditions_);
    column_->insertWidget(at + 1, profession_);
}

// Finds the field by its object name, "field_" plus the id, and returns without waiting if there
// is no form or no such field. fieldId is a reference and is read only before the wait.
QCoro::Task<void> PatientAnamneseScreen::scrollTo(const QString& fieldId)
{
    QScrollArea* area = frame_->scrollArea();
    QWidget* target = form_ ? form_->findChild<QWidget*>(u"field_"_s + fieldId) : nullptr;
    if (!area || !area->widget() || !target)
        co_return;
    // The field a fifth down the visible part.
    const int top = target->mapTo(area->widget(), QPoint(0, 0)).y();
    // With the field at 900 and a visible height of 600 the bar goes to 900 - 120 = 780. A field
    // near the top gives a negative value, which the clamp below raises to the bar's minimum.
    const int value = top - int(area->viewport()->height() * 0.2);
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(std::clamp(value, bar->minimum(), bar->maximum()));
    QCoro::Task<void> waiting = d_.scheduler->delay(kScrollDuration);
    co_await waiting;
}

QCoro::Task<void> PatientAnamneseScreen::onPrimary()
{
    if (vm_->isSaving())
        co_return;
    const LifeGuard::Token alive = life_.token();
    // This copy keeps the view model alive across the waits even if the screen is destroyed
    // meanwhile; alive covers the screen itself.
    const std::shared_ptr<PatientAnamneseViewModel> vm = vm_;
    const QStringList missing = vm->validateCustomFields();
    if (!missing.isEmpty()) {
        // The marks are drawn on the next turn of the event loop.
        QCoro::Task<void> drawing = d_.scheduler->delay(std::chrono::milliseconds(0));
        co_await drawing;
        if (!alive)
            co_return;
        QCoro::Task<void> scrolling = scrollTo(missing.first());
        co_await scrolling;
        if (!alive)
            co_return;
        if (d_.toasts) {
            d_.toasts->logBlocked(this, missing.size() == 1 ? u"Bitte das markierte Pflichtfeld ausfüllen."_s
                                                            : u"Bitte die "_s + QString::number(missing.size())
                                                                  + u" markierten Pflichtfelder ausfüllen."_s);
        }
        co_return;
    }
    // If the route brought a patient, its id is used, and 0 if that patient has none; the view
    // model's patient counts only when the route brought no patient.
    const qint64 patientId =
        args_.patientWithDetails ? args_.patientWithDetails->patient.id.value_or(0) : vm->patient().patient.id.value_or(0);
    QCoro::Task<std::optional<bool>> saving = vm->saveAnamnese(patientId);
    const std::optional<bool> saved = co_await saving;
    // An empty result means that a save was already running or the view model has gone, so there
    // is neither success nor failure to report.
    if (!alive || !saved)
        co_return;
    if (!*saved) {
        if (d_.toasts)
            d_.toasts->logError(this, u"Speichern fehlgeschlagen. Bitte erneut versuchen."_s);
        co_return;
    }
    if (d_.navigation.close)
        d_.navigation.close(this, QVariant(true), std::nullopt);
}

QCoro::Task<void> PatientAnamneseScreen::showCancelDialog()
{
    return cancelQuestionnairePage(this, life_.token(), d_.confirmCancel, d_.lock, d_.navigation);
}
