/*
 * Builds a static picture of one question in the constructor, which returns as soon as the layout
 * for the field's type is complete. Inputs get empty handlers and let mouse events pass through. A
 * changed field needs a new widget, as nothing is updated afterwards.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_field_preview.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/views/controls/chips_row.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/controls/yes_no_segmented.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

const QString AnamnesisFieldPreview::kNoOptionsText = u"Noch keine Optionen — eine pro Zeile eintragen."_s;

QString AnamnesisFieldPreview::headingFor(const AnamnesisFormField& field)
{
    const QString label = field.label.trimmed();
    // A required " Alter " becomes "Alter *", a required blank label "… *".
    return (label.isEmpty() ? u"…"_s : label) + (field.required ? u" *"_s : QString());
}

AnamnesisFieldPreview::AnamnesisFieldPreview(const AnamnesisFormField& field, QWidget* parent)
    : QWidget(parent), field_(field)
{
    setObjectName(u"AnamnesisFieldPreview"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Created before the type is examined, because yes/no puts it in a row with the switch while
    // the other types put it on top of the column.
    auto* heading = new TextTitleSmall(headingFor(field), TextOptions{.dark = true});
    heading->setObjectName(u"previewHeading"_s);
    const bool choices = field.type == AnamnesisFieldType::select || field.type == AnamnesisFieldType::multiselect;
    if (field.type == AnamnesisFieldType::yesno) {
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(heading, 1);
        // nullopt leaves both answers unselected, as before the patient has chosen.
        auto* toggle = new YesNoSegmented(std::nullopt, [](bool) {});
        toggle->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addLayout(row);
        return;
    }
    column->addWidget(heading);
    // Types without choices are finished after the heading.
    if (!choices)
        return;
    if (field.options.isEmpty()) {
        auto* none = new TextBodySmall(kNoOptionsText, TextOptions{.dark = true});
        none->setObjectName(u"previewNoOptions"_s);
        column->addWidget(none);
        return;
    }
    // One tile per option, in the order of the list.
    if (field.type == AnamnesisFieldType::select) {
        for (const QString& option : field.options) {
            auto* tile = new ChoiceCheckTile(option, false, [] {});
            tile->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(tile);
        }
        return;
    }
    // Only multiselect gets this far; the empty list means that no chip is selected.
    auto* chips = new ChipsRow(QString(), field.options, {}, [](const QString&) {});
    chips->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(chips);
}
