/*
 * Builds the cards of a patient's master data as Qt widgets: person, contact, insurance,
 * appointment wish, notes, preferences, referrals and administration. Each constructor takes its
 * values and callbacks, fills a column of rows and wraps it in a titled Section. In read mode most
 * rows are tappable texts that lead to editing; in edit mode they become inputs that write into
 * shared text controllers or report through callbacks. Nothing here refreshes a finished card, so
 * a changed mode, insurance type or flag shows up once a new card is built. The focus numbers
 * given to the inputs form one scale across the cards, so a new input has to be fitted in between
 * its neighbours.
 */
#include "app/ui/office/screens/patients/detail/sections/master_data_sections.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/entities/gender_label.h"
#include "app/data/entities/previous_name.h"
#include "app/data/services/patients/patient_search.h"
#include "app/ui/office/screens/shared/history/record_history_button.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/field_therapist.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace patient_detail {

namespace {

constexpr Symbol kPersonCardSymbol{0xE7FD};
constexpr Symbol kContactCardSymbol{0xE0BE};
constexpr Symbol kInsuranceCardSymbol{0xE32A};
constexpr Symbol kPreferenceCardSymbol{0xE8B8};
constexpr Symbol kNotesCardSymbol{0xE873};
constexpr Symbol kReferralCardSymbol{0xE7EF};
constexpr Symbol kAdminCardSymbol{0xE8B9};
constexpr Symbol kCalendarCardSymbol{0xE916};
constexpr Symbol kDeleteButtonSymbol{0xE872};
constexpr Symbol kMailOffSymbol{0xE0E1};

const QColor kRed(0xC3, 0x4A, 0x36);
// Filled once during static initialisation, so a later change in what statusGreen() returns
// doesn't reach the pills that use this colour.
const QColor kGreen = ThemeHelpers::statusGreen();

// The card every section of the tab sits in.
QWidget* sectionCard(QWidget* self, const QString& objectName, const QString& title, std::optional<QString> subtitle,
                     Symbol icon, QWidget* body)
{
    // Installs the outer layout on the section itself, so a constructor may call this once and
    // must not have given `self` a layout before: a QWidget accepts a single one.
    // ReferralListSection builds its Section by hand instead, because it needs a background colour
    // and a count that can't be passed through here.
    auto* layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new Section(body, {.title = title, .padding = QMargins(16, 16, 16, 16), .icon = icon,
                                    .subtitle = std::move(subtitle)});
    self->setObjectName(objectName);
    layout->addWidget(card);
    return card;
}

// Gives `body` its layout, so `body` must come without one. The margins are zero because the
// Section adds the padding of 16. The person card widens the spacing to 16 in edit mode, and the
// preferences card sets it to 0 and spaces its rows itself.
QVBoxLayout* column(QWidget* body, int spacing = 8)
{
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Puts two widgets side by side at equal stretch. The row has no parent yet; adding it to the
// card's column gives it one, and `left` and `right` already belong to the row by then, since its
// layout is installed before they are added.
QWidget* pair(QWidget* left, QWidget* right)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    line->addWidget(left, 1);
    line->addWidget(right, 1);
    return row;
}

// The label doubles as the object name. The edit-mode input for the same value mostly carries the
// same label, so a name such as "Nachname" finds the read field or the input, depending on the
// mode. An empty `onTap` is passed on as it is.
SectionReadField* readField(const QString& label, const QString& value, std::function<void()> onTap,
                            const QString& placeholder = u"Hinzufügen"_s)
{
    auto* field = new SectionReadField(label, value, {.onTap = std::move(onTap), .placeholder = placeholder});
    field->setObjectName(label);
    return field;
}

// A text input on the card's dark teal, with its place in the focus chain.
FieldText* input(FieldText::Options options, double focusOrder)
{
    // Overwrites whatever colours the caller put into the options, so setting them at a call has
    // no effect.
    options.underlineColor = ThemeHelpers::white(0.6);
    options.cursorColor = ThemeHelpers::onPrimary();
    options.textColor = ThemeHelpers::onPrimary();
    // Copied before the options are moved into the field; reading options.label afterwards would
    // take the name from a moved-from string.
    const QString label = options.label;
    auto* field = new FieldText(std::move(options));
    field->setObjectName(label);
    field->setProperty(kFocusOrderProperty, focusOrder);
    return field;
}

// Does for other widgets what input() does for text fields: object name and focus number. It
// returns the same pointer with its type kept, so a call can wrap a `new` expression right inside
// addWidget. The name is a separate argument because a generic widget has no label to read it
// from.
template<class W>
W* ordered(W* widget, const QString& name, double focusOrder)
{
    widget->setObjectName(name);
    widget->setProperty(kFocusOrderProperty, focusOrder);
    return widget;
}

// What a read field's tap does: open the editor with the focus in `inputName`, or just open it.
std::function<void()> editingAt(const std::function<void(const QString&)>& editAt, const std::function<void()>& edit,
                                const QString& inputName)
{
    // Without an `editAt` the tap falls back to the plain edit callback. If that is empty as well,
    // the result is an empty function, so a caller must test it before calling.
    if (!editAt)
        return edit;
    // Captures copies, because the read field keeps this function long after the constructor that
    // asked for it has returned. `inputName` has to equal the label of the edit-mode input, since
    // input() makes the label the object name; rename both together.
    return [editAt, inputName] { editAt(inputName); };
}

// A missing controller reads as empty text, so the cards can be built from incomplete values. The
// result is a copy of the text at this moment; a read field built from it doesn't follow later
// typing.
QString textOf(const std::shared_ptr<TextController>& controller)
{
    return controller ? controller->text() : QString();
}

// Drops the time of day, as the date fields work on calendar days. No value stays no value.
std::optional<QDate> dateOf(const std::optional<DateTime>& value)
{
    return value ? std::optional<QDate>(value->toQDate()) : std::nullopt;
}

// Returns an optional although it fills it for whatever date it gets, so that it can stand
// opposite std::nullopt in the callers' conditional expressions. It does not check the date: an
// invalid QDate has year, month and day 0, which is why callers test isValid() first.
std::optional<DateTime> dateTimeOf(const QDate& date)
{
    return DateTime::local(date.year(), date.month(), date.day());
}

QString yesNo(bool value)
{
    return value ? u"Ja"_s : u"Nein"_s;
}

// The items run false, true, so "Nein" is listed before "Ja". The callback may be empty: the
// wrapper tests it, as calling an empty std::function throws std::bad_function_call.
FieldDropDown<bool>* yesNoDropDown(const QString& label, bool value, std::function<void(bool)> onChanged, double order)
{
    auto* field = new FieldDropDown<bool>({.label = label,
                                           .items = {false, true},
                                           .value = value,
                                           .itemLabel = [](const bool& v) { return yesNo(v); },
                                           .onChanged = [onChanged](const bool& v) {
                                               if (onChanged)
                                                   onChanged(v);
                                           },
                                           .onPrimary = true});
    return ordered(field, label, order);
}

// A label filling the width and a switch, 4 above and below.
QWidget* switchRow(const QString& label, bool on, bool enabled, std::function<void(bool)> onChanged)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->addWidget(new TextBodyMedium(label, TextOptions{.color = ThemeHelpers::onPrimary()}), 1);
    auto* toggle = new SwitchDefault(on, std::move(onChanged), true);
    // The visible text is a separate widget beside the switch, so the switch itself has to be told
    // its label, both for screen readers and for lookups by object name.
    toggle->setAccessibleName(label);
    toggle->setObjectName(label);
    toggle->setEnabled(enabled);
    line->addWidget(toggle);
    return row;
}

} // namespace

