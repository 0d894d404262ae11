/*
 * Builds the pages of the set-up wizard and keeps them in step with the view model.
 * makeOnboardingStep picks the class for a step; its constructor builds the body once and passes
 * it to setShell, which adds the heading and installs the layout. Input flows to the view model
 * through text controllers and setter calls, and refresh() carries state back into the existing
 * widgets, so a page need not be rebuilt while someone types. Pages with parts that depend on
 * state call refresh() at the end of their constructor to fill them the first time. The pages keep
 * references and plain pointers to the view model and the scheduler, so both must outlive them.
 */
#include "app/ui/office/screens/onboarding/onboarding_steps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/office/screens/onboarding/onboarding_step_parts.h"
#include "app/ui/office/screens/onboarding/onboarding_summary.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/legal_texts.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/wizard/wizard_choice_card.h"
#include "app/ui/shared/views/wizard/wizard_choice_chip.h"
#include "app/ui/shared/views/wizard/wizard_step_shell.h"

using namespace Qt::StringLiterals;
using Field = OnboardingViewModel::Field;
using namespace onboarding_parts;

namespace {

// The field works on the controller the view model hands out for it, so the page keeps no copy of
// the text. The keyboard value is a hint to the input method and not a check of what is entered.
FieldText* textField(OnboardingViewModel& vm, Field field, const QString& label,
                     Qt::InputMethodHints keyboard = Qt::ImhNone, const QString& hint = {})
{
    return new FieldText({.label = label, .controller = vm.textController(field), .keyboardType = keyboard, .hint = hint});
}

// Compares with '0' to '9' instead of using QChar::isDigit, which would also accept digits of
// other scripts. With a limit of 6, "12a 345678" becomes "123456": the letter and the space are
// dropped, then 7 and 8 find the result full.
QString digitsOnly(const QString& text, int maxLength)
{
    QString digits;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9' && digits.size() < maxLength)
            digits += c;
    }
    return digits;
}

// QLineEdit asks its style which character stands for hidden text, so a proxy style answers that
// one question and passes every other hint on to the base style.
class BulletStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Keeps a PIN editor in its large spaced digits: the field re-applies its own text style on every focus
// change, so the look is put back after each font change.
class PinLook final : public QObject {
public:
    // The editor is the parent, so this object is deleted with it and line_ stays valid for as
    // long as events arrive.
    explicit PinLook(QLineEdit* line) : QObject(line), line_(line)
    {
        // Each hidden digit shows as a bullet.
        auto* style = new BulletStyle;
        // QWidget::setStyle does not take ownership. As a child of this object the style is
        // deleted along with the editor instead of leaking.
        style->setParent(this);
        line->setStyle(style);
        // Starts from the editor's own font, so the family stays as the theme set it and just
        // size, weight and spacing are replaced.
        font_ = line->font();
        font_.setPixelSize(22);
        font_.setBold(true);
        font_.setLetterSpacing(QFont::AbsoluteSpacing, 12);
        line->setFont(font_);
        // Installed after the first setFont, so the filter handles later font changes and not the
        // one made here.
        line->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // setFont itself raises another FontChange while this one is being handled. The comparison
        // ends that: on the nested event the font already equals font_ and nothing more is set.
        if (watched == line_ && event->type() == QEvent::FontChange && line_->font() != font_)
            line_->setFont(font_);
        // Returning false lets the editor process the event too; the filter adds to the handling
        // and does not replace it.
        return false;
    }

private:
    QLineEdit* line_;
    QFont font_;
};

// The formatter removes everything but digits and cuts the text to six. setMaxLength repeats the
// limit in the editor itself, so the two numbers must be changed together.
FieldText* pinField(OnboardingViewModel& vm, Field field, const QString& label, bool autofocus)
{
    auto* input = new FieldText({.label = label,
                                 .controller = vm.textController(field),
                                 .keyboardType = Qt::ImhDigitsOnly,
                                 .autofocus = autofocus,
                                 .inputFormatters = {[](const QString& typed) { return digitsOnly(typed, 6); }},
                                 .obscureText = true});
    // Without a line editor the field still works with the formatter's limit, but gets neither the
    // second limit nor the PIN look.
    if (QLineEdit* line = input->lineEdit()) {
        line->setMaxLength(6);
        // Not stored anywhere because the editor owns it from here on.
        new PinLook(line);
    }
    return input;
}


} // namespace

