#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_details_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/entities/appointment_type.h"
#include "app/data/entities/insurance_type.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_form_text.h"
#include "app/ui/office/screens/patients/wizard/patient_wizard_steps.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;
using namespace prescription_cards;
using F = PrescriptionFormField;
using R = PrescriptionRequiredField;

namespace {

constexpr Symbol kDetailsCardSymbol{0xE873};

QString detailsDateText(const std::optional<DateTime>& date)
{
    return date ? DateTimeFormatting::formattedDate(*date) : QString();
}

std::optional<DateTime> detailsDateOf(const QDate& date)
{
    if (!date.isValid())
        return std::nullopt;
    return DateTime::local(date.year(), date.month(), date.day());
}

std::optional<QDate> detailsQDate(const std::optional<DateTime>& date)
{
    return date ? std::optional<QDate>(date->toQDate()) : std::nullopt;
}

BaseText* greyHint(const QString& text)
{
    return new TextBodySmall(text, TextOptions{.dark = true, .color = ThemeHelpers::onSurface().lighter(160)});
}

QString accidentInsurerLabel(const AccidentInsurer& insurer)
{
    return insurer.city && !insurer.city->trimmed().isEmpty() ? insurer.name + u" ("_s + *insurer.city + u')'
                                                               : insurer.name;
}

} // namespace

QString appointmentCountHint(qint64 count)
{
    if (count <= 0)
        return u"Es muss mindestens ein Termin erstellt werden."_s;
    if (count >= 11)
        return u"Ungewöhnlich hohe Zahl an Terminen."_s;
    return {};
}

std::optional<QString> validateAppointmentCount(const QString& text)
{
    const std::optional<qint64> count = prescription_form::parsedInteger(text);
    if (!count || *count <= 0)
        return u"Bitte Anzahl Termine angeben"_s;
    return std::nullopt;
}

QString formTypeHint(std::optional<PrescriptionFormType> type)
{
    if (!type)
        return {};
    switch (*type) {
    case PrescriptionFormType::statutoryBlanko:
        return u"Blankoverordnung: Heilmittel, Menge und Frequenz wählt die Praxis. Gültig 16 Wochen ab Ausstellungsdatum."_s;
    case PrescriptionFormType::dischargeManagement:
        return u"Entlassmanagement: Behandlung muss innerhalb von 7 Kalendertagen nach der Entlassung beginnen und ist nach 12 Kalendertagen abgeschlossen. Ausstellungsdatum = Entlassdatum."_s;
    case PrescriptionFormType::dentist:
        return u"Zahnärztliche Verordnung: kein ICD-10-Code, die Indikation steht im Indikationsschlüssel."_s;
    case PrescriptionFormType::professionalAssociation:
        return u"Berufsgenossenschaft (Formular F 2400): Unfalltag und Aktenzeichen des Unfallversicherungsträgers gehören dazu."_s;
    default:
        return {};
    }
}

PrescriptionDetailsSection::PrescriptionDetailsSection(PrescriptionDetailViewModel& viewModel,
                                                       PrescriptionCardContext context, QWidget* parent)
    : PrescriptionCard(viewModel, std::move(context), parent)
{
    setObjectName(u"PrescriptionDetailsSection"_s);
}

QString PrescriptionDetailsSection::key() const
{
    const PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionDetailState& s = vm.state();
    QStringList parts{editing() ? u"edit"_s : u"read"_s, QString::number(vm.highlightMissing()),
                      detailsDateText(s.date), detailsDateText(s.accidentDate),
                      s.insuranceType ? dbValue(*s.insuranceType) : QString(),
                      s.formType ? dbValue(*s.formType) : QString(),
                      s.therapyType ? dbValue(*s.therapyType) : QString(),
                      QString::number(s.accidentInsurerId.value_or(0)),
                      QString::number(vm.availableTherapyTypes().size()),
                      QString::number(vm.gkvEnabled()) + QString::number(vm.allowsNonStatutoryInsurance()),
                      QString::number(s.prescription && s.prescription->prescription.isFollowUp)};
    for (const AccidentInsurer& insurer : s.accidentInsurers)
        parts << QString::number(insurer.id.value_or(0)) + accidentInsurerLabel(insurer);
    if (editing()) {
        parts << QString::number(missing().contains(R::date)) + QString::number(missing().contains(R::insuranceType));
    } else {
        for (F field : {F::numberOfAppointments, F::insuranceCompany, F::diagnosis, F::caseNumber})
            parts << vm.field(field).text();
    }
    return parts.join(u'|');
}