// No title gives an empty text, which differs from TitleType::empty: that is a value of its own
// and gets its label from titleTypeLabel.
QString titleLabel(const std::optional<TitleType>& title)
{
    return title ? titleTypeLabel(*title) : QString();
}

// Returns an empty string when there are no earlier names, so used as a tooltip it shows nothing.
// Two earlier names A and B give "Früher: A, B", in the order of the patient's list.
QString previousNamesHint(const Patient& patient)
{
    const QList<PreviousName> names = patient.previousNamesList();
    if (names.isEmpty())
        return QString();
    QStringList full;
    for (const PreviousName& name : names)
        full << name.fullName();
    return u"Früher: "_s + full.join(u", "_s);
}

QString addressLine(const QString& street, const QString& houseNumber, const QString& zip, const QString& city)
{
    QStringList lines;
    // Trimming removes the joining blank when one half is missing: street "Ring" with no house
    // number gives "Ring", not "Ring ". Empty lines drop out, so a city alone leaves no leading
    // comma. A second line equal to the first is dropped too: "Ring", "5", "12345", "Stadt" give
    // "Ring 5, 12345 Stadt", while street and city both "Stadt", with neither number nor postcode,
    // give a single "Stadt".
    for (const QString& line : {(street + u' ' + houseNumber).trimmed(), (zip + u' ' + city).trimmed()}) {
        if (!line.isEmpty() && !lines.contains(line))
            lines << line;
    }
    return lines.join(u", "_s);
}

// One filled contact is enough to turn the highlight off, and blanks alone don't count as filled.
// Both contact fields therefore light up together or not at all.
bool contactHighlighted(bool highlightMissingFields, const QString& email, const QString& phone)
{
    return highlightMissingFields && email.trimmed().isEmpty() && phone.trimmed().isEmpty();
}

// std::nullopt means the pair is acceptable. Phone " " with an empty e-mail yields the message; a
// phone number alone or an e-mail alone passes. Whether the e-mail is well formed is not looked at
// here.
std::optional<QString> contactRule(const QString& phone, const QString& email)
{
    if (phone.trimmed().isEmpty() && email.trimmed().isEmpty())
        return u"Telefon oder E-Mail erforderlich"_s;
    return std::nullopt;
}

// Without a birth date the picker starts on 1 January fifteen years back: with the clock in 2024
// that is 1 January 2009. The fixed day exists in every year, whereas keeping today's could ask
// for 29 February in a year that has none. The clock is passed in so that the result can be
// pinned.
QDate birthDatePickerStart(const std::optional<DateTime>& birthDate, const Clock& clock)
{
    if (birthDate)
        return birthDate->toQDate();
    return QDate(DateTime::now(clock).toQDate().year() - 15, 1, 1);
}

// Uses a fixed pattern rather than the locale: 5 March 2024 becomes "05.03.2024". No date gives an
// empty text.
QString dayMonthYear(const std::optional<DateTime>& date)
{
    return date ? date->toQDate().toString(u"dd.MM.yyyy"_s) : QString();
}

// --- Person ---