// ---- area and shell -----------------------------------------------------------------------------------------

OnboardingStepView::OnboardingStepView(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), vm_(vm), scheduler_(scheduler)
{
}

// To be called once per page, when the body is complete: it installs the page's layout, and Qt
// refuses a second layout on a widget that already has one.
void OnboardingStepView::setShell(Symbol icon, const QString& eyebrow, const QString& title,
                                  const QString& description, QWidget* body)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new WizardStepShell(icon, eyebrow, title, description, body));
}

// A new step needs its case here as well as its class. No parent is passed, so placing the page
// and thereby giving it an owner is up to the caller.
OnboardingStepView* makeOnboardingStep(OnboardingStep step, OnboardingViewModel& vm, Scheduler& scheduler)
{
    switch (step) {
    case OnboardingStep::welcome: return new OnboardingWelcomeStep(vm, scheduler);
    case OnboardingStep::privacy: return new OnboardingPrivacyStep(vm, scheduler);
    case OnboardingStep::startMode: return new OnboardingStartModeStep(vm, scheduler);
    case OnboardingStep::practice: return new OnboardingPracticeStep(vm, scheduler);
    case OnboardingStep::salutation: return new OnboardingSalutationStep(vm, scheduler);
    case OnboardingStep::billing: return new OnboardingBillingStep(vm, scheduler);
    case OnboardingStep::deadlines: return new OnboardingDeadlinesStep(vm, scheduler);
    case OnboardingStep::duration: return new OnboardingDurationStep(vm, scheduler);
    case OnboardingStep::slotLength: return new OnboardingSlotLengthStep(vm, scheduler);
    case OnboardingStep::team: return new OnboardingTeamStep(vm, scheduler);
    case OnboardingStep::therapists: return new OnboardingTherapistsStep(vm, scheduler);
    case OnboardingStep::workingHours: return new OnboardingWorkingHoursStep(vm, scheduler);
    case OnboardingStep::pin: return new OnboardingPinStep(vm, scheduler);
    case OnboardingStep::import: return new OnboardingImportStep(vm, scheduler);
    case OnboardingStep::calendarImport: return new OnboardingCalendarStep(vm, scheduler);
    case OnboardingStep::bankConnect: return new OnboardingBankStep(vm, scheduler);
    case OnboardingStep::domainConnect: return new OnboardingDomainStep(vm, scheduler);
    case OnboardingStep::done: return new OnboardingDoneStep(vm, scheduler);
    }
    // A value without a case still yields a page, so the caller need not handle null.
    return new OnboardingWelcomeStep(vm, scheduler);
}

// ---- welcome and privacy ------------------------------------------------------------------------------------

OnboardingWelcomeStep::OnboardingWelcomeStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    // This local name hides the shared infoRow inside the constructor. It differs in taking a
    // symbol and a title, and it holds the text to one line so the three rows keep the same
    // height.
    const auto infoRow = [](Symbol icon, const QString& title, const QString& text) {
        return tintedRow(icon, new TextTitleSmall(title, {.dark = true}),
                         new TextBodySmall(text, {.maxLines = 1, .dark = true}));
    };
    auto* body = column({infoRow(kPractice, u"Deine Praxis und Ansprache"_s, u"Name, Adresse und wie du Patienten ansprichst."_s),
                         infoRow(kBilling, u"Termine und Abrechnung"_s,
                                 u"Kasse oder privat, feste oder dynamische Termindauer."_s),
                         infoRow(kTeam, u"Team und Patienten"_s,
                                 u"Wer behandelt — und deine Bestandspatienten importieren."_s)},
                        8);
    setShell(kWelcome, u"Willkommen"_s, u"Schön, dass du da bist."_s,
             u"In ein paar kurzen Schritten richten wir deine Praxis ein. Wir fragen nur das Nötigste — alles lässt sich später jederzeit ändern. Jeder Schritt kann übersprungen werden."_s,
             body);
}

