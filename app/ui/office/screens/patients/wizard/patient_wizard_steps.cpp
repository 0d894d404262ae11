/*
 * Builds the pages of the new-patient wizard and brings them in line with the view model.
 * makePatientWizardStep() turns a step value into its page, whose constructor creates fields bound
 * to the view model's text controllers, wraps them with setShell() and, where the content changes
 * with the state, ends with refresh(). Taps and submitted texts go back as calls on the view
 * model. refresh() then reads the state again and hands each WizardArea a string that sums up what
 * is to be drawn, together with the function that draws it. Pages and callbacks refer to the view
 * model and the scheduler without owning them, so both must outlive the widgets.
 */
#include "app/ui/office/screens/patients/wizard/patient_wizard_steps.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/data/entities/gender_label.h"
#include "app/data/services/patients/insurer_names.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "app/ui/shared/views/wizard/wizard_step_shell.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDelete{0xE872};
// The toggle for the extra fields shows what a tap will do: kExpand while they are hidden,
// kCollapse while they are shown.
constexpr Symbol kExpand{0xE5CF};
constexpr Symbol kCollapse{0xE5CE};

// Named by its label, so that tests and accessibility tools find it.
WizardChoiceChip* namedChip(const QString& text, bool selected, std::function<void()> onTap, Scheduler& scheduler)
{
    auto* chip = new WizardChoiceChip(text, selected, std::move(onTap), scheduler);
    // Names are not unique across a page: if two prescriptions offer the same treatment, each gets
    // a chip with that name, so a lookup has to start from the right part of the page.
    chip->setObjectName(text);
    chip->setAccessibleName(text);
    return chip;
}

// Gives the hint shown under the chips once a form is chosen. Forms without a case of their own,
// such as statutory or private_, fall to the default and yield an empty string, which the form
// step takes as "draw no note".
QString noteFor(PrescriptionFormType form)
{
    switch (form) {
    case PrescriptionFormType::statutoryBlanko:
        return u"Blankoverordnung: Heilmittel, Menge und Frequenz wählt die Praxis. Gültig 16 Wochen ab Ausstellungsdatum."_s;
    case PrescriptionFormType::dischargeManagement:
        return u"Entlassmanagement: Behandlung muss innerhalb von 7 Kalendertagen nach der Entlassung beginnen und ist nach 12 Kalendertagen abgeschlossen. Ausstellungsdatum = Entlassdatum."_s;
    case PrescriptionFormType::dentist:
        return u"Zahnärztliche Verordnung: kein ICD-10-Code, die Indikation steht im Indikationsschlüssel."_s;
    case PrescriptionFormType::professionalAssociation:
        return u"Berufsgenossenschaft (Formular F 2400): Unfalltag und Aktenzeichen des Unfallversicherungsträgers gehören dazu."_s;
    default: return {};
    }
}

QWidget* primaryNote(const QString& text)
{
    return new TextBodySmall(text, {.color = ThemeHelpers::primaryColor()});
}

// Stacks widgets from top to bottom, each paired with the space that follows it. Layout margins
// and spacing are zero, so the pairs alone decide the gaps. Adding a child to the layout makes the
// new box its parent, which then owns it.
QWidget* column(const QList<std::pair<QWidget*, int>>& children)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [child, spaceAfter] : children) {
        // A null child is skipped, but its space is still added. A caller that leaves out a widget
        // must therefore also set the space to 0 if no gap should remain.
        if (child)
            layout->addWidget(child);
        if (spaceAfter > 0)
            layout->addSpacing(spaceAfter);
    }
    return box;
}

// Places widgets side by side and makes the returned box their owner. Unlike column(), it has no
// null check, so the list must hold real widgets.
QWidget* row(QList<QWidget*> children, int spacing)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // The same stretch of 1 for each child shares the width evenly, as far as their minimum sizes
    // allow.
    for (QWidget* child : children)
        layout->addWidget(child, 1);
    return box;
}

QString entryHeading(const PatientWizardPrescription& entry)
{
    return label(entry.therapyType) + u"-Rezept"_s;
}

// Turns a list into text for the keys built in refresh(). Order is kept and an entry without an id
// counts as 0, so the ids 4, none and 9 give "4,0,9"; an empty list gives an empty string.
QString treatmentIds(const QList<Treatment>& list)
{
    QStringList ids;
    for (const Treatment& t : list)
        ids << QString::number(t.id.value_or(0));
    return ids.join(u',');
}