PersonSection::PersonSection(Values values, Callbacks callbacks, QWidget* parent) : QWidget(parent)
{
    auto* body = new QWidget;
    // Inputs get twice the spacing of read rows. The mode is decided here once for the whole card.
    QVBoxLayout* rows = column(body, values.editMode ? 16 : 8);
    const auto edit = callbacks.editPatient;
    if (!values.editMode) {
        // Title and gender open the editor without naming an input, while the two names below ask
        // for the focus in their own field. The birth date goes a third way: its tap calls
        // pickBirthDate instead of the edit callback.
        rows->addWidget(pair(readField(u"Titel"_s, titleLabel(values.title), edit),
                             readField(u"Geschlecht"_s, genderTypeLabel(values.gender, QString()), edit)));
        SectionReadField* first =
            readField(u"Vorname"_s, textOf(values.firstName), editingAt(callbacks.editAt, edit, u"Vorname"_s));
        SectionReadField* last =
            readField(u"Nachname"_s, textOf(values.lastName), editingAt(callbacks.editAt, edit, u"Nachname"_s));
        first->setToolTip(values.nameHint);
        last->setToolTip(values.nameHint);
        rows->addWidget(pair(first, last));
        rows->addWidget(new SectionDivider);
        // The age is appended to the formatted date and depends on the clock, so `values.clock`
        // must not be null when a birth date is set. Without a birth date, or in edit mode, the
        // pointer isn't touched.
        const QString birth = values.birthDate ? DateTimeFormatting::formattedDate(*values.birthDate)
                                                     + ageSuffix(*values.birthDate, *values.clock)
                                               : QString();
        rows->addWidget(readField(u"Geburtsdatum"_s, birth, callbacks.pickBirthDate));
    } else {
        // The drop-down's item type is std::optional<TitleType>, hence the loop that wraps each
        // plain value. TitleType::empty is an ordinary entry at the end of the list, through which
        // a title can be taken back.
        QList<std::optional<TitleType>> titles;
        for (TitleType title : {TitleType::herr, TitleType::frau, TitleType::dr, TitleType::profDr, TitleType::drMed,
                                TitleType::prof, TitleType::empty})
            titles << title;
        // The lambda copies this one function, because `callbacks` is a constructor parameter and
        // gone by the time the user picks something. The same pattern recurs for the other
        // callbacks below; the test before the call lets a caller leave one unset.
        const auto updateTitle = callbacks.updateTitle;
        // The value is an optional inside an optional: the outer one says whether something is
        // selected, the inner one is the item type. Passing an unset title straight in would
        // produce a filled outer optional holding an empty item, that is, a selection that isn't
        // in the list. The conditional turns it into "nothing selected". Gender and insurance type
        // follow the same scheme.
        rows->addWidget(ordered(new FieldDropDown<std::optional<TitleType>>(
                                    {.label = u"Titel"_s,
                                     .items = titles,
                                     .value = values.title ? std::optional<std::optional<TitleType>>(values.title) : std::nullopt,
                                     .itemLabel = [](const std::optional<TitleType>& t) { return titleLabel(t); },
                                     .onChanged = [updateTitle](const std::optional<TitleType>& t) {
                                         if (updateTitle)
                                             updateTitle(t);
                                     },
                                     .onPrimary = true}),
                                u"Titel"_s, 1));
        const auto updateGender = callbacks.updateGender;
        // The three items contain no entry for "not set", so an unset gender shows as no selection
        // rather than as a fourth choice.
        rows->addWidget(ordered(new FieldDropDown<std::optional<GenderType>>(
                                    {.label = u"Geschlecht"_s,
                                     .items = {GenderType::male, GenderType::female, GenderType::diverse},
                                     .value = values.gender ? std::optional<std::optional<GenderType>>(values.gender) : std::nullopt,
                                     .itemLabel = [](const std::optional<GenderType>& g) { return genderTypeLabel(g, QString()); },
                                     .onChanged = [updateGender](const std::optional<GenderType>& g) {
                                         if (updateGender)
                                             updateGender(g);
                                     },
                                     .onPrimary = true}),
                                u"Geschlecht"_s, 2));
        // Holds at most one entry. A missing suggestion and an empty one are treated alike, so no
        // blank line is offered.
        QStringList suggestions;
        if (values.firstNameSuggestion && !values.firstNameSuggestion->isEmpty())
            suggestions << *values.firstNameSuggestion;
        const auto selectName = callbacks.selectName;
        rows->addWidget(input({.label = u"Vorname"_s,
                               .controller = values.firstName,
                               .suggestions = suggestions,
                               .onSuggestionSelected = [selectName](const QString& name) {
                                   if (selectName)
                                       selectName(name);
                               },
                               .tooltip = values.nameHint,
                               .highlightWhenEmpty = values.highlightMissingFields,
                               .isRequired = true},
                              3));
        rows->addWidget(input({.label = u"Nachname"_s,
                               .controller = values.lastName,
                               .tooltip = values.nameHint,
                               .highlightWhenEmpty = values.highlightMissingFields,
                               .isRequired = true},
                              4));
        const auto updateBirthDate = callbacks.updateBirthDate;
        // An invalid QDate stands for "no date" and is reported as std::nullopt. Converting it
        // instead would build a DateTime from zeros.
        rows->addWidget(ordered(new FieldDate({.label = u"Geburtsdatum"_s,
                                               .value = dateOf(values.birthDate),
                                               .onChanged = [updateBirthDate](QDate date) {
                                                   if (updateBirthDate)
                                                       updateBirthDate(date.isValid() ? dateTimeOf(date) : std::nullopt);
                                               },
                                               .isBirthDate = true,
                                               .highlightWhenEmpty = values.highlightMissingFields,
                                               .onPrimary = true}),
                                u"Geburtsdatum"_s, 5));
    }
    sectionCard(this, u"PersonSection"_s, u"Person"_s, u"Persönliche Angaben"_s, kPersonCardSymbol, body);
}

// --- Contact and address ---