// The page shows the two texts and has no input of its own: nothing in the body records the
// consent.
OnboardingPrivacyStep::OnboardingPrivacyStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    auto* box = new TintedBox(0.06, 0.18, 16);
    // Between 240 and 380 high, the box lets the long texts scroll inside it instead of stretching
    // the whole page.
    box->setMaximumHeight(380);
    box->setMinimumHeight(240);
    auto* boxLayout = new QVBoxLayout(box);
    // Child widgets paint over their parent, so a margin of 1 keeps the scroll area off the border
    // that TintedBox draws.
    boxLayout->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"OnboardingLegalText"_s);
    // Makes the texts follow the width of the viewport and wrap there. With the horizontal bar
    // switched off, lines wider than the box could otherwise not be reached.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto* texts = new QWidget;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(16, 16, 16, 16);
    textColumn->setSpacing(0);
    for (QWidget* section : privacyPolicySections())
        textColumn->addWidget(section);
    // The column's spacing is 0, so this is the one gap it adds, setting the terms apart from the
    // privacy policy.
    textColumn->addSpacing(32);
    for (QWidget* section : termsSections())
        textColumn->addWidget(section);
    // Comes after the layout is set and filled, because QScrollArea expects the widget to have its
    // layout by then.
    scroll->setWidget(texts);
    // Must follow setWidget, which switches the background fill on. Together with the same setting
    // on the viewport it lets the tint of the box show through.
    texts->setAutoFillBackground(false);
    boxLayout->addWidget(scroll);
    setShell(kPrivacy, u"Rechtliches"_s, u"Datenschutz und Nutzungsbedingungen"_s,
             u"Um lumrik zu nutzen, ist die Zustimmung zu beiden erforderlich. Der vollständige Text steht im Feld unten."_s,
             box);
}

// ---- choice cards -------------------------------------------------------------------------------------------

QWidget* OnboardingCardsStep::buildCards(QList<Choice> choices, int spacing, QWidget* below)
{
    // A Choice carries two functions: selected reads the view model to tell whether the card is
    // marked, choose writes the tapped value into it. The tap handler does no marking of its own;
    // refresh() does that from the state, so the marks follow the view model even when something
    // else changes it.
    QList<QWidget*> children;
    OnboardingViewModel* model = &vm_;
    for (Choice& choice : choices) {
        // Copied into the tap handler because the list of choices is gone when this function
        // returns, long before a card is tapped.
        auto choose = choice.choose;
        auto* card = new WizardChoiceCard(choice.icon, choice.title, choice.subtitle, choice.selected(vm_),
                                          [model, choose] { choose(*model); }, scheduler_);
        card->setObjectName(choice.title);
        card->setAccessibleName(choice.title);
        // Remembered for refresh() and cards(). Entries are appended, so a page should build its
        // cards once.
        cards_.append({card, choice.selected});
        children << card;
    }
    auto* cards = column(children, spacing);
    if (!below)
        return cards;
    // No spacing between the two: the widget below brings its own distance, so while it is empty
    // no gap remains under the cards.
    return column({cards, below}, 0);
}

void OnboardingCardsStep::refresh()
{
    for (const auto& [card, selected] : cards_) {
        // The pointer is tested because a card may have been destroyed, and setSelected is called
        // on a real change alone. Moving from one marked card to another thus touches two cards
        // and leaves the rest as they are.
        if (card && card->isSelected() != selected(vm_))
            card->setSelected(selected(vm_));
    }
}

// In the order they were built, leaving out cards that no longer exist.
QList<WizardChoiceCard*> OnboardingCardsStep::cards() const
{
    QList<WizardChoiceCard*> list;
    for (const auto& entry : cards_) {
        if (entry.first)
            list << entry.first.data();
    }
    return list;
}