Section* PrescriptionDetailsSection::buildSection()
{
    countHint_ = nullptr;
    insurance_ = nullptr;
    QWidget* body = editing() ? editBody() : readBody();
    return frame(body, u"Rezeptdetails"_s, std::nullopt, kDetailsCardSymbol);
}

QWidget* PrescriptionDetailsSection::readBody()
{
    PrescriptionDetailViewModel& vm = viewModel();
    const PrescriptionDetailState& s = vm.state();
    auto* body = new QWidget;
    QVBoxLayout* rows = rowsOf(body);
    const PrescriptionCardContext& c = context();
    if (vm.availableTherapyTypes().size() > 1)
        rows->addWidget(readRow(c, u"Rezepttyp"_s, label(s.therapyType.value_or(AppointmentType::physiotherapie))));
    rows->addWidget(readRow(c, u"Rezeptart"_s, s.formType ? formTypeLabel(*s.formType) : QString()));
    rows->addWidget(readRow(c, u"Datum"_s, detailsDateText(s.date)));
    rows->addWidget(readRow(c, u"Anzahl Termine"_s, vm.field(F::numberOfAppointments).text(), F::numberOfAppointments));
    rows->addWidget(new SectionDivider);
    rows->addWidget(readRow(c, u"Versichert"_s, s.insuranceType ? insuranceTypeLabel(*s.insuranceType) : QString()));
    rows->addWidget(readRow(c, u"Versicherung"_s, vm.field(F::insuranceCompany).text(), F::insuranceCompany));
    rows->addWidget(readRow(c, u"Befund"_s, vm.field(F::diagnosis).text(), F::diagnosis));
    if (s.formType == PrescriptionFormType::professionalAssociation) {
        rows->addWidget(new SectionDivider);
        rows->addWidget(readRow(c, u"Unfalltag"_s, detailsDateText(s.accidentDate)));
        rows->addWidget(readRow(c, u"Aktenzeichen"_s, vm.field(F::caseNumber).text()));
    }
    rows->addWidget(new SectionDivider);
    const bool followUp = s.prescription && s.prescription->prescription.isFollowUp;
    rows->addWidget(readRow(c, u"Folgerezept"_s, followUp ? u"Ja"_s : u"Nein"_s));
    return body;
}