AddressSection::AddressSection(Values values, Callbacks callbacks, QWidget* parent) : QWidget(parent)
{
    auto* body = new QWidget;
    QVBoxLayout* rows = column(body);
    const auto edit = callbacks.editPatient;
    // Worked out once from the controllers' texts at build time and used for both contact inputs.
    // Typing into one of them doesn't change it within this card.
    const bool highlight = contactHighlighted(values.highlightMissingFields, textOf(values.email), textOf(values.phone));
    if (!values.editMode) {
        // Captures by reference, which holds because it is called only while the constructor runs.
        // What it returns owns its copies and can be kept by the fields.
        const auto at = [&](const QString& inputName) { return editingAt(callbacks.editAt, edit, inputName); };
        // E-mail and phone use a read-only input even in read mode, so the field still knows that
        // it holds an e-mail or a phone number. The way to editing is then `onEdit` instead of a
        // read field's tap. The focus number 0 marks no place among the numbered inputs.
        rows->addWidget(input({.label = u"E-Mail"_s, .controller = values.email, .readOnly = true, .isEmail = true,
                               .onEdit = at(u"E-Mail"_s)},
                              0));
        rows->addWidget(input({.label = u"Telefonnummer"_s, .controller = values.phone, .readOnly = true,
                               .isPhone = true, .onEdit = at(u"Telefonnummer"_s)},
                              0));
        // Four controllers are shown as one line, and a tap leads to the first of the street
        // inputs, "Straße". With all four empty the line is empty and the placeholder is left to
        // show.
        rows->addWidget(readField(u"Adresse"_s,
                                  addressLine(textOf(values.street), textOf(values.houseNumber), textOf(values.zip),
                                              textOf(values.city)),
                                  at(u"Straße"_s)));
        rows->addWidget(new SectionDivider);
        rows->addWidget(readField(u"Hausarzt"_s, textOf(values.doctor), at(u"Hausarzt"_s)));
    } else {
        // Shared copies of the controllers. The phone validator below captures the e-mail's, which
        // keeps it alive with the field and lets the rule read the current e-mail text when it
        // runs, not the text from build time.
        const std::shared_ptr<TextController> email = values.email;
        const std::shared_ptr<TextController> phone = values.phone;
        // The rule that one of the two contacts must be there hangs on the phone input alone; here
        // the e-mail gets just the highlight. The focus numbers 4.1 and 4.2 lie between the
        // surname's 4 and the birth date's 5.
        rows->addWidget(input({.label = u"E-Mail"_s,
                               .controller = email,
                               .keyboardType = Qt::ImhEmailCharactersOnly,
                               .isEmail = true,
                               .highlightWhenEmpty = highlight},
                              4.1));
        rows->addWidget(input({.label = u"Telefonnummer"_s,
                               .controller = phone,
                               .keyboardType = Qt::ImhDialableCharactersOnly,
                               .validator = [email](const QString& value) { return contactRule(value, textOf(email)); },
                               .isPhone = true,
                               .highlightWhenEmpty = highlight,
                               // An empty field skips the rule above; the tab builds the card anew when the
                               // e-mail's emptiness changes.
                               .isRequired = textOf(email).trimmed().isEmpty(),
                               .requiredMessage = u"Telefon oder E-Mail erforderlich"_s},
                              4.2));
        rows->addWidget(pair(input({.label = u"Postleitzahl"_s, .controller = values.zip}, 8),
                             input({.label = u"Stadt"_s, .controller = values.city}, 9)));
        // Several streets in the suggestions can share a name; the input is offered each name
        // once, in order of first appearance.
        QStringList streets;
        for (const Street& street : values.streetSuggestions) {
            if (!streets.contains(street.name))
                streets << street.name;
        }
        const auto selectStreet = callbacks.selectStreet;
        // The input hands back a bare name, so the lambda keeps the full Street values to find the
        // matching one again. It needs its own copy, as `values` ends with the constructor.
        const std::vector<Street> offered = values.streetSuggestions;
        rows->addWidget(pair(input({.label = u"Straße"_s,
                                    .controller = values.street,
                                    .suggestions = streets,
                                    .onSuggestionSelected =
                                        [selectStreet, offered](const QString& name) {
                                            // The first street with the chosen name is reported
                                            // and represents others of that name. A name that
                                            // matches none does nothing.
                                            for (const Street& street : offered) {
                                                if (street.name == name) {
                                                    if (selectStreet)
                                                        selectStreet(street);
                                                    // Leaves after the first match; without this the
                                                    // callback would run once for each street of the
                                                    // same name.
                                                    return;
                                                }
                                            }
                                        }},
                                   10),
                             input({.label = u"Hausnummer"_s, .controller = values.houseNumber}, 11)));
        rows->addWidget(new TextBodySmall(u"E-Mail oder Telefonnummer — mindestens eines von beiden"_s,
                                          TextOptions{.color = ThemeHelpers::white(0.7)}));
        // 11.5 places the doctor after the house number's 11 and before the availability's 12 on
        // the appointment card.
        rows->addWidget(input({.label = u"Hausarzt"_s, .controller = values.doctor}, 11.5));
    }
    sectionCard(this, u"AddressSection"_s, u"Kontakt & Adresse"_s, u"Erreichbarkeit"_s, kContactCardSymbol, body);
}

// --- Insurance ---