OnboardingStartModeStep::OnboardingStartModeStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingCardsStep(vm, scheduler, parent)
{
    // The two tests are independent, so no card is marked while startMode equals neither value.
    QWidget* body = buildCards(
        {{kDemo, u"Demo-Praxis öffnen"_s,
          u"Sofort startklar mit Beispiel-Therapeuten, 50 Patienten und Terminen — perfekt zum Ausprobieren."_s,
          [](const OnboardingViewModel& m) { return m.state().startMode == StartMode::demo; },
          [](OnboardingViewModel& m) { m.setStartMode(StartMode::demo); }},
         {kOwn, u"Eigene Praxis einrichten"_s,
          u"In wenigen Schritten deine Praxisdaten, Therapeuten und Einstellungen anlegen."_s,
          [](const OnboardingViewModel& m) { return m.state().startMode == StartMode::own; },
          [](OnboardingViewModel& m) { m.setStartMode(StartMode::own); }}},
        8);
    setShell(kStart, u"Start"_s, u"Wie möchtest du loslegen?"_s,
             u"Schau dir lumrik mit einer fertigen Demo-Praxis an oder richte gleich deine eigene Praxis ein. Später lässt sich alles ändern."_s,
             body);
}

OnboardingSalutationStep::OnboardingSalutationStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingCardsStep(vm, scheduler, parent)
{
    // The prefilled salutation is not shown as chosen: only a tap on this page marks a card.
    QWidget* body = buildCards(
        {{kPeople, u"Du"_s, u"Locker und persönlich. „Hallo Maria, dein Termin ist am Dienstag um 9:00 Uhr.\""_s,
          [](const OnboardingViewModel& m) {
              // With a formal salutation prefilled and salutationChosen still false, both cards
              // stay unmarked. Testing the salutation alone would mark "Sie" before anyone had
              // tapped it.
              return m.state().salutationChosen && m.state().salutation == Salutation::informal;
          },
          [](OnboardingViewModel& m) { m.setSalutation(Salutation::informal); }},
         {kPerson, u"Sie"_s,
          u"Formell und klassisch. „Guten Tag Frau Weber, Ihr Termin ist am Dienstag um 9:00 Uhr.\""_s,
          [](const OnboardingViewModel& m) {
              return m.state().salutationChosen && m.state().salutation == Salutation::formal;
          },
          [](OnboardingViewModel& m) { m.setSalutation(Salutation::formal); }}},
        8);
    setShell(kSalutation, u"Tonalität"_s, u"Wie möchtest du deine Patienten ansprechen?"_s,
             u"Das legt fest, wie lumrik in Erinnerungen, E-Mails und Bestätigungen mit deinen Patienten spricht."_s,
             body);
}

OnboardingBillingStep::OnboardingBillingStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingCardsStep(vm, scheduler, parent)
{
    // Builds both functions from one value, so the card that is marked and the value that is
    // stored cannot drift apart. The value is captured by copy, as the parameter no longer exists
    // when the functions run.
    const auto choice = [](Symbol icon, const QString& title, const QString& subtitle, BillingChoice value) {
        return Choice{icon, title, subtitle,
                      [value](const OnboardingViewModel& m) { return m.state().billing == value; },
                      [value](OnboardingViewModel& m) { m.setBilling(value); }};
    };
    QWidget* body = buildCards(
        {choice(kWallet, u"Gesetzlich und privat"_s, u"Kassenrezepte und private Selbstzahler — der Normalfall."_s,
                BillingChoice::both),
         choice(kPerson, u"Nur privat"_s, u"Ausschließlich Privatpatienten und Selbstzahler."_s,
                BillingChoice::privateOnly),
         choice(kHealth, u"Nur gesetzlich"_s, u"Ausschließlich Kassenpatienten mit Heilmittelverordnung."_s,
                BillingChoice::statutoryOnly)},
        8);
    setShell(kBilling, u"Abrechnung"_s, u"Behandelst du gesetzlich, privat — oder beides?"_s,
             u"Damit richten wir die passenden Rezept- und Rechnungsvorlagen für dich ein."_s, body);
}