// Works like treatmentIds(), but here the order carries meaning: it is the priority of the chosen
// therapists, so 3,8 and 8,3 must give different strings.
QString therapistIds(const QList<Therapist>& list)
{
    QStringList ids;
    for (const Therapist& t : list)
        ids << QString::number(t.id.value_or(0));
    return ids.join(u',');
}

} // namespace

// The switch has no default, so a compiler can warn when a new form type lacks a label. The empty
// string after it covers values outside the enumerators.
QString formTypeLabel(PrescriptionFormType form)
{
    switch (form) {
    case PrescriptionFormType::statutory: return u"Kasse"_s;
    case PrescriptionFormType::statutoryBlanko: return u"Kasse Blanko"_s;
    case PrescriptionFormType::dentist: return u"Zahnarzt"_s;
    case PrescriptionFormType::dischargeManagement: return u"Entlassmanagement"_s;
    case PrescriptionFormType::private_: return u"Privat"_s;
    case PrescriptionFormType::professionalAssociation: return u"Berufsgenossenschaft"_s;
    case PrescriptionFormType::other: return u"Sonstiges"_s;
    }
    return {};
}

// The calls in these pages pass no parent; the label gets one when column() adds it to its layout.
QWidget* patientWizardGroupLabel(const QString& text, QWidget* parent)
{
    return new TextBodySmall(text, {.textAlign = Qt::AlignLeft, .color = ThemeHelpers::primaryColor()}, std::nullopt,
                             parent);
}

// ---- area and shell -----------------------------------------------------------------------------------------

PatientWizardStepView::PatientWizardStepView(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), vm_(vm), scheduler_(scheduler)
{
}

// Puts the finished body into the common frame of a step. Call it once per page, because it
// installs the page's layout and a widget can have just one. The widgets inside the body must
// exist before the call; a step without input passes null as its body.
void PatientWizardStepView::setShell(char32_t icon, const QString& stepLabel, const QString& title,
                                     const QString& subtitle, QWidget* body)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WizardStepShell(Symbol{icon, SymbolStyle::rounded}, stepLabel, title, subtitle, body));
}

// ---- more fields --------------------------------------------------------------------------------------------