AdditionalSection::AdditionalSection(Values values, Callbacks callbacks, QWidget* parent) : QWidget(parent)
{
    auto* body = new QWidget;
    QVBoxLayout* rows = column(body);
    const auto edit = callbacks.editPatient;
    // An unset insurance type counts as not private, so the card then shows the insurance number
    // and not the "Beihilfe" row.
    const bool isPrivate = values.insuranceType == InsuranceType::private_;
    // Three conditions must meet: statutory billing is enabled, the patient's type is `law`, and
    // the caller supplied a callback for the change. The callback counts in read mode too, so
    // leaving it out hides the exemption rows in both modes.
    const bool exemptionOffered = values.gkvEnabled && values.insuranceType == InsuranceType::law
                                  && static_cast<bool>(callbacks.updateCoPaymentExempt);
    // Adds a row and notes its label in labels_, so that list mirrors the fields in display order.
    // A field added straight to `rows` would be shown but missing from the list; the dividers are
    // added that way on purpose, as they have no label.
    const auto add = [&](QWidget* widget, const QString& label) {
        rows->addWidget(widget);
        labels_ << label;
    };
    if (!values.editMode) {
        add(readField(u"Versichert"_s, values.insuranceType ? insuranceTypeLabel(*values.insuranceType) : QString(), edit),
            u"Versichert"_s);
        const auto at = [&](const QString& inputName) { return editingAt(callbacks.editAt, edit, inputName); };
        add(readField(u"Versicherung"_s, textOf(values.insuranceCompany), at(u"Versicherung"_s)), u"Versicherung"_s);
        rows->addWidget(new SectionDivider);
        // Number and "Beihilfe" take the same place and exclude each other: private patients get
        // the second, the others the first. The edit branch makes the same choice, so a change
        // here belongs there as well.
        if (!isPrivate)
            add(readField(u"Versichertennummer"_s, textOf(values.insuranceNumber), at(u"Versichertennummer"_s)),
                u"Versichertennummer"_s);
        else
            add(readField(u"Beihilfe"_s, yesNo(values.beihilfe), edit), u"Beihilfe"_s);
        if (exemptionOffered) {
            add(readField(u"Zuzahlungsbefreit"_s, yesNo(values.coPaymentExempt), edit), u"Zuzahlungsbefreit"_s);
            // The expiry date appears just for an exempt patient; its placeholder says that it may
            // stay empty.
            if (values.coPaymentExempt)
                add(readField(u"Befreiung gültig bis"_s, dayMonthYear(values.coPaymentExemptUntil), edit,
                              u"Hinzufügen (optional)"_s),
                    u"Befreiung gültig bis"_s);
        }
        add(readField(u"Versicherter (falls abweichend)"_s, textOf(values.insuredPerson),
                      at(u"Versicherter (falls abweichend)"_s)),
            u"Versicherter (falls abweichend)"_s);
    } else {
        QList<std::optional<InsuranceType>> types;
        // The choices aren't fixed: they depend on the two practice settings and on the type
        // already stored. The loop wraps them, because the drop-down works on optional items.
        for (InsuranceType type : selectableInsuranceTypes(values.gkvEnabled, values.privateAllowed, values.insuranceType))
            types << type;
        const auto updateType = callbacks.updateInsuranceType;
        add(ordered(new FieldDropDown<std::optional<InsuranceType>>(
                        {.label = u"Versichert"_s,
                         .items = types,
                         .value = values.insuranceType ? std::optional<std::optional<InsuranceType>>(values.insuranceType)
                                                       : std::nullopt,
                         .itemLabel = [](const std::optional<InsuranceType>& t) {
                             return t ? insuranceTypeLabel(*t) : QString();
                         },
                         .onChanged = [updateType](const std::optional<InsuranceType>& t) {
                             if (updateType)
                                 updateType(t);
                         },
                         .onPrimary = true}),
                    u"Versichert"_s, 15),
            u"Versichert"_s);
        const auto selected = callbacks.onInsuranceSelected;
        add(input({.label = u"Versicherung"_s,
                   .controller = values.insuranceCompany,
                   .suggestions = values.insuranceSuggestions,
                   .onSuggestionSelected = [selected](const QString& name) {
                       if (selected)
                           selected(name);
                   }},
                  16),
            u"Versicherung"_s);
        rows->addWidget(new SectionDivider);
        if (!isPrivate)
            add(input({.label = u"Versichertennummer"_s, .controller = values.insuranceNumber}, 17), u"Versichertennummer"_s);
        else
            add(yesNoDropDown(u"Beihilfe"_s, values.beihilfe, callbacks.updateBeihilfe, 17.2), u"Beihilfe"_s);
        if (exemptionOffered) {
            // The callback is handed over unwrapped, since yesNoDropDown does the test for an
            // empty function. Switching to "Ja" doesn't add the date row to this card by itself;
            // that row depends on the value the card was built with.
            add(yesNoDropDown(u"Zuzahlungsbefreit"_s, values.coPaymentExempt, callbacks.updateCoPaymentExempt, 17.3),
                u"Zuzahlungsbefreit"_s);
            if (values.coPaymentExempt) {
                const auto until = callbacks.updateCoPaymentExemptUntil;
                // Clearing the date reports std::nullopt, an exemption without an end date,
                // instead of skipping the callback.
                add(ordered(new FieldDate({.label = u"Befreiung gültig bis"_s,
                                           .value = dateOf(values.coPaymentExemptUntil),
                                           .onChanged = [until](QDate date) {
                                               if (until)
                                                   until(date.isValid() ? dateTimeOf(date) : std::nullopt);
                                           },
                                           .onPrimary = true}),
                            u"Befreiung gültig bis"_s, 17.4),
                    u"Befreiung gültig bis"_s);
            }
        }
        add(input({.label = u"Versicherter (falls abweichend)"_s, .controller = values.insuredPerson}, 17.5),
            u"Versicherter (falls abweichend)"_s);
    }
    sectionCard(this, u"AdditionalSection"_s, u"Versicherung"_s, u"Abrechnungsrelevant"_s, kInsuranceCardSymbol, body);
}

// --- Appointment preference ---

