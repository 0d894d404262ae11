/*
 * Builds all widgets for one field draft once and then shows or hides them by the draft's type and
 * position. Edits leave through the callbacks; values_ itself changes only in setValues(), through
 * which the owner hands the changed draft back. There values_ is replaced before the controllers
 * are written, so the change handlers recognise the echo and stay silent. applyVisibility() and
 * rebuildPreview() then derive everything else from values_.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_field_editor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/office/anamnesis/anamnesis_field_preview.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kUpIcon{0xE5D8};     // arrow_upward
constexpr Symbol kDownIcon{0xE5DB};   // arrow_downward
constexpr Symbol kDeleteIcon{0xE872}; // delete

// Decides both whether the options field shows and, through showsPreview(), whether the preview
// does.
bool takesOptions(AnamnesisFieldType type)
{
    return type == AnamnesisFieldType::select || type == AnamnesisFieldType::multiselect;
}

bool showsPreview(AnamnesisFieldType type)
{
    return type == AnamnesisFieldType::yesno || takesOptions(type);
}

// One text serves as object name, tool tip and accessible name, since the button shows only an
// icon. The tool tip goes on the wrapper and on the inner button.
ButtonIcon* iconButton(Symbol icon, const QString& name, std::function<void()> onPressed, std::optional<QColor> color)
{
    auto* button = new ButtonIcon(icon, std::move(onPressed), color);
    button->setObjectName(name);
    button->setToolTip(name);
    button->button()->setToolTip(name);
    button->button()->setAccessibleName(name);
    return button;
}

} // namespace

// The controllers read values_, not the parameter, which has been moved from by then. This relies
// on values_ being declared before them in the class.
AnamnesisFieldEditor::AnamnesisFieldEditor(Values values, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), values_(std::move(values)), callbacks_(std::move(callbacks)),
      labelText_(std::make_shared<TextController>(values_.draft.label)),
      optionsText_(std::make_shared<TextController>(values_.draft.options)),
      groupText_(std::make_shared<TextController>(values_.draft.group))
{
    setObjectName(u"AnamnesisFieldEditor"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(12);

    // Row 1: the label, the moves and the delete button.
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    label_ = new FieldInput({.controller = labelText_, .label = u"Feldbezeichnung"_s});
    label_->setObjectName(u"Feldbezeichnung"_s);
    // Shares labelText_ with the single-line field above. Only one of the two is visible, and
    // switching the type to or from an information text keeps what was typed.
    info_ = new FieldInput({.controller = labelText_, .label = u"Infotext"_s, .minLines = 2, .maxLines = 6});
    info_->setObjectName(u"Infotext"_s);
    first->addWidget(label_, 1);
    first->addWidget(info_, 1);
    const QColor iconColor = ThemeHelpers::black(0.6);
    // Callbacks may be left unset; calling an empty std::function would throw, so every handler
    // tests its own first.
    up_ = iconButton(kUpIcon, u"Nach oben"_s, [this] { if (callbacks_.onUp) callbacks_.onUp(); }, iconColor);
    down_ = iconButton(kDownIcon, u"Nach unten"_s, [this] { if (callbacks_.onDown) callbacks_.onDown(); }, iconColor);
    remove_ = iconButton(kDeleteIcon, u"Feld löschen"_s, [this] { if (callbacks_.onRemove) callbacks_.onRemove(); },
                         ThemeHelpers::error());
    first->addWidget(up_, 0, Qt::AlignVCenter);
    first->addWidget(down_, 0, Qt::AlignVCenter);
    first->addWidget(remove_, 0, Qt::AlignVCenter);
    column->addLayout(first);

    // Row 2: type, section and "Pflicht".
    auto* second = new QHBoxLayout;
    second->setSpacing(16);
    FieldDropDown<AnamnesisFieldType>::Options typeOptions;
    typeOptions.label = u"Feldtyp"_s;
    typeOptions.items = allAnamnesisFieldTypes();
    typeOptions.value = values_.draft.type;
    typeOptions.itemLabel = [](const AnamnesisFieldType& type) { return label(type); };
    // Only reports the choice. The fields that depend on the type change when setValues() brings
    // the new draft.
    typeOptions.onChanged = [this](const AnamnesisFieldType& type) {
        if (callbacks_.onType)
            callbacks_.onType(type);
    };
    type_ = new FieldDropDown<AnamnesisFieldType>(std::move(typeOptions));
    type_->setObjectName(u"Feldtyp"_s);
    second->addWidget(type_, 1);
    group_ = new FieldInput({.controller = groupText_, .label = u"Abschnitt (optional)"_s});
    group_->setObjectName(u"Abschnitt (optional)"_s);
    second->addWidget(group_, 1);
    // Caption and switch share one container, so hiding it removes both from the row.
    requiredRow_ = new QWidget;
    auto* requiredLine = new QHBoxLayout(requiredRow_);
    requiredLine->setContentsMargins(0, 0, 0, 0);
    requiredLine->setSpacing(8);
    requiredLine->addWidget(new TextBodyMedium(u"Pflicht"_s, TextOptions{.color = ThemeHelpers::black(0.6)}));
    required_ = new SwitchDefault(values_.draft.required, [this](bool on) {
        if (callbacks_.onRequired)
            callbacks_.onRequired(on);
    });
    required_->setObjectName(u"Pflicht"_s);
    required_->setAccessibleName(u"Pflicht"_s);
    requiredLine->addWidget(required_);
    second->addWidget(requiredRow_, 0, Qt::AlignVCenter);
    column->addLayout(second);

    options_ = new FieldInput({.controller = optionsText_, .label = u"Optionen (eine pro Zeile)"_s, .minLines = 2, .maxLines = 8});
    options_->setObjectName(u"Optionen (eine pro Zeile)"_s);
    column->addWidget(options_);

    previewFrame_ = new QFrame;
    previewFrame_->setObjectName(u"anamnesisPreviewBox"_s);
    QColor box = ThemeHelpers::primaryContainer();
    // The colour is written as HexArgb because the default name() drops the alpha: 0.4 becomes 102
    // of 255, giving "#66" followed by the RGB digits.
    box.setAlphaF(0.4);
    // The selector names this one frame. A bare QFrame rule would also style labels inside the
    // preview, as QLabel derives from QFrame.
    previewFrame_->setStyleSheet(u"QFrame#anamnesisPreviewBox { background: %1; border-radius: 16px; }"_s.arg(
        box.name(QColor::HexArgb)));
    previewLayout_ = new QVBoxLayout(previewFrame_);
    previewLayout_->setContentsMargins(8, 8, 8, 8);
    column->addWidget(previewFrame_);

    // Fires for typing and for setText() alike. Text equal to the draft is the echo of setValues()
    // and is not reported; without this test, writing a draft would call the owner again.
    connect(labelText_.get(), &TextController::textChanged, this, [this](const QString& text) {
        if (callbacks_.onLabel && text != values_.draft.label)
            callbacks_.onLabel(text);
    });
    connect(optionsText_.get(), &TextController::textChanged, this, [this](const QString& text) {
        if (callbacks_.onOptions && text != values_.draft.options)
            callbacks_.onOptions(text);
    });
    connect(groupText_.get(), &TextController::textChanged, this, [this](const QString& text) {
        if (callbacks_.onGroup && text != values_.draft.group)
            callbacks_.onGroup(text);
    });
    // Called last, because both need the widgets created above.
    applyVisibility();
    rebuildPreview();
}

AnamnesisFieldEditor::~AnamnesisFieldEditor() = default;

// Goes by the type and not by isVisible(), which would also be false while the editor's window is
// not shown.
QWidget* AnamnesisFieldEditor::previewBox() const
{
    return showsPreview(values_.draft.type) ? previewFrame_ : nullptr;
}

void AnamnesisFieldEditor::setValues(const Values& values)
{
    // Read before values_ is overwritten, otherwise the comparison below would find no change of
    // type.
    const AnamnesisFieldType oldType = values_.draft.type;
    // Must come before the setText() calls: their textChanged handlers compare with values_, and
    // against the old draft they would report the owner's own text as an edit.
    values_ = values;
    labelText_->setText(values.draft.label);
    optionsText_->setText(values.draft.options);
    groupText_->setText(values.draft.group);
    if (values.draft.type != oldType) {
        // Starts from the current options, so items, label and handler survive and only the
        // selected value changes.
        auto options = type_->options();
        options.value = values.draft.type;
        type_->update(std::move(options));
    }
    if (required_->value() != values.draft.required)
        required_->setValue(values.draft.required);
    applyVisibility();
    rebuildPreview();
}

// Hiding does not clear anything: the options text and the required flag stay in the draft and are
// there again when the type changes back.
void AnamnesisFieldEditor::applyVisibility()
{
    const AnamnesisFieldType type = values_.draft.type;
    const bool info = type == AnamnesisFieldType::info;
    label_->setVisible(!info);
    info_->setVisible(info);
    // The first field cannot move up nor the last one down; a single field that is both shows
    // neither button.
    up_->setVisible(!values_.isFirst);
    down_->setVisible(!values_.isLast);
    requiredRow_->setVisible(!info);
    options_->setVisible(takesOptions(type));
    previewFrame_->setVisible(showsPreview(type));
}

void AnamnesisFieldEditor::rebuildPreview()
{
    if (!showsPreview(values_.draft.type)) {
        // The frame is already hidden by applyVisibility(). Clearing the record makes the next
        // type with a preview build a new one.
        shownPreview_.reset();
        return;
    }
    const AnamnesisFormField field = AnamnesisFormEditorModel::previewFieldFor(values_.draft);
    // Compares just what the preview displays. A changed section leaves the widget in place, and
    // so does a trailing space in the label, as previewFieldFor() trims it.
    if (shownPreview_ && shownPreview_->label == field.label && shownPreview_->type == field.type
        && shownPreview_->required == field.required && shownPreview_->options == field.options)
        return;
    shownPreview_ = field;
    // takeAt() hands over the layout item, and deleting that item does not delete its widget, so
    // both are deleted here, widget first.
    while (QLayoutItem* item = previewLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    previewLayout_->addWidget(new AnamnesisFieldPreview(field));
}