PatientWizardMoreFields::PatientWizardMoreFields(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), vm_(vm), scheduler_(scheduler)
{
    // The callbacks below capture this pointer by value. They run long after the constructor has
    // returned and rely on the view model still being there.
    PatientWizardViewModel* model = &vm;
    // The fields' focus and list timing runs on the wizard's scheduler.
    const FieldServices services{.scheduler = &scheduler};
    // Both areas start empty and get their content from refresh(). They are created here so that
    // their places in the layout are fixed from the start.
    toggle_ = new WizardArea;
    birthDate_ = new WizardArea;
    street_ = new FieldText({.label = u"Straße"_s,
                             .controller = vm.street(),
                             .onSuggestionSelected =
                                 [model](const QString& name) {
                                     // The field reports just the chosen text, while
                                     // selectStreet() needs the whole street, so the name is
                                     // looked up in the current suggestions. The first match wins
                                     // if a name occurs twice; if the list has changed and the
                                     // name is gone, nothing is selected.
                                     for (const Street& street : model->streetSuggestions()) {
                                         if (street.name == name) {
                                             model->selectStreet(street);
                                             return;
                                         }
                                     }
                                 },
                             .isAddress = true}, services);
    houseNumber_ = new FieldText({.label = u"Hausnummer"_s, .controller = vm.houseNumber()}, services);
    postalCode_ = new FieldText(
        {.label = u"Postleitzahl"_s, .controller = vm.postalCode(), .keyboardType = Qt::ImhDigitsOnly}, services);
    city_ = new FieldText({.label = u"Stadt"_s, .controller = vm.city()}, services);
    insurance_ = new FieldText(
        {.label = u"Versicherung"_s, .controller = vm.insuranceCompany(), .suggestions = insurerNames()}, services);
    auto* insuranceNumber =
        new FieldText({.label = u"Versichertennummer"_s, .controller = vm.insuranceNumber()}, services);
    // The empty widget at the top carries the gap of 24 between the toggle and the first heading.
    // As that gap lies inside fields_, it disappears together with the fields when they are
    // hidden.
    fields_ = column({{new QWidget, 24},
                      {patientWizardGroupLabel(u"Person"_s), 8},
                      {birthDate_, 16},
                      {patientWizardGroupLabel(u"Adresse"_s), 8},
                      {row({street_, houseNumber_}, 16), 16},
                      {row({postalCode_, city_}, 16), 16},
                      {patientWizardGroupLabel(u"Versicherung"_s), 8},
                      {insurance_, 16},
                      {insuranceNumber, 0}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toggle_);
    layout->addWidget(fields_);
    // The view model asks for focus by target and each listener picks out its own: street and
    // house number here, the last name in PatientWizardNameStep. Other targets are ignored. With
    // this as context object, the connection ends when the widget is destroyed.
    connect(&vm, &PatientWizardViewModel::focusRequested, this, [this](PatientWizardViewModel::FocusTarget target) {
        if (target == PatientWizardViewModel::FocusTarget::street && street_->editor())
            street_->editor()->setFocus();
        if (target == PatientWizardViewModel::FocusTarget::houseNumber && houseNumber_->editor())
            houseNumber_->editor()->setFocus();
    });
    // Has to come last, since refresh() uses the two areas, fields_ and street_ without checking
    // them.
    refresh();
}

// Brings the toggle, the visibility, the birth date and the street suggestions up to date. The
// text fields themselves stay in place; just the toggle button and the date field are created by
// builders.
void PatientWizardMoreFields::refresh()
{
    PatientWizardViewModel* model = &vm_;
    const bool shown = vm_.moreFieldsShown();
    // The label, icon and key all follow from the one flag, so two key values are enough to tell
    // the button's two looks apart.
    toggle_->display(shown ? u"shown"_s : u"hidden"_s, [model, shown, this] {
        auto* button = new ButtonOutlined(shown ? u"Weniger Felder anzeigen"_s : u"Mehr Felder anzeigen"_s,
                                          {.onPressed = [model] { model->toggleMoreFields(); },
                                           .outlineColor = ThemeHelpers::primaryColor(),
                                           .foregroundColor = ThemeHelpers::primaryColor(),
                                           .icon = shown ? kCollapse : kExpand},
                                          scheduler_);
        button->setFullWidth();
        return button;
    });
    // The fields are hidden rather than deleted, so their pointers stay valid and the focus
    // handler can still reach street_ and houseNumber_ after the section was closed.
    fields_->setVisible(shown);
    const std::optional<DateTime> birth = vm_.birthDate();
    // The key is the date in ISO form, or an empty string when none is set, so setting, changing
    // and clearing the date each give a different key.
    birthDate_->display(birth ? birth->toIso8601String() : QString(), [model, birth] {
        FieldDateOptions options;
        options.label = u"Geburtsdatum"_s;
        // Without a birth date the option keeps its default value, and the field is created
        // without a date from the view model.
        if (birth)
            options.value = birth->toQDateTime().date();
        options.onChanged = [model](QDate date) {
            // An invalid date means the field holds no usable date. It is passed on as "none", so
            // clearing the field also clears a date stored earlier.
            if (date.isValid())
                model->updateBirthDate(DateTime::local(date.year(), date.month(), date.day()));
            else
                model->updateBirthDate(std::nullopt);
        };
        options.isBirthDate = true;
        return new FieldDate(std::move(options));
    });
    QStringList streets;
    for (const Street& street : vm_.streetSuggestions())
        streets << street.name;
    // The field is updated just when the list of names differs, so a refresh caused by something
    // else leaves it alone while the user types.
    if (street_->options().suggestions != streets) {
        // Starts from a copy of the current options, so that the label, controller and callbacks
        // set in the constructor survive the update. Building fresh options with just the
        // suggestions would drop them.
        FieldTextOptions options = street_->options();
        options.suggestions = streets;
        street_->update(std::move(options));
    }
}

// ---- name ---------------------------------------------------------------------------------------------------

PatientWizardNameStep::PatientWizardNameStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : PatientWizardStepView(vm, scheduler, parent)
{
    PatientWizardViewModel* model = &vm;
    // Filled by refresh(), because title and gender can also change without a tap on their lists,
    // for instance after a first name was selected.
    salutation_ = new WizardArea;
    // Submitting either name field calls next(), so the step can be finished from the keyboard.
    // Whether the wizard may move on is left to the view model; isRequired does not hold back the
    // call here.
    firstName_ = new FieldText({.label = u"Vorname"_s,
                                .controller = vm.firstName(),
                                .autofocus = true,
                                .onSuggestionSelected = [model](const QString& name) { model->selectFirstName(name); },
                                .onSubmitted = [model](const QString&) { model->next(); },
                                .isRequired = true}, {.scheduler = &scheduler_});
    lastName_ = new FieldText({.label = u"Nachname"_s,
                               .controller = vm.lastName(),
                               .onSubmitted = [model](const QString&) { model->next(); },
                               .isRequired = true}, {.scheduler = &scheduler_});
    more_ = new PatientWizardMoreFields(vm, scheduler);
    // Handles just the last name. Requests for street and house number are answered by more_,
    // which listens to the same signal.
    connect(&vm, &PatientWizardViewModel::focusRequested, this, [this](PatientWizardViewModel::FocusTarget target) {
        if (target == PatientWizardViewModel::FocusTarget::lastName && lastName_->editor())
            lastName_->editor()->setFocus();
    });
    setShell(0xE7FE, u"Neuer Patient"_s, u"Wie heißt der Patient?"_s,
             u"Mehr braucht es zum Anlegen nicht. Anrede und Geschlecht schlägt der Vorname vor. Adresse, Geburtsdatum und Versicherung trägst du über „Mehr Felder anzeigen\" gleich mit ein — oder später im Patienten, und das Rezept bringt sie beim Scannen ohnehin mit."_s,
             column({{salutation_, 16}, {firstName_, 16}, {lastName_, 24}, {more_, 0}}));
    refresh();
}

// Hands out the inner editor rather than the FieldText around it. Other code in these pages checks
// editor() for null before use, so a caller should do the same.
QWidget* PatientWizardNameStep::firstField() const
{
    return firstName_->editor();
}

void PatientWizardNameStep::refresh()
{
    PatientWizardViewModel* model = &vm_;
    const std::optional<TitleType> title = vm_.title();
    const std::optional<GenderType> gender = vm_.gender();
    // An unset value is written as -1 to keep it apart from an enumerator with the value 0. With
    // no title and a gender whose number is 1, the key is "-1/1". TitleType::empty is a choice of
    // its own and gets its own number, not -1.
    const QString signature = QString::number(title ? int(*title) : -1) + u'/' + QString::number(gender ? int(*gender) : -1);
    // Title and gender share one area and one key, so a change to either concerns both lists. The
    // lambda captures copies of the values from which the key was made, so key and content match.
    salutation_->display(signature, [model, title, gender, this] {
        auto* titles = new FieldDropDown<TitleType>(
            {.label = u"Titel"_s,
             .items = {TitleType::herr, TitleType::frau, TitleType::dr, TitleType::profDr, TitleType::drMed,
                       TitleType::prof, TitleType::empty},
             .value = title,
             .itemLabel = titleTypeLabel,
             .onChanged = [model](const TitleType& value) { model->updateTitle(value); }},
            scheduler_);
        auto* genders = new FieldDropDown<GenderType>(
            {.label = u"Geschlecht"_s,
             .items = {GenderType::male, GenderType::female, GenderType::diverse},
             .value = gender,
             .itemLabel = [](const GenderType& g) { return genderTypeLabel(g); },
             .onChanged = [model](const GenderType& value) { model->updateGender(value); }},
            scheduler_);
        return row({titles, genders}, 16);
    });
    // There is at most one suggestion, which becomes a list of one entry or an empty list. The
    // comparison below then works as it does for the streets, and an empty list takes away an
    // outdated suggestion.
    const QStringList suggestions = vm_.firstNameSuggestion() ? QStringList{*vm_.firstNameSuggestion()} : QStringList{};
    if (firstName_->options().suggestions != suggestions) {
        FieldTextOptions options = firstName_->options();
        options.suggestions = suggestions;
        firstName_->update(std::move(options));
    }
    // more_ is a plain widget inside this page and not a step of its own, so its refresh has to be
    // passed on from here. Without this call the toggle would not react to toggleMoreFields().
    more_->refresh();
}

// ---- contact ------------------------------------------------------------------------------------------------

PatientWizardContactStep::PatientWizardContactStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : PatientWizardStepView(vm, scheduler, parent)
{
    PatientWizardViewModel* model = &vm;
    // The email field is kept as a member because firstField() returns its editor. The phone field
    // is not needed after construction, so a local pointer is enough; the layout owns it. Neither
    // is marked as required.
    email_ = new FieldText({.label = u"E-Mail"_s,
                            .controller = vm.email(),
                            .keyboardType = Qt::ImhEmailCharactersOnly,
                            .autofocus = true,
                            .isEmail = true,
                            .onSubmitted = [model](const QString&) { model->next(); }}, {.scheduler = &scheduler_});
    auto* phone = new FieldText({.label = u"Telefon"_s,
                                 .controller = vm.phone(),
                                 .keyboardType = Qt::ImhDialableCharactersOnly,
                                 .isPhone = true,
                                 .onSubmitted = [model](const QString&) { model->next(); }}, {.scheduler = &scheduler_});
    setShell(0xE0CF, u"Erreichbarkeit"_s, u"Wie erreichst du den Patienten?"_s,
             u"Eines von beiden genügt. Mit E-Mail bekommt der Patient Terminbestätigungen und Erinnerungen, mit Telefonnummer erreichst du ihn bei kurzfristigen Änderungen."_s,
             column({{email_, 16}, {phone, 0}}));
}

QWidget* PatientWizardContactStep::firstField() const
{
    return email_->editor();
}

// ---- no active prescription ---------------------------------------------------------------------------------

PatientWizardNoPrescriptionStep::PatientWizardNoPrescriptionStep(PatientWizardViewModel& vm, Scheduler& scheduler,
                                                                 QWidget* parent)
    : PatientWizardStepView(vm, scheduler, parent)
{
    QString subtitle;
    // Without a patient in the arguments the subtitle stays empty. The text is put together once,
    // in the constructor, and this step has no refresh() to change it later.
    if (vm.args().patient) {
        const Patient& p = vm.args().patient->patient;
        // The inner trims clean each part, the outer one removes the joining space when a part is
        // missing: "Anna " and an empty last name give "Anna", without a trailing space before the
        // next word.
        const QString name = (p.firstName.trimmed() + u' ' + p.lastName.trimmed()).trimmed();
        subtitle = u"Für "_s + name + u" läuft gerade kein Rezept. Erstelle ein neues — oder plane den Termin ohne Rezept."_s;
    }
    setShell(0xE873, u"Rezept"_s, u"Kein aktives Rezept gefunden"_s, subtitle, nullptr);
}

// ---- prescription form --------------------------------------------------------------------------------------

PatientWizardPrescriptionFormStep::PatientWizardPrescriptionFormStep(PatientWizardViewModel& vm, Scheduler& scheduler,
                                                                     QWidget* parent)
    : PatientWizardStepView(vm, scheduler, parent)
{
    // The area is the whole body of this step. It must exist before setShell() places it and
    // before refresh() fills it.
    area_ = new WizardArea;
    setShell(0xE85D, u"Rezeptart"_s, u"Was für ein Rezept ist das?"_s,
             u"Daran hängt die Abrechnung — und die Regel-Terminzahl: Kasse sechs, sonst zehn. Kasse und Versichertennummer trägst du später nach."_s,
             area_);
    refresh();
}

void PatientWizardPrescriptionFormStep::refresh()
{
    PatientWizardViewModel* model = &vm_;
    const QList<PrescriptionFormType> forms = vm_.prescriptionFormTypes();
    const std::optional<PrescriptionFormType> chosen = vm_.chosenFormType();
    // The key lists the offered forms in order, followed by the choice or "-". Two forms numbered
    // 0 and 1 give "0,1,-" with nothing chosen and "0,1,1" once the second is picked, so both a
    // new offer and a new choice change it.
    QStringList signature;
    for (PrescriptionFormType form : forms)
        signature << QString::number(int(form));
    signature << (chosen ? QString::number(int(*chosen)) : u"-"_s);
    area_->display(signature.join(u','), [this, model, forms, chosen] {
        QList<QWidget*> chips;
        for (PrescriptionFormType form : forms) {
            // The comparison is between an optional and a value: while nothing is chosen it is
            // false for each form, and no chip appears selected.
            chips << namedChip(formTypeLabel(form), chosen == form,
                                          [model, form] { model->selectPrescriptionFormType(form); }, scheduler_);
        }
        const QString note = chosen ? noteFor(*chosen) : QString();
        // Both halves depend on the note being empty. Without a note the child is null and the
        // space after the chips is 0, so column() leaves no gap; with one, 16 separates it from
        // the chips.
        return column({{new WrapBox(chips, 8, 8), note.isEmpty() ? 0 : 16}, {note.isEmpty() ? nullptr : primaryNote(note), 0}});
    });
}

// ---- prescriptions ------------------------------------------------------------------------------------------

PatientWizardPrescriptionsStep::PatientWizardPrescriptionsStep(PatientWizardViewModel& vm, Scheduler& scheduler,
                                                               QWidget* parent)
    : PatientWizardStepView(vm, scheduler, parent)
{
    area_ = new WizardArea;
    setShell(0xE873, u"Rezept"_s, title(),
             u"Die Zahl steuert den Terminplaner: Er sucht genau so viele freie Zeiten. Hat der Patient zwei Rezepte — etwa Physio und Sport —, ergänze hier das zweite. Ohne Rezept planst du über „Ohne Rezept\"."_s,
             area_);
    refresh();
}

// Gives the singular or plural heading. It is used twice, for the shell in the constructor and
// again by refresh() when the number of prescriptions has changed.
QString PatientWizardPrescriptionsStep::title() const
{
    return vm_.state().prescriptions.size() > 1 ? u"Wie viele Termine haben die Rezepte?"_s
                                                : u"Wie viele Termine hat das Rezept?"_s;
}

// The count fields are created by the area's builder, so a stored pointer could outlive its field.
// They are looked up at each call instead, and the result is null when no prescription is listed.
QWidget* PatientWizardPrescriptionsStep::firstField() const
{
    const QList<FieldText*> fields = area_->findChildren<FieldText*>();
    return fields.isEmpty() ? nullptr : fields.first()->editor();
}

void PatientWizardPrescriptionsStep::refresh()
{
    PatientWizardViewModel* model = &vm_;
    const QList<PatientWizardPrescription> entries = vm_.state().prescriptions;
    const bool several = entries.size() > 1;
    const bool kinds = vm_.state().therapyTypes.size() > 1;
    // The key holds two flags as 0 or 1, then number and type of each prescription: "1,1,3:0" is
    // one prescription with key 3 and type 0, with type chips and the add button. The typed count
    // is not part of it, as it belongs to the entry's controller; typing a number therefore does
    // not change the key.
    QStringList signature{QString::number(kinds), QString::number(vm_.canAddPrescription())};
    for (const PatientWizardPrescription& entry : entries)
        signature << QString::number(entry.key) + u':' + QString::number(int(entry.therapyType));
    // The heading sits in the shell, outside area_, and no pointer to it is kept, so it is found
    // by how its text begins. Both texts from title() must keep this beginning; otherwise the
    // heading would no longer be found and would stay as it is.
    for (BaseText* heading : findChildren<BaseText*>()) {
        if (heading->text().startsWith(u"Wie viele Termine"_s))
            heading->setText(title());
    }
    area_->display(signature.join(u','), [this, model, entries, several, kinds] {
        QList<std::pair<QWidget*, int>> children;
        for (const PatientWizardPrescription& entry : entries) {
            // Callbacks identify the prescription by its key, not by its position or a reference
            // into the list. The key still points to the right one after another prescription has
            // been added or removed.
            const int key = entry.key;
            // The heading with the remove button appears from two prescriptions on. A single one
            // needs no heading to tell it apart and cannot be removed on this page.
            if (several) {
                auto* remove = new ButtonOutlined(u"Entfernen"_s,
                                                  {.onPressed = [model, key] { model->removePrescription(key); },
                                                   .icon = kDelete,
                                                   .small = true},
                                                  scheduler_);
                auto* heading = new QWidget;
                auto* line = new QHBoxLayout(heading);
                line->setContentsMargins(0, 0, 0, 0);
                line->addWidget(new TextTitleSmall(entryHeading(entry)), 1);
                line->addWidget(remove);
                children << std::pair{heading, 8};
            }
            // With just one therapy type there is nothing to choose, so the chips are left out.
            // Otherwise the view model decides for each prescription which types it may take.
            if (kinds) {
                children << std::pair{patientWizardGroupLabel(u"Rezepttyp"_s), 8};
                QList<QWidget*> chips;
                for (AppointmentType kind : model->selectableTypesFor(entry)) {
                    chips << namedChip(label(kind), entry.therapyType == kind,
                                                  [model, key, kind] { model->selectTherapyType(key, kind); }, scheduler_);
                }
                children << std::pair{new WrapBox(chips, 8, 8), 16};
            }
            // The controller comes from the view model and is found by the entry's key, so the
            // typed number belongs to the prescription rather than to this widget and is there
            // again when the field is created anew.
            auto* count = new FieldText({.label = u"Anzahl Termine"_s,
                                         .controller = model->countControllerFor(key),
                                         .keyboardType = Qt::ImhDigitsOnly,
                                         .inputFormatters = {[](const QString& text) {
                                             // Drops whatever is not a digit, so "1a2" becomes
                                             // "12" and a text without digits becomes empty. The
                                             // keyboard type above is just a hint to input methods
                                             // and does not stop letters typed on a real keyboard
                                             // or pasted in.
                                             QString digits;
                                             for (QChar c : text) {
                                                 if (c.isDigit())
                                                     digits += c;
                                             }
                                             return digits;
                                         }},
                                         .onSubmitted = [model](const QString&) { model->next(); },
                                         .isRequired = true}, {.scheduler = &scheduler_});
            children << std::pair{count, 24};
        }
        // The same answer is part of the key, so the button can come and go even when the list of
        // prescriptions stays as it is.
        if (model->canAddPrescription()) {
            children << std::pair{new ButtonOutlined(u"Weiteres Rezept hinzufügen"_s,
                                                     {.onPressed = [model] { model->addPrescription(); },
                                                      .outlineColor = ThemeHelpers::primaryColor(),
                                                      .foregroundColor = ThemeHelpers::primaryColor(),
                                                      .icon = Symbols::add},
                                                     scheduler_),
                                  0};
        }
        return column(children);
    });
}

// ---- treatments ---------------------------------------------------------------------------------------------

PatientWizardTreatmentsStep::PatientWizardTreatmentsStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : PatientWizardStepView(vm, scheduler, parent)
{
    area_ = new WizardArea;
    // The search field lies next to area_, not inside it. Drawing new chips while the user types
    // therefore does not replace the field being typed into.
    auto* search = new FieldOutlinedSearch({.controller = vm.treatmentSearch()});
    setShell(0xE3F3, u"Behandlungen"_s, u"Welche Behandlungen stehen darauf?"_s,
             u"Jeder geplante Termin trägt diese Behandlungen — davon hängt später die Abrechnung ab. Mehrfachauswahl; nachtragen kannst du jederzeit im Rezept."_s,
             column({{search, 16}, {area_, 0}}));
    refresh();
}

void PatientWizardTreatmentsStep::refresh()
{
    PatientWizardViewModel* model = &vm_;
    const QList<PatientWizardPrescription> entries = vm_.state().prescriptions;
    // The search text is trimmed, so added blanks at its ends do not count as a change. It belongs
    // in the key because it decides which message appears when nothing is offered.
    QStringList signature{vm_.state().treatmentSearch.trimmed()};
    for (const PatientWizardPrescription& entry : entries) {
        // Chosen and offered ids both count, since the chips show which treatments exist and which
        // are selected. With the search "mt", key 1, type 0, treatment 4 chosen and 4 and 7
        // offered, the key is "mt|1:0:4:4,7".
        signature << QString::number(entry.key) + u':' + QString::number(int(entry.therapyType)) + u':'
                         + treatmentIds(entry.treatments) + u':' + treatmentIds(vm_.selectableTreatmentsFor(entry));
    }
    area_->display(signature.join(u'|'), [this, model, entries] {
        QList<std::pair<QWidget*, int>> children;
        for (const PatientWizardPrescription& entry : entries) {
            if (entries.size() > 1)
                children << std::pair{patientWizardGroupLabel(entryHeading(entry)), 8};
            const QList<Treatment> offered = model->selectableTreatmentsFor(entry);
            // An empty offer has two causes that need different messages: the search matches
            // nothing, or the type has no treatments. The note takes the place of the chips for
            // this prescription, and the loop goes on with the next.
            if (offered.isEmpty()) {
                const bool searching = !model->state().treatmentSearch.trimmed().isEmpty();
                children << std::pair{primaryNote(searching ? u"Keine Behandlung passt zur Suche."_s
                                                            : u"Für diesen Rezepttyp sind noch keine Behandlungen hinterlegt."_s),
                                      24};
                continue;
            }
            QList<QWidget*> chips;
            const int key = entry.key;
            for (const Treatment& treatment : offered) {
                // Selection is decided by id, so a treatment still counts as selected if its other
                // data, such as the name, differs between the two lists.
                const bool selected = std::any_of(entry.treatments.begin(), entry.treatments.end(),
                                                  [&](const Treatment& t) { return t.id == treatment.id; });
                chips << namedChip(treatment.name, selected,
                                              [model, key, treatment] { model->toggleTreatment(key, treatment); },
                                              scheduler_);
            }
            children << std::pair{new WrapBox(chips, 8, 8), 24};
        }
        return column(children);
    });
}

// ---- therapists ---------------------------------------------------------------------------------------------

PatientWizardTherapistsStep::PatientWizardTherapistsStep(PatientWizardViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : PatientWizardStepView(vm, scheduler, parent)
{
    area_ = new WizardArea;
    setShell(0xE7EF, u"Therapeuten"_s, u"Bei wem wird behandelt?"_s,
             u"Mehrere sind möglich — die Reihenfolge der Auswahl ist der Vorrang im Terminplaner. Wer niemanden wählt, überlässt dem Planer die Wahl."_s,
             area_);
    refresh();
}

void PatientWizardTherapistsStep::refresh()
{
    PatientWizardViewModel* model = &vm_;
    const QList<PatientWizardPrescription> entries = vm_.state().prescriptions;
    QStringList signature;
    for (const PatientWizardPrescription& entry : entries) {
        // The chosen ids are listed in the order of selection and the offered ones as the view
        // model returns them, so a change in who is chosen, in what order or who is available
        // changes the key.
        signature << QString::number(entry.key) + u':' + QString::number(int(entry.therapyType)) + u':'
                         + therapistIds(entry.therapists) + u':' + therapistIds(vm_.selectableTherapistsFor(entry));
    }
    area_->display(signature.join(u'|'), [this, model, entries] {
        QList<std::pair<QWidget*, int>> children;
        for (const PatientWizardPrescription& entry : entries) {
            // The heading tells several prescriptions apart. With just one it is left out, as in
            // the treatments step.
            if (entries.size() > 1)
                children << std::pair{patientWizardGroupLabel(entryHeading(entry)), 8};
            const QList<Therapist> offered = model->selectableTherapistsFor(entry);
            // There is no search in this step, so an empty offer has one message. The other
            // prescriptions still get their chips.
            if (offered.isEmpty()) {
                children << std::pair{primaryNote(u"Für diesen Rezepttyp ist noch kein Therapeut hinterlegt."_s), 24};
                continue;
            }
            QList<QWidget*> chips;
            const int key = entry.key;
            for (const Therapist& therapist : offered) {
                const bool selected = std::any_of(entry.therapists.begin(), entry.therapists.end(),
                                                  [&](const Therapist& t) { return t.id == therapist.id; });
                // Trimming the joined name removes the leftover space when first or last name is
                // missing. The result is also the chip's object name and accessible name.
                const QString name = (therapist.firstName + u' ' + therapist.lastName).trimmed();
                // The callback holds its own copy of the therapist, because the list of offered
                // ones is local to the builder and gone by the time of the tap.
                chips << namedChip(name, selected,
                                              [model, key, therapist] { model->toggleTherapist(key, therapist); },
                                              scheduler_);
            }
            children << std::pair{new WrapBox(chips, 8, 8), 24};
        }
        return column(children);
    });
}

// ---- availability -------------------------------------------------------------------------------------------

PatientWizardAvailabilityStep::PatientWizardAvailabilityStep(PatientWizardViewModel& vm, std::function<void()> onSubmit,
                                                             Scheduler& scheduler, QWidget* parent)
    : PatientWizardStepView(vm, scheduler, parent)
{
    // Submitting this field calls onSubmit instead of next(), which sets it apart from the other
    // text steps. The field is not marked as required, so it may stay empty.
    field_ = new FieldText({.label = u"Wunschzeiten"_s,
                            .controller = vm.availability(),
                            .autofocus = true,
                            .onSubmitted = [onSubmit](const QString&) {
                                // An empty std::function throws when called. The check lets the
                                // page be created without a callback, and submitting then does
                                // nothing.
                                if (onSubmit)
                                    onSubmit();
                            },
                            .hint = u"z. B. mittwochs und freitags ab 17 Uhr"_s}, {.scheduler = &scheduler_});
    setShell(0xE8B5, u"Wunschzeiten"_s, u"Wann kann der Patient?"_s,
             u"Der Terminplaner sucht zuerst in diesen Zeiten. In Worten genügt: „mittwochs und freitags ab 17 Uhr\" oder „mo-fr vormittags\". Was am Patienten gespeichert ist, steht schon da — änderst du es hier, gilt es ab sofort auch dort. Wer es noch nicht weiß, lässt das Feld leer."_s,
             field_);
}

QWidget* PatientWizardAvailabilityStep::firstField() const
{
    return field_->editor();
}

// Creates the page for a step without a parent, so it belongs to the caller until it is placed in
// a widget tree. onFinish reaches just the availability page; for other steps it is dropped.
PatientWizardStepView* makePatientWizardStep(PatientWizardStep step, PatientWizardViewModel& vm, Scheduler& scheduler,
                                             std::function<void()> onFinish)
{
    // There is no default, so a compiler can point out a new step that has no page yet. A value
    // outside the enumerators ends in the null return below.
    switch (step) {
    case PatientWizardStep::name: return new PatientWizardNameStep(vm, scheduler);
    case PatientWizardStep::contact: return new PatientWizardContactStep(vm, scheduler);
    case PatientWizardStep::noActivePrescription: return new PatientWizardNoPrescriptionStep(vm, scheduler);
    case PatientWizardStep::prescriptionForm: return new PatientWizardPrescriptionFormStep(vm, scheduler);
    case PatientWizardStep::prescriptions: return new PatientWizardPrescriptionsStep(vm, scheduler);
    case PatientWizardStep::treatments: return new PatientWizardTreatmentsStep(vm, scheduler);
    case PatientWizardStep::therapists: return new PatientWizardTherapistsStep(vm, scheduler);
    case PatientWizardStep::availability: return new PatientWizardAvailabilityStep(vm, std::move(onFinish), scheduler);
    }
    return nullptr;
}
