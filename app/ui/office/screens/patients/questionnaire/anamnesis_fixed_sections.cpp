/*
 * Builds two cards of the questionnaire from text fields, a chip row and a dropdown, and hands
 * each choice to the callback given by the owner. The cards do not record a tap themselves: it
 * goes out through the callback, and the new selection comes back through setTicked or
 * setActivityLevel. Both constructors end with that same setter, so the first display and later
 * updates take one path. Both setters compare with the current selection first and do nothing when
 * it is unchanged.
 */
#include "app/ui/office/screens/patients/questionnaire/anamnesis_fixed_sections.h"

#include <QVBoxLayout>

#include "app/ui/office/screens/patients/questionnaire/patient_anamnese_view_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/anamnesis/anamnese_section.h"
#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/fields/field_select_dropdown.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

Section* card(const QString& title, Symbol icon, QWidget* body)
{
    Section::Options options;
    options.title = title;
    options.icon = icon;
    options.dark = false;
    options.padding = QMargins(16, 16, 16, 16);
    return new Section(body, options);
}

// The controller is shared with the owner, who reads the typed text from it, so no change callback
// is wired here. The label doubles as the object name, so rewording a label also changes the name
// the field is found by.
FieldText* textField(const QString& label, std::shared_ptr<TextController> controller)
{
    FieldText::Options options;
    options.label = label;
    options.controller = std::move(controller);
    options.dark = true;
    auto* field = new FieldText(std::move(options));
    field->setObjectName(label);
    return field;
}

// Adding the section to a layout installed on the host makes it the host's child, so it is deleted
// together with the host.
void fill(QWidget* host, Section* section)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
}

} // namespace

PreviousConditionsSection::PreviousConditionsSection(std::shared_ptr<TextController> otherConditions,
                                                     std::shared_ptr<TextController> medications, QStringList ticked,
                                                     std::function<void(const QString&)> onToggle, bool female,
                                                     QWidget* parent)
    : QWidget(parent), onToggle_(std::move(onToggle)), female_(female)
{
    setObjectName(u"PreviousConditionsSection"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new TextBodySmall(u"Mehrfachauswahl möglich"_s,
                                        TextOptions{.color = ThemeHelpers::withAlpha(ThemeHelpers::onSurface(), 179)}));
    chipsHost_ = new QVBoxLayout;
    chipsHost_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(chipsHost_);
    column->addWidget(textField(u"Sonstiges (optional)"_s, std::move(otherConditions)));
    column->addWidget(textField(u"Medikamente (optional)"_s, std::move(medications)));
    fill(this, card(u"Vorerkrankungen"_s, Symbol{0xE548}, body)); // local_hospital
    // Comes last because it needs chipsHost_ in place. chips_ is still null here, so the row is
    // built even when nothing is ticked.
    setTicked(ticked);
}

// Without female_ these are the seven fixed conditions; with it the pregnancy entry follows as the
// eighth.
QStringList PreviousConditionsSection::offered() const
{
    QStringList offered = PatientAnamneseViewModel::kConditions;
    if (female_)
        offered << PatientAnamneseViewModel::kPregnancy;
    return offered;
}

void PreviousConditionsSection::setTicked(const QStringList& ticked)
{
    // The comparison includes the order, so the same conditions ticked in another order build the
    // row again.
    if (chips_ && ticked == ticked_)
        return;
    ticked_ = ticked;
    if (chips_) {
        // A tap on a chip can lead back here through onToggle_ while the old row is still running
        // its handler. The row is therefore hidden at once but deleted only later, from the event
        // loop.
        chips_->hide();
        chips_->deleteLater();
    }
    const std::function<void(const QString&)> toggle = onToggle_;
    chips_ = new ChipsRow(u"Vorerkrankungen"_s, offered(), QSet<QString>(ticked.begin(), ticked.end()),
                          [toggle](const QString& condition) {
                              if (toggle)
                                  toggle(condition);
                          });
    chipsHost_->addWidget(chips_);
}

ProfessionSection::ProfessionSection(std::shared_ptr<TextController> occupation, std::shared_ptr<TextController> sport,
                                     const QString& activityLevel, std::function<void(const QString&)> onActivity,
                                     QWidget* parent)
    : QWidget(parent), onActivity_(std::move(onActivity))
{
    setObjectName(u"ProfessionSection"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(textField(u"Beruf"_s, std::move(occupation)));
    const std::function<void(const QString&)> chosen = onActivity_;
    activity_ = new FieldSelectDropdown({.label = u"Überwiegende Tätigkeit"_s,
                                         .options = AnamneseSection::kActivityLevels,
                                         .onSelected = [chosen](const QString& value) {
                                             if (chosen)
                                                 chosen(value);
                                         }});
    activity_->setObjectName(u"Überwiegende Tätigkeit"_s);
    column->addWidget(activity_);
    column->addWidget(textField(u"Sport / Freizeitaktivitäten (optional)"_s, std::move(sport)));
    fill(this, card(u"Beruf & Lebensweise"_s, Symbol{0xE8F9}, body)); // work
    // The dropdown was created without a value, so the initial level is set here, once activity_
    // exists.
    setActivityLevel(activityLevel);
}

// An empty string stands for no choice and becomes nullopt. With nothing chosen yet, an empty
// level therefore equals the dropdown's unset value and the call ends early.
void ProfessionSection::setActivityLevel(const QString& activityLevel)
{
    // The page calls this on every change of its state: the field is built again only for a new level.
    const std::optional<QString> value = activityLevel.isEmpty() ? std::nullopt : std::optional<QString>(activityLevel);
    if (activity_->options().value == value)
        return;
    // update takes a complete set of options, so a copy of the current ones keeps the label, the
    // choices and the callback while only the value changes.
    FieldSelectDropdown::Options options = activity_->options();
    options.value = value;
    activity_->update(std::move(options));
}