OnboardingDurationStep::OnboardingDurationStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingCardsStep(vm, scheduler, parent)
{
    // The cards stand for presets and not for minutes, since the last one has no fixed length.
    // This page reads durationPreset, whereas the calendar grid has its own page and its own
    // value, slotMinutes.
    const auto choice = [](Symbol icon, const QString& title, const QString& subtitle, AppointmentDurationPreset value) {
        return Choice{icon, title, subtitle,
                      [value](const OnboardingViewModel& m) { return m.state().durationPreset == value; },
                      [value](OnboardingViewModel& m) { m.setDurationPreset(value); }};
    };
    QWidget* body = buildCards(
        {choice(kHourglass, u"20 Minuten"_s, u"Kurze Termine."_s, AppointmentDurationPreset::always20Minutes),
         choice(kDuration, u"30 Minuten"_s, u"Die häufigste Termindauer."_s, AppointmentDurationPreset::alwaysHalfHour),
         choice(kHistory, u"1 Stunde"_s, u"Längere Termine."_s, AppointmentDurationPreset::alwaysHour),
         choice(kTune, u"Dynamisch je Behandlung"_s, u"Die Dauer ergibt sich aus den gebuchten Leistungen — KG, MT usw."_s,
                AppointmentDurationPreset::basedOnTreatments)},
        8);
    setShell(kDuration, u"Terminplanung"_s, u"Wie lange ist die Standarddauer eines Termins?"_s,
             u"Das bestimmt, wie lang lumrik einen Termin standardmäßig anlegt. Einzelne Termine kannst du später anpassen."_s,
             body);
}

// ---- practice -----------------------------------------------------------------------------------------------

OnboardingPracticeStep::OnboardingPracticeStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    // The handlers below capture this pointer and not the constructor's parameter.
    OnboardingViewModel* model = &vm;
    name_ = textField(vm, Field::practiceName, u"Praxisname"_s, Qt::ImhNone, u"z. B. Physiotherapie am Sonnenweg"_s);
    auto* zip = textField(vm, Field::zip, u"PLZ"_s, Qt::ImhDigitsOnly);
    auto* city = textField(vm, Field::city, u"Ort"_s);
    // Built directly instead of through textField, which has no place for a suggestion handler. It
    // is kept in a member because refresh() replaces its suggestions.
    street_ = new FieldText({.label = u"Straße"_s,
                             .controller = vm.textController(Field::street),
                             .onSuggestionSelected =
                                 [model](const QString& name) {
                                     // The first suggestion of that name.
                                     for (const Street& street : model->streetSuggestions()) {
                                         if (street.name == name) {
                                             model->selectStreet(street);
                                             // The field reports just a name, so the street is
                                             // looked up again in the current suggestions; if it
                                             // is no longer among them, nothing is selected.
                                             // Leaving at once keeps the loop from reading on in a
                                             // list that the selection may have changed, and makes
                                             // the first of several streets with the same name
                                             // win.
                                             return;
                                         }
                                     }
                                 }});
    houseNumber_ = textField(vm, Field::houseNumber, u"Nr."_s);
    auto* phone = textField(vm, Field::phone, u"Telefonnummer"_s, Qt::ImhDialableCharactersOnly);
    auto* email = textField(vm, Field::email, u"E-Mail-Adresse"_s, Qt::ImhEmailCharactersOnly);
    auto* website = textField(vm, Field::website, u"Webseite"_s, Qt::ImhUrlCharactersOnly);
    auto* note = infoRow(u"Alle Angaben sind optional und später im Bereich \"Praxis\" änderbar."_s);
    auto* body = column({name_, row({{zip, 1}, {city, 3}}, 16), row({{street_, 3}, {houseNumber_, 1}}, 16), phone, email,
                         website},
                        8);
    auto* page = column({body, note}, 16);
    // With the page as context, the connection ends when the page is destroyed, so a later request
    // cannot reach a deleted field. Targets other than the house number are ignored here.
    connect(&vm, &OnboardingViewModel::focusRequested, this, [this](OnboardingViewModel::FocusTarget target) {
        if (target == OnboardingViewModel::FocusTarget::houseNumber && houseNumber_->editor())
            houseNumber_->editor()->setFocus();
    });
    setShell(kPractice, u"Deine Praxis"_s, u"Wie heißt deine Praxis?"_s,
             u"Der Name erscheint auf Rechnungen und in E-Mails an deine Patienten."_s, page);
    // Shows suggestions the view model may already hold when the page is opened.
    refresh();
}