QWidget* PrescriptionDetailsSection::editBody()
{
    PrescriptionDetailViewModel* vm = &viewModel();
    const PrescriptionDetailState& s = vm->state();
    auto* body = new QWidget;
    QVBoxLayout* rows = rowsOf(body);
    const QList<AppointmentType> therapyTypes = vm->availableTherapyTypes();
    if (therapyTypes.size() > 1) {
        auto* therapy = new FieldDropDown<AppointmentType>(
            {.label = u"Rezepttyp"_s,
             .items = therapyTypes,
             .value = s.therapyType.value_or(AppointmentType::physiotherapie),
             .itemLabel = [](const AppointmentType& type) { return label(type); },
             .onChanged = [vm](const AppointmentType& type) { vm->setTherapyType(type); }});
        therapy->setObjectName(u"Rezepttyp"_s);
        rows->addWidget(therapy);
    }
    auto* formType = new FieldDropDown<PrescriptionFormType>(
        {.label = u"Rezeptart"_s,
         .items = selectablePrescriptionFormTypes(vm->gkvEnabled(), s.formType),
         .value = s.formType,
         .itemLabel = [](const PrescriptionFormType& type) { return formTypeLabel(type); },
         .onChanged = [vm](const PrescriptionFormType& type) { vm->setFormType(type); }});
    formType->setObjectName(u"Rezeptart"_s);
    rows->addWidget(formType);
    if (const QString hint = formTypeHint(s.formType); !hint.isEmpty())
        rows->addWidget(greyHint(hint));
    auto* date = new FieldDate({.label = u"Datum"_s,
                                .value = detailsQDate(s.date),
                                .onChanged = [vm](QDate value) { vm->updateDate(detailsDateOf(value)); },
                                .highlightWhenEmpty = highlighted(missing(), R::date)});
    date->setObjectName(u"Datum"_s);
    rows->addWidget(date);
    rows->addWidget(formInput(*vm, F::numberOfAppointments, u"Anzahl Termine"_s,
                              highlighted(missing(), R::numberOfAppointments),
                              {.keyboardType = Qt::ImhDigitsOnly,
                               .validator = validateAppointmentCount,
                               .inputFormatters = {[](const QString& typed) {
                                   QString digits;
                                   for (const QChar ch : typed) {
                                       if (ch.isDigit())
                                           digits += ch;
                                   }
                                   return digits;
                               }}}));
    countHint_ = greyHint(QString());
    countHint_->setObjectName(u"appointmentCountHint"_s);
    rows->addWidget(countHint_);
    rows->addWidget(new SectionDivider(true));
    QList<InsuranceType> insuranceTypes =
        selectableInsuranceTypes(vm->gkvEnabled(), vm->allowsNonStatutoryInsurance(), s.insuranceType);
    auto* insured = new FieldDropDown<InsuranceType>(
        {.label = u"Versichert"_s,
         .items = insuranceTypes,
         .value = s.insuranceType,
         .itemLabel = [](const InsuranceType& type) { return insuranceTypeLabel(type); },
         .onChanged = [vm](const InsuranceType& type) { vm->updateInsuranceType(type); },
         .highlightWhenEmpty = highlighted(missing(), R::insuranceType)});
    insured->setObjectName(u"Versichert"_s);
    rows->addWidget(insured);
    insurance_ = formInput(*vm, F::insuranceCompany, u"Versicherung"_s, highlighted(missing(), R::insuranceCompany),
                           {.suggestions = s.insuranceSuggestions});
    rows->addWidget(insurance_);
    if (s.insuranceType == InsuranceType::professionalAssociation) {
        QList<qint64> ids{0};
        std::map<qint64, QString> labels{{0, u"Nicht zugeordnet"_s}};
        for (const AccidentInsurer& insurer : s.accidentInsurers) {
            if (!insurer.id)
                continue;
            ids << *insurer.id;
            labels[*insurer.id] = accidentInsurerLabel(insurer);
        }
        const qint64 selected =
            s.accidentInsurerId && ids.contains(*s.accidentInsurerId) ? *s.accidentInsurerId : qint64(0);
        auto* insurer = new FieldDropDown<qint64>(
            {.label = u"Berufsgenossenschaft"_s,
             .items = ids,
             .value = selected,
             .itemLabel = [labels](const qint64& id) { return labels.at(id); },
             .onChanged = [vm](const qint64& id) {
                 vm->updateAccidentInsurer(id == 0 ? std::nullopt : std::optional<qint64>(id));
             }});
        insurer->setObjectName(u"Berufsgenossenschaft"_s);
        rows->addWidget(insurer);
    }
    rows->addWidget(formInput(*vm, F::diagnosis, u"Befund"_s, highlighted(missing(), R::diagnosis)));
    if (s.formType == PrescriptionFormType::professionalAssociation) {
        auto* accident = new FieldDate({.label = u"Unfalltag"_s,
                                        .value = detailsQDate(s.accidentDate),
                                        .onChanged = [vm](QDate value) { vm->updateAccidentDate(detailsDateOf(value)); }});
        accident->setObjectName(u"Unfalltag"_s);
        rows->addWidget(accident);
        rows->addWidget(formInput(*vm, F::caseNumber, u"Aktenzeichen (Unfallversicherungsträger)"_s));
    }
    rows->addWidget(new SectionDivider(true));
    auto* followRow = new QWidget;
    auto* line = new QHBoxLayout(followRow);
    line->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QWidget;
    QVBoxLayout* textRows = rowsOf(texts, 2);
    textRows->addWidget(new TextBodyMedium(u"Folgerezept"_s, TextOptions{.dark = true}));
    textRows->addWidget(greyHint(u"Ohne erneuten Anamnesebogen"_s));
    line->addWidget(texts, 1);
    // Stored at once, without waiting for "Speichern": the flag is no part of the form.
    auto* toggle = new SwitchDefault(s.prescription && s.prescription->prescription.isFollowUp,
                                     [vm](bool value) { detach(vm->setFollowUp(value)); });
    toggle->setObjectName(u"Folgerezept"_s);
    toggle->setEnabled(s.prescription && s.prescription->prescription.id);
    line->addWidget(toggle);
    rows->addWidget(followRow);
    return body;
}

void PrescriptionDetailsSection::refreshLive()
{
    // The insurer suggestions follow the typed text: the field takes them in place.
    if (insurance_ && insurance_->options().suggestions != viewModel().state().insuranceSuggestions) {
        FieldText::Options options = insurance_->options();
        options.suggestions = viewModel().state().insuranceSuggestions;
        insurance_->update(std::move(options));
    }
    if (!countHint_)
        return;
    const qint64 count =
        prescription_form::parsedInteger(viewModel().field(F::numberOfAppointments).text()).value_or(0);
    const QString hint = appointmentCountHint(count);
    countHint_->setText(hint);
    countHint_->setVisible(!hint.isEmpty());
}

QString PrescriptionDetailsSection::countHint() const
{
    return countHint_ ? countHint_->text() : QString();
}