AppointmentSection::AppointmentSection(Values values, Callbacks callbacks, QWidget* parent) : QWidget(parent)
{
    auto* body = new QWidget;
    QVBoxLayout* rows = column(body);
    if (!values.editMode) {
        rows->addWidget(readField(u"Verfügbarkeit"_s, textOf(values.availability), callbacks.editPatient));
        labels_ << u"Verfügbarkeit"_s;
        // In a practice with one therapist there is nothing to choose, so the row, its divider and
        // its label are left out; the edit branch does the same.
        if (!values.isSingleTherapistPractice) {
            rows->addWidget(new SectionDivider);
            // This tap uses its own callback, apart from the one for the availability, so the
            // caller can tell that the therapist is what the user wants to change. No therapist
            // gives an empty text.
            rows->addWidget(readField(u"Therapeut"_s,
                                      values.selectedTherapist ? values.selectedTherapist->formattedName() : QString(),
                                      callbacks.editPatientForTherapist));
            labels_ << u"Therapeut"_s;
        }
    } else {
        // input() makes the long label, example included, the object name. labels_ gets the short
        // "Verfügbarkeit" below, so the two can't be used in place of each other in edit mode.
        rows->addWidget(input({.label = u"Verfügbarkeit (z. B. Jeden Mittwoch und Freitag ab 17 Uhr)"_s,
                               .controller = values.availability},
                              12));
        labels_ << u"Verfügbarkeit"_s;
        if (!values.isSingleTherapistPractice) {
            const auto update = callbacks.updateSelectedTherapist;
            // A tap on the therapist in read mode can lead to a card built with `pickerRequested`,
            // which asks the field to open at once. clearPickerRequest is passed along so that the
            // request can be withdrawn afterwards; if it stayed set, the next card built from it
            // would ask for the picker again.
            rows->addWidget(ordered(new FieldTherapist({.therapist = values.selectedTherapist,
                                                        .therapists = QList<Therapist>(values.selectableTherapists.begin(),
                                                                                       values.selectableTherapists.end()),
                                                        .onSelected = [update](const Therapist& therapist) {
                                                            if (update)
                                                                update(therapist);
                                                        },
                                                        .autoOpen = values.pickerRequested,
                                                        .onPrimary = true,
                                                        .onAutoOpened = callbacks.clearPickerRequest}),
                                    u"Therapeut"_s, 13));
            labels_ << u"Therapeut"_s;
        }
    }
    sectionCard(this, u"AppointmentSection"_s, u"Terminpräferenz"_s, u"Wunsch des Patienten"_s, kCalendarCardSymbol, body);
}

// --- Notes ---

NotesSection::NotesSection(bool editMode, std::shared_ptr<TextController> notes, std::function<void()> editPatient,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    QVBoxLayout* rows = column(body);
    // Read mode replaces the usual placeholder with "Notiz erstellen". In edit mode the input
    // starts at three lines and is given no maximum. Its focus number 19 is the highest of these
    // cards, so notes come last.
    if (!editMode)
        rows->addWidget(readField(u"Notizen"_s, textOf(notes), std::move(editPatient), u"Notiz erstellen"_s));
    else
        rows->addWidget(input({.label = u"Notizen"_s, .controller = notes, .multiline = true, .minLines = 3,
                               .maxLines = std::nullopt},
                              19));
    sectionCard(this, u"NotesSection"_s, u"Notizen"_s, u"Interne Vermerke"_s, kNotesCardSymbol, body);
}

// --- Preferences ---