void OnboardingPracticeStep::refresh()
{
    // Different streets may share a name, and the field shows names alone. Each name is listed
    // once, in the order of the suggestions, which matches the lookup that takes the first hit.
    QStringList streets;
    for (const Street& street : vm_.streetSuggestions()) {
        if (!streets.contains(street.name))
            streets << street.name;
    }
    // Refreshes also come for changes that have nothing to do with streets; the comparison spares
    // the field an update while someone is typing in it.
    if (street_->options().suggestions != streets) {
        // update takes a complete set of options, so the current ones are copied and one entry is
        // replaced. A fresh set would lose the label, the controller and the selection handler.
        FieldTextOptions options = street_->options();
        options.suggestions = streets;
        street_->update(std::move(options));
    }
}

// Returns the inner editor and not the surrounding field, as the editor is what takes the text
// input.
QWidget* OnboardingPracticeStep::firstField() const
{
    return name_->editor();
}

// ---- deadlines and slots ------------------------------------------------------------------------------------

OnboardingDeadlinesStep::OnboardingDeadlinesStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    auto* reminder = textField(vm, Field::paymentReminderDays, u"Zahlungserinnerung nach (Tagen)"_s, Qt::ImhDigitsOnly);
    auto* dunning = textField(vm, Field::dunningDays, u"Mahnung nach weiteren (Tagen)"_s, Qt::ImhDigitsOnly);
    // The fee asks for a formatted-number keyboard because an amount may need a decimal separator;
    // the two periods are whole days and get digits.
    auto* fee = textField(vm, Field::dunningFee, u"Mahngebühr (€)"_s, Qt::ImhFormattedNumbersOnly);
    first_ = reminder->editor();
    // The note matters because the periods add up: by its rule, entries of 14 and 10 put the
    // dunning letter 24 days after the invoice date.
    auto* body = column({reminder, dunning, fee,
                         infoRow(u"Die Zahlungserinnerung zählt ab Rechnungsdatum, die Mahnung ab der Erinnerung. Mahngebühr 0 € = keine Gebühr."_s)},
                        8);
    setShell(kDeadlines, u"Abrechnung"_s, u"Wann sollen Erinnerung und Mahnung rausgehen?"_s,
             u"Für Privatrechnungen verschickt lumrik automatisch Zahlungserinnerungen und Mahnungen. Die Fristen und die Mahngebühr kannst du später in der Abrechnung anpassen."_s,
             body);
}

OnboardingSlotLengthStep::OnboardingSlotLengthStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    OnboardingViewModel* model = &vm;
    QList<QWidget*> chips;
    // These are the grids on offer. If slotMinutes holds another number, no chip is marked.
    for (int minutes : {20, 30, 60}) {
        auto* chip = namedChip(QString::number(minutes) + u" Min."_s, vm.state().slotMinutes == minutes,
                               [model, minutes] { model->setSlotMinutes(minutes); }, scheduler);
        // Keeps each chip with its minutes, so refresh() can compare numbers and need not read
        // them back from the label.
        chips_.append({chip, minutes});
        chips << chip;
    }
    auto* body = column({new WrapBox(chips, 10, 10),
                         infoRow(u"Zwischen zwei Terminen kannst du später eine Pufferzeit einstellen."_s)},
                        16);
    setShell(kSlots, u"Terminplanung"_s, u"In welchem Raster planst du Termine?"_s,
             u"Das Raster bestimmt das Zeitgitter im Kalender und die auswählbaren Startzeiten bei der Online-Buchung — unabhängig von der Termindauer."_s,
             body);
}

