/*
 * Builds the editor page for one treatment and carries its save through to closing the page. The
 * text fields share their controllers with the view model, so typed text needs no copying; the
 * switches report their changes to it and are set back from its state by render(). Saving
 * validates the form, awaits the view model and closes the page if it is still shown. Since a save
 * can outlast the page, callbacks and coroutines hold a life token and test it before touching the
 * page.
 */
#include "app/ui/office/screens/office/addtreatment/add_or_update_treatment_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/field_validation.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kTreatmentSaveIcon{0xE161}; // save
constexpr Symbol kTreatmentIcon{0xE3F3};     // healing
constexpr int kTreatmentFormWidth = 900;

const QString kInitialConsultationNote =
    u"Nur aktivieren, wenn es sich bei dieser Behandlung um das Erstgespräch bzw. die Erstbefundung handelt. "
    "Sie hängt dann automatisch einmal pro Rezept oben an der Honorarvereinbarung — unabhängig davon, wie oft sie "
    "verordnet wurde."_s;

QString keepOnly(const QString& typed, const QRegularExpression& notAllowed)
{
    // Works on a copy because remove() changes the string in place. With the amount pattern,
    // "12a,5€" becomes "12,5".
    return QString(typed).remove(notAllowed);
}

// A label filling the width and a switch, on the light card.
QWidget* switchRow(const QString& label, SwitchDefault* toggle)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    // The stretch factor gives the label all spare width and so pushes the switch to the right
    // edge.
    line->addWidget(new TextBodyMedium(label, TextOptions{.dark = true}), 1);
    toggle->setAccessibleName(label);
    // The visible label is also the object name, so rewording a label changes the name the switch
    // is found by.
    toggle->setObjectName(label);
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

QString AddOrUpdateTreatmentScreen::heroTagFor(const std::optional<Treatment>& treatment,
                                               const std::optional<QString>& therapyType)
{
    // A treatment with id 42 gives "treatment_42" whatever its therapy type. One without an id
    // falls through to the tags for new treatments, where a missing type counts as not sport
    // therapy.
    if (treatment && treatment->id)
        return u"treatment_"_s + QString::number(*treatment->id);
    return therapyType == u"sporttherapie"_s ? u"sport_treatment_null"_s : u"treatment_null"_s;
}

QString AddOrUpdateTreatmentScreen::titleFor(const AddTreatmentState& state)
{
    const QString kind = state.therapyType == u"sporttherapie"_s ? u"Sporttherapie"_s : u"Behandlung"_s;
    // The presence of a treatment decides the wording, not its id: one without an id still reads "
    // bearbeiten".
    return kind + (state.treatment ? u" bearbeiten"_s : u" erstellen"_s);
}

AddOrUpdateTreatmentScreen::AddOrUpdateTreatmentScreen(std::shared_ptr<AddTreatmentViewModel> viewModel,
                                                       QString heroTag, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"AddOrUpdateTreatmentScreen"_s);
    viewModel_->setDialogParent(this);

    // The form grows with the window up to its width and stays centred beyond.
    auto* host = new QWidget;
    auto* hostLayout = new QHBoxLayout(host);
    hostLayout->setContentsMargins(16, 16, 16, 16);
    Section::Options sectionOptions;
    sectionOptions.dark = false;
    sectionOptions.padding = QMargins(16, 16, 16, 16);
    // The form has to be built before render() runs at the end, since render() uses the switches
    // created there.
    section_ = new Section(buildForm(), sectionOptions);
    section_->setMaximumWidth(kTreatmentFormWidth);
    hostLayout->addStretch(1);
    // The weight of 100 against 1 on either side gives the section nearly all the width until it
    // reaches its maximum. With 1200 pixels between the margins it stops at 900 and the two
    // stretches get about 150 each.
    hostLayout->addWidget(section_, 100, Qt::AlignTop);
    hostLayout->addStretch(1);

    const AddTreatmentState& s = viewModel_->state();
    DetailScreen::Options options;
    options.registrationId = heroTag;
    if (s.treatment)
        options.subtitle = s.treatment->name;
    // The frame keeps the callback below, so the token is tested there before `this` is used.
    const LifeGuard::Token alive = life_.token();
    options.primary = {u"Speichern"_s,
                       [this, alive] {
                           if (alive)
                               detach(handleSave());
                       },
                       kTreatmentSaveIcon, {}};
    // Title and subtitle are taken from the state once, here; render() does not renew them.
    frame_ = new DetailScreen(heroTag, titleFor(s), host, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    connect(viewModel_.get(), &ViewModelBase::changed, this, &AddOrUpdateTreatmentScreen::render);
    render();
}