PreferencesSection::PreferencesSection(Values values, Callbacks callbacks, QWidget* parent) : QWidget(parent)
{
    auto* body = new QWidget;
    // Zero spacing, because a switch row brings its own margin of 4 above and below, which puts
    // two neighbours 8 apart. Larger gaps are added explicitly.
    QVBoxLayout* rows = column(body, 0);
    // Refers into the constructor's own parameter, so it must not be captured by a callback that
    // outlives the constructor; the lambdas below copy what they need instead.
    const Patient& p = values.patient;
    // Unlike the other cards, this one shows the same controls in both modes and merely locks them
    // outside edit mode.
    const bool enabled = values.editMode;
    // Also records the switch in switches_ with the state it was built with. Toggling it later
    // reports through the callback but doesn't alter the record.
    const auto addSwitch = [&](const QString& label, bool on, bool canChange, std::function<void(bool)> onChanged) {
        rows->addWidget(switchRow(label, on, canChange, std::move(onChanged)));
        switches_.push_back({label, on, canChange});
    };
    if (!values.isSingleTherapistPractice) {
        // Two switches display one stored value. Nothing stored means both genders are welcome and
        // both switches are on; "female" turns the male switch off, "male" the female one.
        const QString preference = p.preferredTherapistGender.value_or(QString());
        const auto update = callbacks.updatePreferredTherapistGender;
        // Turning this off stores the opposite, "female"; turning it on clears the preference.
        // Starting with nothing stored, male off gives "female", so male is off and female on.
        // Switching female off next stores "male", which turns male back on. One stored value
        // can't exclude both, so a card with both switches off doesn't occur.
        addSwitch(u"Männlicher Therapeut"_s, preference != u"female"_s, enabled, [update](bool on) {
            if (update)
                update(on ? std::nullopt : std::optional<QString>(u"female"_s));
        });
        addSwitch(u"Weibliche Therapeutin"_s, preference != u"male"_s, enabled, [update](bool on) {
            if (update)
                update(on ? std::nullopt : std::optional<QString>(u"male"_s));
        });
        rows->addSpacing(8);
    }
    const QString stored = p.salutation.value_or(QString());
    // Anything other than the two known values, including nothing stored, is shown as "office".
    // That keeps the selection within the drop-down's items. Showing it writes nothing back.
    const QString salutation = stored == u"formal"_s || stored == u"informal"_s ? stored : u"office"_s;
    const auto salutationText = [](const QString& value) {
        if (value == u"informal"_s)
            return u"Du"_s;
        if (value == u"formal"_s)
            return u"Sie"_s;
        return u"Praxis-Einstellung"_s;
    };
    // Keeps the displayed wording, not the stored key, as built; a later choice in the drop-down
    // doesn't change it.
    salutation_ = salutationText(salutation);
    const auto updateSalutation = callbacks.updateSalutation;
    // "office" exists only inside this field: choosing it reports std::nullopt, so the patient has
    // no salutation of their own and the practice setting applies. The other two are reported as
    // they are.
    auto* salutationField = new FieldDropDown<QString>({.label = u"Anrede"_s,
                                                        .items = {u"office"_s, u"informal"_s, u"formal"_s},
                                                        .value = salutation,
                                                        .itemLabel = salutationText,
                                                        .onChanged = [updateSalutation](const QString& value) {
                                                            if (updateSalutation)
                                                                updateSalutation(value == u"office"_s
                                                                                     ? std::nullopt
                                                                                     : std::optional<QString>(value));
                                                        },
                                                        .readOnly = !enabled,
                                                        .onPrimary = true});
    rows->addWidget(ordered(salutationField, u"Anrede"_s, 18));
    rows->addSpacing(8);
    addSwitch(u"Geburtstagsgrüße"_s, p.birthdayGreetingsEnabled, enabled, callbacks.updateBirthdayGreetings);
    addSwitch(u"Terminerinnerungen"_s, p.appointmentRemindersEnabled, enabled, callbacks.updateAppointmentReminders);
    addSwitch(u"Bewertungsanfrage"_s, p.reviewRequestsEnabled, enabled, callbacks.updateReviewRequests);
    addSwitch(u"Folgerezept-Erinnerung"_s, p.recallEmailsEnabled, enabled, callbacks.updateRecallEmails);
    addSwitch(u"Newsletter"_s, p.newsletterEnabled, enabled, callbacks.updateNewsletter);
    // Without an address the documents go by post whatever is stored; the stored value stays.
    const bool noEmail = p.email.value_or(QString()).trimmed().isEmpty();
    // Looks at the e-mail in the patient record, not at the text being typed on the contact card.
    // Blanks count as no address.
    if (noEmail) {
        // Shown as on and locked in both modes. With a stored postalDispatch of false the switch
        // still reads on, and the empty callback makes sure that nothing is written.
        addSwitch(u"Briefversand"_s, true, false, {});
        rows->addSpacing(4);
        auto* pill = new StatusPill(u"Keine E-Mail hinterlegt"_s, kRed,
                                    {.tooltip = u"Dokumente müssen per Brief verschickt werden."_s, .icon = kMailOffSymbol});
        pill->setObjectName(u"NoEmailPill"_s);
        rows->addWidget(pill, 0, Qt::AlignLeft);
        noEmailPill_ = true;
    } else {
        addSwitch(u"Briefversand"_s, p.postalDispatch, enabled, callbacks.updatePostalDispatch);
    }
    rows->addSpacing(16);
    QList<qint64> formIds{-1};
    for (const AnamnesisForm& form : values.anamnesisForms) {
        if (form.id)
            formIds << *form.id;
    }
    // The drop-down keeps formName to label its items, so the lambda needs forms that outlast the
    // constructor's parameter.
    const std::vector<AnamnesisForm> forms = values.anamnesisForms;
    // Handles -1 before the search. An unknown id gives an empty text, which the ids offered here
    // don't reach, as they come from the same list.
    const auto formName = [forms](const qint64& id) -> QString {
        if (id == -1)
            return u"Standard (Termintyp)"_s;
        for (const AnamnesisForm& form : forms) {
            if (form.id == id)
                return form.name;
        }
        return QString();
    };
    // A stored form that is no longer offered falls back to the standard entry: stored 7 with the
    // items -1, 3 and 5 gives -1. The stored id stays as it is until the user picks something.
    const qint64 chosen = p.anamnesisFormId && formIds.contains(*p.anamnesisFormId) ? *p.anamnesisFormId : -1;
    form_ = formName(chosen);
    const auto updateForm = callbacks.updateAnamnesisForm;
    rows->addWidget(ordered(new FieldDropDown<qint64>({.label = u"Anamnesebogen"_s,
                                                       .items = formIds,
                                                       .value = chosen,
                                                       .itemLabel = formName,
                                                       .onChanged = [updateForm](const qint64& id) {
                                                           if (updateForm)
                                                               updateForm(id == -1 ? std::nullopt : std::optional<qint64>(id));
                                                       },
                                                       .readOnly = !enabled,
                                                       .onPrimary = true}),
                            u"Anamnesebogen"_s, 18.5));
    sectionCard(this, u"PreferencesSection"_s, u"Präferenzen"_s, std::nullopt, kPreferenceCardSymbol, body);
}

// --- Referrals ---