// Sets every chip that still exists from the state, so choosing a new grid also clears the mark of
// the previous one.
void OnboardingSlotLengthStep::refresh()
{
    for (const auto& [chip, minutes] : chips_) {
        if (chip)
            chip->setSelected(vm_.state().slotMinutes == minutes);
    }
}

// ---- team and therapists ------------------------------------------------------------------------------------

OnboardingTeamStep::OnboardingTeamStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingCardsStep(vm, scheduler, parent)
{
    // Created before the cards because buildCards places it under them. It starts empty and is
    // filled by refresh().
    count_ = new WizardArea;
    const auto choice = [](Symbol icon, const QString& title, const QString& subtitle, TeamChoice value) {
        return Choice{icon, title, subtitle, [value](const OnboardingViewModel& m) { return m.state().team == value; },
                      [value](OnboardingViewModel& m) { m.setTeam(value); }};
    };
    QWidget* body = buildCards({choice(kPerson, u"Ich arbeite allein"_s, u"Eine Person behandelt."_s, TeamChoice::solo),
                                choice(kTeam, u"Wir sind ein Team"_s, u"Mehrere Therapeuten behandeln."_s, TeamChoice::team)},
                               8, count_);
    setShell(kTeam, u"Dein Team"_s, u"Arbeitest du allein oder im Team?"_s,
             u"So wissen wir, ob wir Arbeitszeiten für eine oder mehrere Personen anlegen."_s, body);
    // Needed when the page is opened with a team already chosen: the question about the number
    // then shows from the start.
    refresh();
}

void OnboardingTeamStep::refresh()
{
    // This override replaces the one for the cards, so the marks of "allein" and "Team" would stop
    // following the state without this call.
    OnboardingCardsStep::refresh();
    const OnboardingState& state = vm_.state();
    const bool team = state.team == TeamChoice::team;
    OnboardingViewModel* model = &vm_;
    Scheduler* scheduler = &scheduler_;
    // The key holds all that the content depends on: "none" without a team, "team-3" for a team of
    // three. The count belongs in it because the builder decides which chip is marked; without it,
    // two different counts would share a key.
    count_->display(team ? u"team-"_s + QString::number(state.teamCount) : u"none"_s, [team, model, scheduler] {
        // The cast gives both returns the type QWidget*; a bare nullptr would keep the lambda's
        // return type from being deduced.
        if (!team)
            return static_cast<QWidget*>(nullptr);
        QList<QWidget*> chips;
        for (int count : {2, 3, 4, 5}) {
            // The last chip stores 5 and stands for five or more. A count above 5 in the state
            // would mark no chip.
            const QString label = count == 5 ? u"5+"_s : QString::number(count);
            chips << namedChip(label, model->state().teamCount == count, [model, count] { model->setTeamCount(count); },
                               *scheduler);
        }
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        // The distance of 20 to the cards belongs to this box, so it disappears together with the
        // question.
        layout->setContentsMargins(0, 20, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(new TextTitleSmall(u"Wie viele Therapeuten seid ihr?"_s, {.dark = true}));
        layout->addWidget(new WrapBox(chips, 10, 10));
        return box;
    });
}

// ---- PIN ----------------------------------------------------------------------------------------------------

OnboardingPinStep::OnboardingPinStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    // The first of the two fields takes the focus; the second passes false so they do not compete
    // for it.
    pin_ = pinField(vm, Field::pin, u"PIN"_s, true);
    auto* repeat = pinField(vm, Field::pinRepeat, u"PIN bestätigen"_s, false);
    // Created without text and kept in the layout; refresh() fills it and decides whether it
    // shows.
    issue_ = new TextBodySmall(QString(), {.color = ThemeHelpers::error()});
    auto* body = column({row({{pin_, 1}, {repeat, 1}}, 16), issue_}, 12);
    setShell(kPin, u"Sicherheit"_s, u"Wähle deinen PIN"_s,
             u"Mit dem 6-stelligen PIN entsperrst du lumrik, wenn die App gesperrt ist — keine drei gleichen Ziffern hintereinander, keine fortlaufende Folge und keine Jahreszahl. Lässt du beide Felder leer und drückst „Weiter\", richtest du den PIN später ein — jederzeit im Profil."_s,
             body);
    // Hides the empty message line before the page is first shown.
    refresh();
}

