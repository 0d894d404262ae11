/*
 * Renders the statutory billing fields of a prescription either as read rows or as inputs bound to
 * the view model. Choice tables pair each stored value with its German label and feed both modes,
 * so a row and its drop-down show the same wording. Edits go straight from the inputs to the view
 * model, and the key reflects them only as far as the current mode needs. The form type shapes
 * both bodies alike: it decides about the ICD-10 row and about how the doctor's number is
 * labelled.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/gkv_info_section.h"

#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"

using namespace Qt::StringLiterals;
using namespace prescription_cards;
using F = PrescriptionFormField;

namespace {

constexpr Symbol kGkvCardSymbol{0xE8B0};

struct GkvChoice {
    QString value;
    QString label;
};

// The first member is the value kept in the prescription, the second only its display text. Labels
// can be reworded freely, whereas changing a value would leave existing data without a label. The
// list order is the order in the drop-down.
const QList<GkvChoice>& categoryChoices()
{
    static const QList<GkvChoice> choices{{u"initial"_s, u"Erstverordnung"_s},
                                          {u"follow_up"_s, u"Folgeverordnung"_s},
                                          {u"outside_regular_case"_s, u"Außerhalb des Regelfalls"_s},
                                          {u"blanko"_s, u"Blankoverordnung"_s}};
    return choices;
}

const QList<GkvChoice>& coPaymentChoices()
{
    static const QList<GkvChoice> choices{{u"liable"_s, u"Zuzahlungspflichtig"_s}, {u"exempt"_s, u"Befreit"_s}};
    return choices;
}

const QList<GkvChoice>& markChoices()
{
    static const QList<GkvChoice> choices{{u"T"_s, u"T — therapeutisch indiziert"_s},
                                          {u"K"_s, u"K — Krankheit"_s},
                                          {u"F"_s, u"F — Ferien/Urlaub"_s}};
    return choices;
}

// An unset value and one not found in the table both give an empty label, so the caller cannot
// tell them apart from the result.
QString gkvChoiceLabel(const QList<GkvChoice>& choices, const std::optional<QString>& value)
{
    if (!value)
        return {};
    for (const GkvChoice& choice : choices) {
        if (choice.value == *value)
            return choice.label;
    }
    return {};
}

QString urgentLabel(bool urgent)
{
    return urgent ? u"Ja — Beginn binnen 14 Tagen"_s : u"Nein"_s;
}

// A drop-down over optional stored values; `noneLabel` offers the empty choice.
FieldDropDown<std::optional<QString>>* gkvDropDown(const QString& label, const QList<GkvChoice>& choices,
                                                    const std::optional<QString>& value, const QString& noneLabel,
                                                    std::function<void(std::optional<QString>)> onChanged)
{
    QList<std::optional<QString>> items;
    // The label for the empty choice also acts as the switch: only when it is given does the list
    // start with an entry that clears the value.
    if (!noneLabel.isEmpty())
        items << std::nullopt;
    for (const GkvChoice& choice : choices)
        items << std::optional<QString>(choice.value);
    // Two levels of optional keep "nothing selected" apart from "the empty choice is selected". An
    // unset category has no empty choice, so the outer level stays empty. An unset interruption
    // mark has "Kein", so the outer level is filled and holds an empty inner value, which selects
    // that entry.
    std::optional<std::optional<QString>> selected;
    if (value || !noneLabel.isEmpty())
        selected = value;
    auto* field = new FieldDropDown<std::optional<QString>>(
        {.label = label,
         .items = items,
         .value = selected,
         .itemLabel = [choices, noneLabel](const std::optional<QString>& item) {
             return item ? gkvChoiceLabel(choices, item) : noneLabel;
         },
         .onChanged = [onChanged](const std::optional<QString>& item) { onChanged(item); }});
    field->setObjectName(label);
    return field;
}

// A prescription whose form type is not known yet keeps the ICD-10 field; only a known type can
// remove it.
bool carriesIcd10(const PrescriptionDetailViewModel& vm)
{
    const auto& type = vm.state().formType;
    return !type || showsIcd10(*type);
}

} // namespace

// The minimum alone is enough. "2" and "3" give "2–3×", while "2" with "2", with an empty maximum
// or with one that does not parse gives "2×". An empty minimum gives an empty text even if the
// maximum is "3".
QString frequencyText(const QString& minimum, const QString& maximum)
{
    const std::optional<qint64> low = prescription_form::parsedInteger(minimum);
    if (!low)
        return {};
    const std::optional<qint64> high = prescription_form::parsedInteger(maximum);
    if (high && *high != *low)
        return QString::number(*low) + u'–' + QString::number(*high) + u'×';
    return QString::number(*low) + u'×';
}

QString prescriptionCategoryLabel(const std::optional<QString>& value)
{
    return gkvChoiceLabel(categoryChoices(), value);
}

QString coPaymentStatusLabel(const std::optional<QString>& value)
{
    return gkvChoiceLabel(coPaymentChoices(), value);
}

QString interruptionMarkLabel(const std::optional<QString>& value)
{
    return gkvChoiceLabel(markChoices(), value);
}

GkvInfoSection::GkvInfoSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context, QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"GkvInfoSection"_s);
}

// The mode, the drop-down values and the form type count in both modes. The text fields join only
// while reading, because in edit mode the inputs show their own text and typing must not alter the
// key with each keystroke.
QString GkvInfoSection::key() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    QStringList parts{editing() ? u"edit"_s : u"read"_s, vm.gkvPrescriptionCategory().value_or(QString()),
                      vm.gkvCoPaymentStatus().value_or(QString()), QString::number(vm.gkvUrgent()),
                      vm.gkvInterruptionMark().value_or(QString()),
                      vm.state().formType ? dbValue(*vm.state().formType) : QString()};
    if (!editing()) {
        // These are the text fields that the read rows display. A further text row in the read
        // body needs its field listed here, or its changes would not show in the key.
        for (F field : {F::frequencyPerWeekMin, F::frequencyPerWeekMax, F::doctorBsnr, F::doctorLanr, F::icd10Code,
                        F::indicationKey, F::approvalMark})
            parts << vm.field(field).text();
    }
    return parts.join(u'|');
}

Section* GkvInfoSection::buildSection()
{
    return frame(editing() ? editBody() : readBody(), u"GKV-Abrechnung"_s, u"Pflichtangaben nach §302"_s, kGkvCardSymbol);
}

// Reads the same form fields that the inputs edit, so the rows show the view model's current form
// text. The frequency is the one row that merges two fields into a single value.
QWidget* GkvInfoSection::readBody()
{
    const PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionCardContext& c = context();
    const QString optional = u"Hinzufügen (optional)"_s;
    auto* body = new QWidget;
    QVBoxLayout* rows = rowsOf(body);
    rows->addWidget(readRow(c, u"Rezeptart"_s, prescriptionCategoryLabel(vm.gkvPrescriptionCategory())));
    rows->addWidget(readRow(c, u"Zuzahlung"_s, coPaymentStatusLabel(vm.gkvCoPaymentStatus())));
    rows->addWidget(readRow(c, u"Dringlicher Behandlungsbedarf"_s, urgentLabel(vm.gkvUrgent())));
    rows->addWidget(readRow(c, u"Frequenz pro Woche"_s,
                            frequencyText(vm.field(F::frequencyPerWeekMin).text(), vm.field(F::frequencyPerWeekMax).text()),
                            std::nullopt, optional));
    rows->addWidget(readRow(c, u"Unterbrechung (Kennbuchstabe)"_s, interruptionMarkLabel(vm.gkvInterruptionMark()),
                            std::nullopt, optional));
    rows->addWidget(new SectionDivider);
    rows->addWidget(readRow(c, u"BSNR (Betriebsstätte)"_s, vm.field(F::doctorBsnr).text(), F::doctorBsnr));
    // An unset form type compares unequal to the dentist type, so the label falls back to the
    // LANR. Only the caption differs; the number is kept in the same field either way.
    const bool dentist = vm.state().formType == PrescriptionFormType::dentist;
    rows->addWidget(readRow(c, dentist ? u"Zahnarztnummer"_s : u"LANR (Arztnummer)"_s, vm.field(F::doctorLanr).text(),
                            F::doctorLanr));
    rows->addWidget(new SectionDivider);
    if (carriesIcd10(vm))
        rows->addWidget(readRow(c, u"ICD-10-Code"_s, vm.field(F::icd10Code).text(), F::icd10Code));
    rows->addWidget(readRow(c, u"Indikationsschlüssel"_s, vm.field(F::indicationKey).text()));
    rows->addWidget(readRow(c, u"Genehmigungskennzeichen"_s, vm.field(F::approvalMark).text(), std::nullopt, optional));
    return body;
}

// Keeps the order of the read rows so that fields stay in place when the mode changes. The
// handlers capture the raw view model pointer, which therefore has to outlive these inputs.
QWidget* GkvInfoSection::editBody()
{
    PrescriptionDetailViewModel* vm = &viewModel();
    auto* body = new QWidget;
    QVBoxLayout* rows = rowsOf(body);
    // The empty last label means there is no empty choice: once a category is set, this drop-down
    // can change it but not clear it. The same holds for the co-payment status below.
    rows->addWidget(gkvDropDown(u"Rezeptart"_s, categoryChoices(), vm->gkvPrescriptionCategory(), QString(),
                                [vm](std::optional<QString> value) { vm->setGkvPrescriptionCategory(std::move(value)); }));
    rows->addWidget(gkvDropDown(u"Zuzahlung"_s, coPaymentChoices(), vm->gkvCoPaymentStatus(), QString(),
                                [vm](std::optional<QString> value) { vm->setGkvCoPaymentStatus(std::move(value)); }));
    // Urgency is a plain yes or no with no unset state, so it does without the helper for optional
    // values.
    auto* urgent = new FieldDropDown<bool>({.label = u"Dringlicher Behandlungsbedarf"_s,
                                            .items = {true, false},
                                            .value = vm->gkvUrgent(),
                                            .itemLabel = [](const bool& value) { return urgentLabel(value); },
                                            .onChanged = [vm](const bool& value) { vm->setGkvUrgent(value); }});
    urgent->setObjectName(u"Dringlicher Behandlungsbedarf"_s);
    rows->addWidget(urgent);
    // The digits-only setting is an input method hint and does not validate. Other text can still
    // arrive, which is why the frequency text parses both fields itself.
    rows->addWidget(pairOf(formInput(*vm, F::frequencyPerWeekMin, u"Frequenz pro Woche"_s, false,
                                     {.keyboardType = Qt::ImhDigitsOnly}),
                           formInput(*vm, F::frequencyPerWeekMax, u"bis (bei Spanne)"_s, false,
                                     {.keyboardType = Qt::ImhDigitsOnly}),
                           8));
    // Choosing "Kein" passes an empty optional to the setter, which is how a mark is removed
    // again.
    rows->addWidget(gkvDropDown(u"Unterbrechung (Kennbuchstabe)"_s, markChoices(), vm->gkvInterruptionMark(), u"Kein"_s,
                                [vm](std::optional<QString> value) { vm->setGkvInterruptionMark(std::move(value)); }));
    rows->addWidget(formInput(*vm, F::doctorBsnr, u"BSNR (Betriebsstätte)"_s));
    const bool dentist = vm->state().formType == PrescriptionFormType::dentist;
    rows->addWidget(formInput(*vm, F::doctorLanr, dentist ? u"Zahnarztnummer"_s : u"LANR (Arztnummer)"_s));
    if (carriesIcd10(*vm))
        rows->addWidget(formInput(*vm, F::icd10Code, u"ICD-10-Code"_s));
    rows->addWidget(formInput(*vm, F::indicationKey, u"Indikationsschlüssel"_s));
    rows->addWidget(formInput(*vm, F::approvalMark, u"Genehmigungskennzeichen (optional)"_s));
    return body;
}