ReferralListSection::ReferralListSection(std::vector<PatientReferral> referrals,
                                         std::function<void(const PatientReferral&)> onToggle, QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    QVBoxLayout* rows = column(body);
    for (const PatientReferral& referral : referrals) {
        // Counts the referrals nobody has contacted yet. The total decides the card's look after
        // the loop, so it must be complete before the Section is built.
        if (!referral.contacted)
            ++open_;
        auto* entry = new QWidget;
        auto* line = new QHBoxLayout(entry);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new TextBodyMedium(referral.name, TextOptions{.color = ThemeHelpers::onPrimary()}));
        // Mirrors the texts of this entry for lines_: the name, then the contact line if there is
        // one.
        QStringList entryLines{referral.name};
        QStringList contact;
        // Missing and blank values are skipped, so the separator stands only between two real
        // ones: a phone number alone is shown without a dot. With neither, the second line is left
        // out entirely.
        for (const std::optional<QString>& value : {referral.phone, referral.email}) {
            if (value && !value->trimmed().isEmpty())
                contact << *value;
        }
        if (!contact.isEmpty()) {
            texts->addWidget(new TextBodySmall(contact.join(u" · "_s), TextOptions{.color = ThemeHelpers::white(0.7)}));
            entryLines << contact.join(u" · "_s);
        }
        lines_ << entryLines;
        line->addLayout(texts, 1);
        auto* pill = new StatusPill(referral.contacted ? u"Kontaktiert"_s : u"Offen"_s, referral.contacted ? kGreen : kRed);
        pill->setCursor(Qt::PointingHandCursor);
        // The pill sits inside a flat, transparent button, which supplies the click and the
        // keyboard handling while the pill supplies the look.
        auto* button = new QPushButton(entry);
        button->setFlat(true);
        button->setStyleSheet(u"background: transparent; border: none;"_s);
        button->setCursor(Qt::PointingHandCursor);
        auto* pillBox = new QHBoxLayout(button);
        pillBox->setContentsMargins(0, 0, 0, 0);
        pillBox->addWidget(pill);
        // A QPushButton derives its size hint from its own text and icon and ignores a layout
        // inside it. Without the fixed size this button, which has neither, would not match the
        // pill.
        button->setFixedSize(pill->sizeHint());
        // The referral is captured by copy, since the loop variable refers into a parameter that
        // ends with the constructor. The callback thus receives the state shown on the pill,
        // before the toggle. Neither the pill nor open_ changes here; that takes a new card.
        QObject::connect(button, &QPushButton::clicked, button, [onToggle, referral] {
            if (onToggle)
                onToggle(referral);
        });
        line->addWidget(button, 0, Qt::AlignVCenter);
        rows->addWidget(entry);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // One open referral is enough for the highlighted look with a count: two open ones show 2.
    // With none open the count is std::nullopt, so no 0 appears.
    const bool highlighted = open_ > 0;
    auto* card = new Section(body, {.title = u"Empfehlungen"_s,
                                    .padding = QMargins(16, 16, 16, 16),
                                    .backgroundColor = highlighted ? std::optional<QColor>(ThemeHelpers::white()) : std::nullopt,
                                    .dark = !highlighted,
                                    .icon = kReferralCardSymbol,
                                    .subtitle = u"Aus dem Fragebogen"_s,
                                    .count = highlighted ? std::optional<int>(open_) : std::nullopt});
    setObjectName(u"ReferralListSection"_s);
    layout->addWidget(card);
}

// --- Administration ---

PatientAdminSection::PatientAdminSection(Patient patient, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), patient_(std::move(patient)), callbacks_(std::move(callbacks))
{
    QList<QWidget*> buttons;
    // History is looked up by record id, so a patient not yet stored gets no history button; the
    // delete button is there regardless.
    if (patient_.id) {
        auto* history = new RecordHistoryButton({.tableName = u"patient"_s,
                                                 .recordId = *patient_.id,
                                                 .canViewHistory = callbacks_.canViewHistory && callbacks_.openHistory,
                                                 .open = callbacks_.openHistory});
        // Repeats the condition given to the button above, permission and callback both present,
        // so that offersHistory_ tells the same story. Change the two together.
        offersHistory_ = callbacks_.canViewHistory && callbacks_.openHistory;
        buttons << history;
    }
    // The press handler can't wait for a coroutine, so the task is detached and runs on by itself.
    // It uses `this`, which the button has as an ancestor once the card is assembled.
    auto* remove = new ButtonOutlined(u"Patient löschen"_s, {.onPressed = [this] { detach(askDelete()); },
                                                             .icon = kDeleteButtonSymbol});
    remove->setObjectName(u"PatientLoeschen"_s);
    buttons << remove;
    auto* body = new QWidget;
    QVBoxLayout* rows = column(body);
    rows->addWidget(new WrapBox(buttons, 12, 12), 0, Qt::AlignHCenter);
    sectionCard(this, u"PatientAdminSection"_s, u"Verwaltung"_s, std::nullopt, kAdminCardSymbol, body);
}

// Asks first, then deletes. The title names the patient, and the message points out that existing
// appointments keep showing them.
QCoro::Task<void> PatientAdminSection::askDelete()
{
    DialogAlert::Options options;
    options.title = u"Soll der Patient "_s + patient_.formattedName() + u" wirklich gelöscht werden?"_s;
    options.message = u"Der Patient bleibt weiterhin in bestehenden Terminen sichtbar."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Löschen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    options.destructive = true;
    // Copied before the first suspension. While the dialog is open the card may be rebuilt, so
    // nothing after the wait reads a member.
    const auto deletePatient = callbacks_.deletePatient;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
    const std::optional<bool> answer = co_await asking;
    // Goes on only with an explicit true. An empty optional compares unequal to true, so a dialog
    // closed without an answer ends here just like a refusal.
    if (answer != true || !deletePatient)
        co_return;
    // The local copy of the function lives in this coroutine's frame until the deletion has
    // finished. That matters if the callback is itself a coroutine lambda, whose captures belong
    // to the function object and not to its own frame.
    QCoro::Task<void> deleting = deletePatient();
    co_await deleting;
}

// --- The questionnaire's referral card ---

ReferralSection::ReferralSection(std::shared_ptr<TextController> name, std::shared_ptr<TextController> phone,
                                 std::shared_ptr<TextController> email, QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    QVBoxLayout* rows = column(body);
    // This card has no read mode, no callbacks and no required field. What is typed goes into the
    // three controllers, which the caller shares and reads from. All three inputs carry the focus
    // number 0, so they have no ranking among themselves.
    rows->addWidget(input({.label = u"Name, Vorname"_s, .controller = std::move(name)}, 0));
    rows->addWidget(input({.label = u"Telefon"_s, .controller = std::move(phone), .isPhone = true}, 0));
    rows->addWidget(input({.label = u"E-Mail"_s, .controller = std::move(email), .isEmail = true}, 0));
    rows->addWidget(new TextBodySmall(
        u"Schmerzen im Familien- oder Freundeskreis? Wir kuemmern uns gerne darum — einfach die Kontaktdaten hinterlassen."_s,
        TextOptions{.color = ThemeHelpers::onPrimary()}));
    sectionCard(this, u"ReferralSection"_s, u"Empfehlung"_s, u"Optional"_s, kReferralCardSymbol, body);
}

} // namespace patient_detail