AddOrUpdateTreatmentScreen::~AddOrUpdateTreatmentScreen()
{
    // Expired first, so that a save still waiting finds the page gone and does not try to close
    // it.
    life_.expire();
    // Disconnected before disposing, so a change signalled meanwhile cannot call render() on a
    // page being torn down.
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

QWidget* AddOrUpdateTreatmentScreen::buildForm()
{
    AddTreatmentViewModel& vm = *viewModel_;
    const bool sport = vm.isSportTherapy();
    form_ = new QWidget;
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Each field checks itself once the user typed in it.
    const auto field = [&](FieldText::Options options) {
        auto* made = new FieldText(std::move(options));
        // Read back from the field, because `options` has been moved from. The label thus doubles
        // as the object name.
        made->setObjectName(made->options().label);
        QPointer<FieldText> guarded(made);
        // The controller belongs to the view model and can outlive the field; naming the field as
        // context ends the connection when the field is deleted.
        connect(made->options().controller.get(), &TextController::textChanged, made, [guarded] {
            if (guarded)
                guarded->validate();
        });
        column->addWidget(made);
        return made;
    };
    const QRegularExpression notDigit(u"[^0-9]"_s);
    // Comma and point both pass, so "12,50" and "12.50" can be typed. The filter looks at single
    // characters, not at whether they form a number.
    const QRegularExpression notAmount(u"[^0-9,\\.]"_s);

    FieldText::Options name;
    name.label = sport ? u"Name (z. B. Gerätetraining)"_s : u"Name (z. B. Krankengymnastik)"_s;
    name.controller = vm.nameController;
    name.isRequired = true;
    name.requiredMessage = u"Name ist ein Pflichtfeld"_s;
    name_ = field(std::move(name));

    FieldText::Options shortName;
    shortName.label = sport ? u"Kurzname (z. B. KGG)"_s : u"Kurzname (z. B. KG)"_s;
    shortName.controller = vm.shortNameController;
    shortName_ = field(std::move(shortName));

    FieldText::Options duration;
    duration.label = u"Dauer (in Minuten)"_s;
    duration.controller = vm.durationController;
    duration.keyboardType = Qt::ImhDigitsOnly;
    // The pattern is captured by value because the filter runs long after this function has
    // returned.
    duration.inputFormatters = {[notDigit](const QString& typed) { return keepOnly(typed, notDigit); }};
    duration.isRequired = true;
    duration.requiredMessage = u"Dauer ist ein Pflichtfeld"_s;
    duration_ = field(std::move(duration));

    const auto amount = [&](const QString& label, const std::shared_ptr<TextController>& controller) {
        FieldText::Options options;
        options.label = label;
        options.controller = controller;
        options.keyboardType = Qt::ImhFormattedNumbersOnly;
        options.inputFormatters = {[notAmount](const QString& typed) { return keepOnly(typed, notAmount); }};
        return field(std::move(options));
    };
    price_ = amount(u"Preis Privat (€)"_s, vm.priceController);
    bgPrice_ = amount(u"BG-Preis (€) – optional"_s, vm.bgPriceController);
    selfPayPrice_ = amount(u"Selbstzahler-Preis (€) – optional"_s, vm.selfPayPriceController);

    // The switches hold the view model itself rather than the page. As child widgets they are
    // deleted after the page's own members, and this copy keeps the view model alive until then.
    const std::shared_ptr<AddTreatmentViewModel> shared = viewModel_;
    withoutTherapist_ = new SwitchDefault(vm.state().withoutTherapist,
                                          [shared](bool on) { shared->updateWithoutTherapist(on); });
    // The whole row is kept, not just the switch, so that render() can hide the label along with
    // it.
    withoutTherapistRow_ = switchRow(u"Nur Raum"_s, withoutTherapist_);
    column->addWidget(withoutTherapistRow_);

    initialConsultation_ = new SwitchDefault(vm.state().initialConsultation,
                                             [shared](bool on) { shared->updateInitialConsultation(on); });
    auto* consultation = new QWidget;
    auto* consultationColumn = new QVBoxLayout(consultation);
    consultationColumn->setContentsMargins(0, 0, 0, 0);
    consultationColumn->setSpacing(4);
    consultationColumn->addWidget(switchRow(u"Erstgespräch"_s, initialConsultation_));
    auto* note = new TextBodySmall(kInitialConsultationNote, TextOptions{.dark = true});
    note->setObjectName(u"initialConsultationNote"_s);
    consultationColumn->addWidget(note);
    column->addWidget(consultation);
    return form_;
}

void AddOrUpdateTreatmentScreen::render()
{
    const AddTreatmentState& s = viewModel_->state();
    withoutTherapistRow_->setVisible(s.roomManagementEnabled);
    // Writing only a differing value avoids setting a switch again after its own toggle has come
    // back through the view model. The text fields need nothing here, as they share their
    // controllers.
    if (withoutTherapist_->value() != s.withoutTherapist)
        withoutTherapist_->setValue(s.withoutTherapist);
    if (initialConsultation_->value() != s.initialConsultation)
        initialConsultation_->setValue(s.initialConsultation);
}

QCoro::Task<void> AddOrUpdateTreatmentScreen::handleSave()
{
    if (!FieldForm(form_).validate())
        co_return;
    // Taken before the wait: the page can be destroyed while the save is running.
    const LifeGuard::Token alive = life_.token();
    // The view model outlives this page while the save runs.
    const std::shared_ptr<AddTreatmentViewModel> vm = viewModel_;
    QCoro::Task<bool> saving = vm->saveTreatment();
    const bool saved = co_await saving;
    // The order matters: `alive` must hold before isVisible() may touch the page. After a failed
    // save the page stays open with its input.
    if (saved && alive && isVisible())
        close();
}

void AddOrUpdateTreatmentScreen::close()
{
    // A close function that was set replaces the router entirely; without the return the router
    // would be asked to pop as well.
    if (close_) {
        close_();
        return;
    }
    try {
        routerOf(this).maybePop();
    } catch (...) {
        // Not on a route: nothing to close.
    }
}