// The page does not judge the PIN itself: the rules in its description are wording, and the
// verdict comes from pinIssue(). A change to the rules therefore has to be made in both.
void OnboardingPinStep::refresh()
{
    const QString issue = vm_.pinIssue().value_or(QString());
    issue_->setText(issue);
    // A hidden label takes up neither height nor spacing in the column, so the fields stand
    // without a gap below them while there is no issue.
    issue_->setVisible(!issue.isEmpty());
}

QWidget* OnboardingPinStep::firstField() const
{
    return pin_->editor();
}

QString OnboardingPinStep::shownIssue() const
{
    // isVisibleTo asks whether the label would show if the page did. isVisible would be false for
    // as long as the page itself is not on screen, and an existing issue would be reported as
    // empty.
    return issue_->isVisibleTo(this) ? issue_->text() : QString();
}

// ---- done ---------------------------------------------------------------------------------------------------

OnboardingDoneStep::OnboardingDoneStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    rows_ = new WizardArea;
    setShell(kDone, u"Fertig"_s, u"Deine Praxis ist startklar!"_s,
             u"Wir haben alles eingerichtet. Hier ist deine Zusammenfassung:"_s, rows_);
    refresh();
}

void OnboardingDoneStep::refresh()
{
    // The practice name is read from the text field's content and the other values from the state,
    // so both have to be up to date when the page refreshes.
    const std::vector<OnboardingSummaryRow> rows =
        onboardingSummaryRows(vm_.state(), vm_.fieldText(Field::practiceName));
    // Joins the rows as "label=value" with '|' between them. A changed value, an added row or a
    // different order each gives a new key, so the displayed rows can be told apart from the new
    // ones.
    QStringList signature;
    for (const OnboardingSummaryRow& row : rows)
        signature << row.label + u'=' + row.value;
    // The rows are captured by copy, so the builder does not depend on this function's local
    // variable.
    rows_->display(signature.join(u'|'), [rows] {
        QList<QWidget*> widgets;
        for (const OnboardingSummaryRow& summary : rows) {
            // The symbol is chosen by comparing the German label, so a label reworded in
            // onboardingSummaryRows must be reworded here too. A label that matches nothing keeps
            // the practice symbol.
            Symbol icon = kPractice;
            if (summary.label == u"Ansprache"_s)
                icon = kSalutation;
            else if (summary.label == u"Abrechnung"_s)
                icon = kBilling;
            else if (summary.label == u"Termindauer"_s)
                icon = kDuration;
            else if (summary.label == u"Team"_s)
                icon = kTeam;
            else if (summary.label == u"Patienten"_s)
                icon = kPeople;
            else if (summary.label == u"Termine"_s)
                icon = kCalendar;
            // The label goes on top in small type and the value below as the title, the reverse of
            // the welcome page's rows, so that the user's own choices stand out.
            QWidget* widget = tintedRow(icon, new TextBodySmall(summary.label, {.dark = true}),
                                        new TextTitleSmall(summary.value, {.dark = true}));
            // Gives each row a name to find it by, such as "summary-Team".
            widget->setObjectName(u"summary-"_s + summary.label);
            widgets << widget;
        }
        return column(widgets, 8);
    });
}
