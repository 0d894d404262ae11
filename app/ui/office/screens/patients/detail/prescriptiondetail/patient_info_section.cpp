/*
 * Shows the patient, the doctor and the doctor's practice of one prescription as three cards, each
 * either as read rows or as form inputs. In every card key() condenses the state that the built
 * widgets depend on into one string, and buildSection() creates the widgets for the current mode.
 * Text typed into the inputs stays out of the edit keys, while suggestions that change with it are
 * pushed into the existing inputs by refreshLive(). The inputs and their callbacks all work on the
 * one view model shared by the cards, and the patient and practice cards also read the same list
 * of street suggestions.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_info_section.h"

#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;
using namespace prescription_cards;
using F = PrescriptionFormField;
using R = PrescriptionRequiredField;

namespace {

constexpr Symbol kPatientCardSymbol{0xE7FD};
constexpr Symbol kDoctorCardSymbol{0xE7EF};
constexpr Symbol kPracticeCardSymbol{0xE0AF};

QString peopleText(const PrescriptionDetailViewModel& vm, F field)
{
    return vm.field(field).text();
}

// The prescription's own copy of the patient, its gaps filled from the patient's row, so the card never
// reads empty for a patient with data (and the completeness banner judges the same). Only shown: the copy
// itself changes when the user edits and saves the prescription.
QString shownAddress(const PrescriptionPatientData& shown)
{
    return addressLine(shown.street, shown.houseNumber, shown.zipCode, shown.city);
}

// Whether two inputs fit side by side. A context without a width callback counts as wide enough.
// The limit itself still pairs: 450 gives pairs, 449 gives single rows.
bool pairsFit(const PrescriptionCardContext& context)
{
    return !context.screenWidth || context.screenWidth() >= kPrescriptionPairsFromWidth;
}

// Read-only address text in the kit's address presentation (no switch to editing); empty: a read row.
QWidget* addressRow(const PrescriptionCardContext& context, const QString& address, F focus)
{
    // Only this branch passes `focus` on; the address field below is not given it.
    if (address.isEmpty())
        return readRow(context, u"Adresse"_s, address, focus);
    auto* field = new FieldText({.label = u"Adresse"_s, .initialValue = address, .readOnly = true,
                                 .underlineColor = ThemeHelpers::white(0.6), .isAddress = true,
                                 .textColor = ThemeHelpers::onPrimary()});
    field->setObjectName(u"Adresse"_s);
    return field;
}

// The suggested streets by name, each name once and in the order of its first appearance: entries
// named A, B, A give A, B. Several entries may share a name, and the input offers plain names
// only.
QStringList streetNames(const PrescriptionDetailViewModel& vm)
{
    QStringList names;
    for (const Street& street : vm.state().streetSuggestions) {
        if (!names.contains(street.name))
            names << street.name;
    }
    return names;
}

// Rows of one input each, or the given pairs side by side.
void addPeopleRows(QVBoxLayout* rows, bool pairs, const QList<QPair<QWidget*, QWidget*>>& pairRows)
{
    // A null right side marks an input that keeps a row to itself in both layouts. Without pairs
    // the left input goes above the right one, so the reading order stays the same.
    for (const auto& [left, right] : pairRows) {
        if (!right) {
            rows->addWidget(left);
        } else if (pairs) {
            rows->addWidget(pairOf(left, right));
        } else {
            rows->addWidget(left);
            rows->addWidget(right);
        }
    }
}

// Suggestions follow the typed text; the field takes them in place, so typing never rebuilds the card.
void offerSuggestions(FieldText* field, const QStringList& suggestions)
{
    // The field is null while the card shows read rows, as those have no input to offer anything
    // to. An unchanged list is dropped here, so a refresh that brings nothing new does not touch
    // the field.
    if (!field || field->options().suggestions == suggestions)
        return;
    // Starts from a copy of the field's current options, so that label, highlight and callbacks
    // survive the update and only the suggestions differ.
    FieldText::Options options = field->options();
    options.suggestions = suggestions;
    field->update(std::move(options));
}

} // namespace

// --- Patient ---

PatientInfoSection::PatientInfoSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                                       QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"PatientInfoSection"_s);
}

// In edit mode the names and the address are left out, since their inputs hold the typed text
// themselves. The birth date is in the key in both modes, because refreshLive() does not touch the
// date field; it comes from the form's state while editing and from the gap-filled copy while
// reading. A missing date adds an empty part, so the later parts keep their position.
QString PatientInfoSection::key() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionDetailState& s = vm.state();
    const PrescriptionPatientData shown = vm.shownPatientData();
    const std::optional<DateTime> birthDate = editing() ? s.birthDate : shown.birthDate;
    QStringList parts{editing() ? u"edit"_s : u"read"_s, QString::number(vm.highlightMissing()),
                      birthDate ? DateTimeFormatting::formattedDate(*birthDate) : QString(),
                      QString::number(pairsFit(context()))};
    if (editing()) {
        // Whether the birth date counts as missing decides the date field's highlight, which is
        // set when the field is built.
        parts << QString::number(missing().contains(R::birthDate));
    } else {
        parts << shown.firstName << shown.lastName << shownAddress(shown);
    }
    return parts.join(u'|');
}

// Brings the suggestions of the first name and street inputs up to date without building the card
// again. In read mode both pointers are null and the calls have no effect.
void PatientInfoSection::refreshLive()
{
    // There is at most one suggested first name; without one the input gets an empty list, which
    // removes the previous suggestion.
    const std::optional<QString>& suggestion = viewModel().state().firstNameSuggestion;
    offerSuggestions(firstName_, suggestion ? QStringList{*suggestion} : QStringList());
    offerSuggestions(street_, streetNames(viewModel()));
}

Section* PatientInfoSection::buildSection()
{
    // Both pointers are reset first because the read branch does not set them. Otherwise
    // refreshLive() would go on using inputs of an earlier edit build after the card has switched
    // to reading.
    firstName_ = nullptr;
    street_ = nullptr;
    // The callbacks below copy this pointer and run long after this function has returned, so the
    // view model has to outlive the inputs.
    PrescriptionDetailViewModel* vm = &viewModel();
    const PrescriptionDetailState& s = vm->state();
    const PrescriptionCardContext& c = context();
    auto* body = new QWidget;
    QVBoxLayout* rows = rowsOf(body);
    if (!editing()) {
        const PrescriptionPatientData shown = vm->shownPatientData();
        // Trimming removes the joining space when one of the names is empty, and leaves an empty
        // text when both are. A single row stands for two form fields here; the last name is the
        // one handed over for focus.
        rows->addWidget(readRow(c, u"Name"_s, (shown.firstName + u' ' + shown.lastName).trimmed(), F::lastName));
        rows->addWidget(readRow(c, u"Geburtsdatum"_s,
                                shown.birthDate ? DateTimeFormatting::formattedDate(*shown.birthDate) : QString()));
        rows->addWidget(new SectionDivider);
        rows->addWidget(addressRow(c, shownAddress(shown), F::patientStreet));
    } else {
        // One requirement covers several inputs: the name flag goes to first and last name, the
        // address flag to postal code, city, street and house number.
        const bool name = highlighted(missing(), R::patientName);
        const bool address = highlighted(missing(), R::patientAddress);
        QStringList nameSuggestions;
        if (s.firstNameSuggestion)
            nameSuggestions << *s.firstNameSuggestion;
        // Kept in the member as well, so that refreshLive() can reach this input later. Choosing a
        // suggestion goes through selectName() instead of being handled as typed text here.
        FieldText* first = firstName_ = formInput(*vm, F::firstName, u"Vorname"_s, name,
                                     {.suggestions = nameSuggestions,
                                      .onSuggestionSelected = [vm](const QString& chosen) { vm->selectName(chosen); }});
        FieldText* last = formInput(*vm, F::lastName, u"Nachname"_s, name);
        // The field works with QDate and the form's state with DateTime, so the value is converted
        // on the way in and back again in the callback.
        auto* birth = new FieldDate({.label = u"Geburtsdatum"_s,
                                     .value = s.birthDate ? std::optional<QDate>(s.birthDate->toQDate()) : std::nullopt,
                                     .onChanged =
                                         [vm](QDate date) {
                                             // An invalid QDate means that no date is set and
                                             // clears the birth date in the view model. A valid
                                             // one becomes a local DateTime built from its year,
                                             // month and day alone.
                                             vm->updateBirthDate(date.isValid() ? std::optional<DateTime>(DateTime::local(
                                                                                      date.year(), date.month(), date.day()))
                                                                                : std::nullopt);
                                         },
                                     .isBirthDate = true,
                                     .highlightWhenEmpty = highlighted(missing(), R::birthDate)});
        birth->setObjectName(u"Geburtsdatum"_s);
        // The digits setting is a hint to the input method about which keyboard to offer, not a
        // check of the entered value.
        FieldText* zip = formInput(*vm, F::patientZipCode, u"PLZ"_s, address, {.keyboardType = Qt::ImhDigitsOnly});
        FieldText* city = formInput(*vm, F::patientCity, u"Ort"_s, address);
        FieldText* street = street_ = formInput(*vm, F::patientStreet, u"Straße"_s, address,
                                      {.suggestions = streetNames(*vm),
                                       .onSuggestionSelected = [vm](const QString& chosen) { vm->selectPatientStreet(chosen); }});
        FieldText* house = formInput(*vm, F::patientHouseNumber, u"Hausnummer"_s, address);
        // The two layouts differ in order, not just in width, which is why the narrow one does not
        // go through addPeopleRows(). Paired, the seven inputs take four rows with the birth date
        // last; stacked, they take seven rows and the birth date follows directly after the names.
        if (pairsFit(c)) {
            addPeopleRows(rows, true, {{first, last}, {zip, city}, {street, house}, {birth, nullptr}});
        } else {
            for (QWidget* field : QList<QWidget*>{first, last, birth, zip, city, street, house})
                rows->addWidget(field);
        }
    }
    return frame(body, u"Patienteninformationen"_s, std::nullopt, kPatientCardSymbol);
}

// --- Doctor ---

DoctorInfoSection::DoctorInfoSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                                     QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"DoctorInfoSection"_s);
}

// No width part is needed, as this card places one input per row at every width. While editing,
// only the mode and the highlight setting count; while reading, the four shown texts do.
QString DoctorInfoSection::key() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    QStringList parts{editing() ? u"edit"_s : u"read"_s, QString::number(vm.highlightMissing())};
    if (!editing()) {
        for (F field : {F::doctor, F::additionalDoctor, F::officePhone, F::officeFax})
            parts << vm.field(field).text();
    }
    return parts.join(u'|');
}

Section* DoctorInfoSection::buildSection()
{
    PrescriptionDetailViewModel* vm = &viewModel();
    const PrescriptionCardContext& c = context();
    auto* body = new QWidget;
    QVBoxLayout* rows = rowsOf(body);
    if (!editing()) {
        rows->addWidget(readRow(c, u"Hauptarzt"_s, peopleText(*vm, F::doctor), F::doctor));
        rows->addWidget(readRow(c, u"Weiterer Arzt"_s, peopleText(*vm, F::additionalDoctor), F::additionalDoctor));
        rows->addWidget(new SectionDivider);
        const QString phone = peopleText(*vm, F::officePhone);
        // A number made up of spaces counts as empty and gets the plain read row, which leads to
        // the form's phone field. Anything else is shown in a read-only phone field.
        if (phone.trimmed().isEmpty()) {
            rows->addWidget(readRow(c, u"Telefon"_s, phone, F::officePhone));
        } else {
            auto* field = new FieldText({.label = u"Telefon"_s, .initialValue = phone, .readOnly = true, .isPhone = true,
                                         .textColor = ThemeHelpers::onPrimary()});
            field->setObjectName(u"Telefon"_s);
            rows->addWidget(field);
        }
        rows->addWidget(readRow(c, u"Fax"_s, peopleText(*vm, F::officeFax), F::officeFax));
    } else {
        // Of the four inputs only the main doctor and the phone number are tied to a required
        // field; the additional doctor and the fax number are passed without a highlight flag.
        rows->addWidget(formInput(*vm, F::doctor, u"Hauptarzt"_s, highlighted(missing(), R::doctor)));
        rows->addWidget(formInput(*vm, F::additionalDoctor, u"Weiterer Arzt"_s));
        rows->addWidget(formInput(*vm, F::officePhone, u"Telefon"_s, highlighted(missing(), R::doctorPhone),
                                  {.keyboardType = Qt::ImhDialableCharactersOnly, .isPhone = true}));
        rows->addWidget(formInput(*vm, F::officeFax, u"Fax"_s));
    }
    return frame(body, u"Arztinformationen"_s, u"Verordnender Arzt"_s, kDoctorCardSymbol);
}

// --- Doctor's practice ---

OfficeInfoSection::OfficeInfoSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                                     QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"OfficeInfoSection"_s);
}

// The width enters the key only as the outcome of pairsFit(). Going from 460 to 440 turns that
// part from "1" to "0" and changes the key, while going from 460 to 500 leaves it as it was.
QString OfficeInfoSection::key() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    QStringList parts{editing() ? u"edit"_s : u"read"_s, QString::number(vm.highlightMissing()),
                      QString::number(pairsFit(context()))};
    if (!editing()) {
        for (F field : {F::officeName, F::officeStreet, F::officeHouseNumber, F::officeZipCode, F::officeCity})
            parts << vm.field(field).text();
    }
    return parts.join(u'|');
}

// Reads the same suggestion list as the patient card's street input. The pointer is null in read
// mode, and then nothing happens.
void OfficeInfoSection::refreshLive()
{
    offerSuggestions(street_, streetNames(viewModel()));
}

Section* OfficeInfoSection::buildSection()
{
    // Reset for the same reason as in the patient card: the read branch creates no street input,
    // and refreshLive() must not find an old one.
    street_ = nullptr;
    PrescriptionDetailViewModel* vm = &viewModel();
    const PrescriptionCardContext& c = context();
    auto* body = new QWidget;
    QVBoxLayout* rows = rowsOf(body);
    if (!editing()) {
        rows->addWidget(readRow(c, u"Praxisname"_s, peopleText(*vm, F::officeName), F::officeName));
        rows->addWidget(addressRow(c,
                                   addressLine(peopleText(*vm, F::officeStreet), peopleText(*vm, F::officeHouseNumber),
                                               peopleText(*vm, F::officeZipCode), peopleText(*vm, F::officeCity)),
                                   F::officeStreet));
    } else {
        // This one flag covers all five inputs, the practice name included.
        const bool address = highlighted(missing(), R::doctorAddress);
        FieldText* name = formInput(*vm, F::officeName, u"Praxisname"_s, address);
        FieldText* zip = formInput(*vm, F::officeZipCode, u"PLZ"_s, address, {.keyboardType = Qt::ImhDigitsOnly});
        FieldText* city = formInput(*vm, F::officeCity, u"Ort"_s, address);
        // The suggestions are the same as for the patient's street, but the chosen one goes to
        // selectOfficeStreet(), so that it lands in the practice's address.
        FieldText* street = street_ = formInput(*vm, F::officeStreet, u"Straße"_s, address,
                                      {.suggestions = streetNames(*vm),
                                       .onSuggestionSelected = [vm](const QString& chosen) { vm->selectOfficeStreet(chosen); }});
        FieldText* house = formInput(*vm, F::officeHouseNumber, u"Hausnummer"_s, address);
        // With pairs this makes three rows, without them five: name, postal code, city, street,
        // house number.
        addPeopleRows(rows, pairsFit(c), {{name, nullptr}, {zip, city}, {street, house}});
    }
    return frame(body, u"Arztpraxisinformationen"_s, std::nullopt, kPracticeCardSymbol);
}
