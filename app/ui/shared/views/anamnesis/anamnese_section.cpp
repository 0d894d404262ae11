/*
 * Shows a patient's anamnesis answers as a card with a read view and an edit view. The answers
 * come from the newest suitable signature; startEdit copies them into edit state, the input
 * widgets change that state, and collectEditedData merges it back into the stored data. Every
 * switch of view ends in rebuild(), which picks the view by editing_, so the state must be ready
 * before it runs. Either the host drives the editing through setEditFlag and the edit controller,
 * or the card does it with its own save and cancel buttons.
 */
#include "app/ui/shared/views/anamnesis/anamnese_section.h"

#include <algorithm>

#include <QDate>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/entities/row_rules.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/fields/field_drop_down_multi_select.h"
#include "app/ui/shared/views/fields/field_select_dropdown.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kAnamneseSymbol{0xF0E7};
// Null gives an empty text and a string its trimmed content; other values are written out by
// dump(), so the number 42 reads "42".
QString textOf(const Row& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed();
    return QString::fromStdString(value.dump()).trimmed();
}

QString stringAt(const Row& map, const char* key)
{
    // The key is checked first because reading a missing key of a const value is not allowed.
    return map.is_object() && map.contains(key) ? textOf(map[key]) : QString();
}

// An absent, malformed or empty list gives an empty result, on which the card falls back to its
// fixed questions. Entries that are not objects are left out, so positions count only the kept
// ones.
std::vector<Row> customFieldsOf(const std::optional<Row>& data)
{
    std::vector<Row> fields;
    if (!data || !data->is_object() || !data->contains("custom_fields") || !(*data)["custom_fields"].is_array())
        return fields;
    for (const Row& field : (*data)["custom_fields"]) {
        if (field.is_object())
            fields.push_back(field);
    }
    return fields;
}

// Names a field in the edit maps. A field without an id goes by its position in the list from
// customFieldsOf: the third one becomes "field_2". Reading, editing and collecting must therefore
// walk the same list in the same order, or a tap and an answer would land on another field.
QString keyOf(const Row& field, size_t index)
{
    const QString id = stringAt(field, "id");
    return id.isEmpty() ? u"field_"_s + QString::number(index) : id;
}

bool hasOptions(const Row& field)
{
    if (!field.contains("options") || !field["options"].is_array())
        return false;
    // A list of nothing but blank options counts as no options.
    return std::any_of(field["options"].begin(), field["options"].end(),
                       [](const Row& option) { return !textOf(option).isEmpty(); });
}

// Answers edited as values rather than as text: yes/no, dates, multiple choices and single choices that
// have options.
bool usesEditValue(const Row& field)
{
    // startEdit, editContent and collectEditedData all depend on this split. A single choice
    // without options is kept in texts_ and edited as a plain line, while a multiple choice
    // without options stays a value and is merely shown.
    const QString type = stringAt(field, "type");
    return type == u"yesno"_s || type == u"date"_s || type == u"multiselect"_s
           || (type == u"select"_s && hasOptions(field));
}

QStringList optionsOf(const Row& field)
{
    QStringList options;
    if (!field.contains("options") || !field["options"].is_array())
        return options;
    for (const Row& option : field["options"]) {
        const QString text = textOf(option);
        if (!text.isEmpty())
            options << text;
    }
    return options;
}

QStringList textsOf(const Row& value)
{
    QStringList texts;
    if (value.is_array()) {
        // String elements are taken as stored, without trimming; a value that is not an array
        // gives an empty list.
        for (const Row& element : value)
            texts << (element.is_string() ? QString::fromStdString(element.get<std::string>()) : textOf(element));
    }
    return texts;
}

// A text field on the edit view's dark card, on the edit's controller of its key.
enum class TextKind { line, lines, digits };

// The typed text lives in the shared controller, where collectEditedData reads it, and not in the
// widget alone. The field is created without a parent, so the caller has to put it into a layout.
FieldText* textField(const QString& label, const std::shared_ptr<TextController>& text, TextKind kind)
{
    FieldText::Options options;
    options.label = label;
    options.controller = text;
    options.hint = u"Hinzufügen"_s;
    options.underlineColor = ThemeHelpers::white(0.6);
    options.cursorColor = ThemeHelpers::onPrimary();
    options.textColor = ThemeHelpers::onPrimary();
    if (kind == TextKind::digits) {
        options.keyboardType = Qt::ImhDigitsOnly;
        options.inputFormatters = {digitsOnlyFormatter()};
    } else if (kind == TextKind::lines) {
        options.multiline = true;
        options.minLines = 2;
        options.maxLines = 6;
    }
    auto* field = new FieldText(std::move(options));
    field->setObjectName(label);
    return field;
}

QString trimmedText(const std::shared_ptr<TextController>& text)
{
    return text ? text->text().trimmed() : QString();
}

} // namespace

// The chosen text itself is what gets stored, not an index. After a change of wording, earlier
// answers no longer match an entry, and editContent then offers them as an extra one.
const QStringList AnamneseSection::kActivityLevels{u"Überwiegend sitzend"_s, u"Überwiegend stehend"_s,
                                                   u"Körperlich aktiv"_s, u"Wechselnd"_s,
                                                   u"Rente / nicht berufstätig"_s};

AnamneseSection::AnamneseSection(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), layout_(new QVBoxLayout(this))
{
    setObjectName(u"AnamneseSection"_s);
    layout_->setContentsMargins(0, 0, 0, 0);
    // An unset flag and false both start in the read view. The edit state is filled before
    // rebuild(), because the edit view takes its initial values from it.
    if (options_.editFlag == true) {
        startEdit();
        editing_ = true;
    }
    rebuild();
}

AnamneseSection::~AnamneseSection()
{
    // The focus timer, the edit controller's function and a running save each hold a token and
    // test it before they touch this object.
    life_.expire();
    // The controller is attached only while editing, so there is nothing to release in the read
    // view.
    if (editing_ && options_.editController)
        options_.editController->detach();
}

// Has an effect only when the host manages the editing and the flag really changes. Switching off
// drops the typed answers without saving them, so the host must collect them from the edit
// controller beforehand.
void AnamneseSection::setEditFlag(bool editing)
{
    if (!isExternallyManaged() || editing == editing_)
        return;
    options_.editFlag = editing;
    if (editing) {
        startEdit();
        editing_ = true;
    } else {
        clearEditState();
        editing_ = false;
    }
    rebuild();
}

void AnamneseSection::setSignatures(std::vector<PatientSignature> signatures)
{
    options_.signatures = std::move(signatures);
    // During an edit the fields stay as they are, so nothing typed is lost. The new signatures
    // still count at once as the data that collectEditedData merges into, and they are shown when
    // the edit ends.
    if (!editing_)
        rebuild();
}

// Decides what a click on an answer does: ask the host to edit, open the card's own edit view, or
// open the questionnaire. Only the first two go on to move the focus.
void AnamneseSection::tapRow(const QString& key)
{
    if (isExternallyManaged()) {
        if (options_.editRequest)
            options_.editRequest();
    } else if (options_.save) {
        enterEdit();
    } else if (options_.openQuestionnaire) {
        options_.openQuestionnaire();
        return;
    } else {
        return;
    }
    // The clicked row's field takes the focus once the edit view is there.
    const LifeGuard::Token alive = life_.token();
    focusDelay_ = options_.scheduler->singleShot(kFocusDelay, [this, alive, key] {
        if (!alive)
            return;
        // There may be no editor for the key, for instance when the host did not start the edit or
        // when the field has no input; the focus then stays where it is.
        if (QWidget* editor = editorFor(key))
            editor->setFocus();
    });
}

// Picks the newest anamnesis signature that is not deleted and carries data, and returns a copy of
// that data. With equal times, id 7 wins over id 4, and a missing id counts as 0. The result is
// empty when nothing qualifies.
std::optional<Row> AnamneseSection::latestAnamneseData(const std::vector<PatientSignature>& signatures)
{
    const PatientSignature* latest = nullptr;
    for (const PatientSignature& signature : signatures) {
        if (signature.documentType != u"anamnese"_s || signature.deleted || !signature.proposedData)
            continue;
        // Of two signed at the same moment, the later stored one (higher id) counts.
        if (!latest || latest->signedAt < signature.signedAt
            || (latest->signedAt.isAtSameMomentAs(signature.signedAt) && signature.id.value_or(0) > latest->id.value_or(0)))
            latest = &signature;
    }
    return latest ? latest->proposedData : std::nullopt;
}

QString AnamneseSection::formatValue(const Row& value, const QString& type)
{
    if (value.is_null())
        return {};
    // Only a real boolean reads as yes or no; an unanswered question stays blank instead of
    // showing "Nein".
    if (type == u"yesno"_s)
        return value.is_boolean() ? (value.get<bool>() ? u"Ja"_s : u"Nein"_s) : QString();
    // Lists are joined with a comma and a blank, so ["A", "B"] becomes "A, B"; blank elements are
    // kept.
    if (value.is_array()) {
        QStringList parts;
        for (const Row& element : value)
            parts << textOf(element);
        return parts.join(u", "_s);
    }
    return textOf(value);
}

// Skips blank entries and accepts a plain string as well as a list. The edit view shows the same
// joined text, which collectEditedData splits at the commas again: "Asthma, Diabetes" returns to a
// list of two.
QString AnamneseSection::conditionsText(const Row& value)
{
    if (value.is_array()) {
        QStringList parts;
        for (const Row& element : value) {
            const QString text = textOf(element);
            if (!text.isEmpty())
                parts << text;
        }
        return parts.join(u", "_s);
    }
    return value.is_string() ? textOf(value) : QString();
}

void AnamneseSection::rebuild()
{
    // The old card goes by deleteLater because rebuild() can run inside a click on one of its own
    // rows or buttons; deleting it directly would destroy the widget whose handler is still
    // running. It is hidden at once so that it does not show beside the new card until then.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    QWidget* body = editing_ ? editContent() : readContent();
    // The answers stand out on the light card; while editing the card is the plain dark one of the forms.
    content_ = new Section(body, {.title = u"Anamnese"_s,
                                  .padding = QMargins(16, 8, 16, 16),
                                  .dark = editing_,
                                  .icon = kAnamneseSymbol,
                                  .subtitle = u"Beruf & Lebensweise"_s});
    content_->setObjectName(u"Anamnese"_s);
    // The layout makes this widget the parent of the card, which thereby owns it.
    layout_->addWidget(content_);
}

QWidget* AnamneseSection::readContent()
{
    // The list mirrors the read view, so it is emptied before each build and filled by the lambda
    // below.
    answers_.clear();
    const std::optional<Row> data = latestAnamneseData(options_.signatures);
    // A named object, because the reference below may bind to it and must stay valid for the whole
    // method.
    const Row empty = Row::object();
    const Row& map = data ? *data : empty;
    // Follows the branches of tapRow, so that a row is offered as clickable only where a click
    // leads somewhere.
    const bool tappable = isExternallyManaged() ? static_cast<bool>(options_.editRequest)
                                                : (options_.save || options_.openQuestionnaire);
    const QColor ink = ThemeHelpers::onPrimaryContainer();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto answer = [&](const QString& label, const QString& value, const QString& key) {
        answers_.append({label, value});
        std::function<void()> tap;
        // The handler runs long after this method has returned, so it captures the key by value;
        // the surrounding lambda may use references because it is called only here.
        if (tappable)
            tap = [this, key] { tapRow(key); };
        auto* field = new SectionReadField(label, value, {.onTap = tap, .tappableWithValue = tappable, .color = ink});
        field->setObjectName(label);
        column->addWidget(field);
    };
    const std::vector<Row> custom = customFieldsOf(data);
    if (!custom.empty()) {
        for (size_t i = 0; i < custom.size(); ++i) {
            const Row& field = custom[i];
            const QString type = stringAt(field, "type");
            // Information fields are plain text: they take no answer, no tap and no place in
            // answers_.
            if (type == u"info"_s) {
                column->addWidget(new TextBodyMedium(stringAt(field, "label"), TextOptions{.color = ink}));
                continue;
            }
            answer(stringAt(field, "label"), formatValue(field.contains("value") ? field["value"] : Row(), type),
                   keyOf(field, i));
        }
    } else {
        answer(u"Beruf"_s, stringAt(map, "occupation"), u"occupation"_s);
        answer(u"Überwiegende Tätigkeit"_s, stringAt(map, "activity_level"), u"activity_level"_s);
        answer(u"Sport / Freizeitaktivitäten"_s, stringAt(map, "sport"), u"sport"_s);
        column->addWidget(new SectionDivider(true));
        answer(u"Vorerkrankungen"_s, map.contains("conditions") ? conditionsText(map["conditions"]) : QString(),
               u"conditions"_s);
        answer(u"Medikamente"_s, stringAt(map, "medications"), u"medications"_s);
    }
    if (options_.questionnaireButtons) {
        column->addSpacing(16);
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addStretch(1);
        row->addWidget(new ButtonOutlined(u"Fragebogen für Patienten"_s,
                                          {.onPressed = options_.openQuestionnaire, .outlineColor = ink, .foregroundColor = ink}));
        row->addWidget(new ButtonOutlined(u"QR-Code erstellen"_s,
                                          {.onPressed = options_.showQrCode, .outlineColor = ink, .foregroundColor = ink}));
        row->addStretch(1);
        column->addLayout(row);
    }
    return body;
}

// Builds one input for each question and records it in editors_ under its key, so that tapRow can
// focus it. The inputs start from the state startEdit prepared and write every change back to it;
// the widgets themselves are not read when saving.
QWidget* AnamneseSection::editContent()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto addText = [&](const QString& key, const QString& label, TextKind kind) {
        std::shared_ptr<TextController>& text = texts_[key];
        // startEdit normally made the controller already; an empty one is the fallback, so that a
        // field is never built without one.
        if (!text)
            text = std::make_shared<TextController>();
        FieldText* field = textField(label, text, kind);
        editors_[key] = field->editor();
        column->addWidget(field);
    };
    if (!editedCustomFields_.empty()) {
        for (size_t i = 0; i < editedCustomFields_.size(); ++i) {
            const Row& field = editedCustomFields_[i];
            const QString key = keyOf(field, i);
            const QString type = stringAt(field, "type");
            const QString label = stringAt(field, "label");
            const Row value = field.contains("value") ? field["value"] : Row();
            if (type == u"info"_s) {
                auto* info = new TextBodyMedium(label, TextOptions{.color = ThemeHelpers::onPrimary()});
                info->setContentsMargins(0, 4, 0, 4);
                column->addWidget(info);
            } else if (type == u"yesno"_s) {
                auto* row = new QWidget;
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(0, 4, 0, 4);
                line->addWidget(new TextBodyMedium(label, TextOptions{.color = ThemeHelpers::onPrimary()}), 1);
                const Row current = editValueOf(key);
                // An unanswered question shows the switch as off, but its value stays null until
                // the switch reports a change, so opening the edit does not turn it into a "no".
                const bool on = current.is_boolean() && current.get<bool>();
                auto* toggle = new SwitchDefault(on, [this, key](bool value) { editValues_[key] = Row(value); });
                toggle->setAccessibleName(label);
                line->addWidget(toggle);
                editors_[key] = toggle;
                column->addWidget(row);
            } else if (type == u"date"_s) {
                FieldDate::Options options;
                options.label = label;
                options.onPrimary = true;
                const Row current = editValueOf(key);
                if (current.is_string()) {
                    // The first ten characters hold the day in ISO form, so a time after them is
                    // ignored. A text that is no date leaves the picker empty.
                    const QDate date = QDate::fromString(textOf(current).left(10), Qt::ISODate);
                    if (date.isValid())
                        options.value = date;
                }
                options.onChanged = [this, key](QDate date) {
                    // A cleared date is stored as null, not as an empty text.
                    editValues_[key] = date.isValid() ? Row(date.toString(Qt::ISODate).toStdString()) : Row(nullptr);
                };
                auto* picker = new FieldDate(std::move(options));
                editors_[key] = picker;
                column->addWidget(picker);
            } else if (type == u"multiselect"_s && !hasOptions(field)) {
                // Nothing to choose from: shown as stored, collected unchanged.
                column->addWidget(new SectionReadField(label, formatValue(value, type)));
            } else if (type == u"multiselect"_s) {
                auto* picker = new FieldDropDownMultiSelect<QString>(FieldDropDownMultiSelect<QString>::Options{
                     .label = label,
                     .items = optionsOf(field),
                     .selected = textsOf(editValueOf(key)),
                     .itemLabel = [](const QString& option) { return option; },
                     .dialogItemLabel = [](const QString& option) { return option; },
                     .onChanged = [this, key](const QList<QString>& chosen) { editValues_[key] = wr::asIs(chosen); },
                     .onPrimary = true});
                editors_[key] = picker;
                column->addWidget(picker);
            } else if (type == u"select"_s && hasOptions(field)) {
                // An empty answer becomes no selection, so the dropdown does not treat a blank
                // text as a choice.
                const QString chosen = textOf(editValueOf(key));
                auto* select = new FieldSelectDropdown(
                    {.label = label,
                     .options = optionsOf(field),
                     .value = chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen),
                     .onSelected = [this, key](const QString& option) { editValues_[key] = Row(option.toStdString()); },
                     .onPrimary = true});
                editors_[key] = select;
                column->addWidget(select);
            } else {
                // Types not handled above, including a single choice without options, are edited
                // as one line of text.
                addText(key, label,
                        type == u"textarea"_s ? TextKind::lines : type == u"number"_s ? TextKind::digits : TextKind::line);
            }
        }
    } else {
        addText(u"occupation"_s, u"Beruf"_s, TextKind::line);
        QStringList levels = kActivityLevels;
        // A stored level outside the fixed list is put first, so that it can be shown and kept
        // instead of getting lost.
        if (!activityLevel_.isEmpty() && !kActivityLevels.contains(activityLevel_))
            levels.prepend(activityLevel_);
        auto* activity = new FieldSelectDropdown(
            {.label = u"Überwiegende Tätigkeit"_s,
             .options = levels,
             .value = activityLevel_.isEmpty() ? std::nullopt : std::optional<QString>(activityLevel_),
             .onSelected = [this](const QString& level) { activityLevel_ = level; },
             .onPrimary = true});
        activity->setObjectName(u"Überwiegende Tätigkeit"_s);
        editors_[u"activity_level"_s] = activity;
        column->addWidget(activity);
        addText(u"sport"_s, u"Sport / Freizeitaktivitäten"_s, TextKind::line);
        addText(u"conditions"_s, u"Vorerkrankungen (kommagetrennt)"_s, TextKind::line);
        addText(u"medications"_s, u"Medikamente"_s, TextKind::lines);
    }
    // Externally managed, the host's actions save or drop the answers.
    if (isExternallyManaged())
        return body;
    column->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch(1);
    // detach starts the coroutine without waiting for it, as a click handler cannot wait. The call
    // needs this-> because the button variable has the same name as the method.
    auto* save = new ButtonPrimary(u"Speichern"_s, {.onPressed = [this] { detach(this->save()); }, .icon = Symbols::check});
    save->setObjectName(u"AnamneseSpeichern"_s);
    save->button()->setEnabled(!saving_);
    saveButton_ = save->button();
    auto* cancel = new ButtonSecondary(u"Abbrechen"_s, {.onPressed = [this] { cancelEdit(); }, .icon = Symbols::close});
    cancel->setObjectName(u"AnamneseAbbrechen"_s);
    cancel->button()->setEnabled(!saving_);
    cancelButton_ = cancel->button();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return body;
}

Row AnamneseSection::editValueOf(const QString& key) const
{
    // Uses find instead of the index operator, which would add an entry for an unknown key and
    // cannot be used in a const method.
    const auto found = editValues_.find(key);
    return found == editValues_.end() ? Row(nullptr) : found->second;
}

QWidget* AnamneseSection::editorFor(const QString& key) const
{
    const auto found = editors_.find(key);
    return found == editors_.end() ? nullptr : found->second.data();
}

void AnamneseSection::enterEdit()
{
    // A second call during an edit must not start over, since that would replace values already
    // chosen.
    if (editing_)
        return;
    startEdit();
    editing_ = true;
    rebuild();
}

// Copies the newest stored answers into the edit state: plain texts into texts_, other answers
// into editValues_. It builds no widgets, so callers set editing_ and call rebuild() afterwards.
void AnamneseSection::startEdit()
{
    const std::optional<Row> data = latestAnamneseData(options_.signatures);
    editedCustomFields_ = customFieldsOf(data);
    const auto textFor = [this](const QString& key, const QString& text) {
        // An existing controller keeps its text. A new edit still starts from the stored answers
        // because clearEditState empties the map at the end of the previous one.
        if (!texts_.contains(key))
            texts_[key] = std::make_shared<TextController>(text);
    };
    for (size_t i = 0; i < editedCustomFields_.size(); ++i) {
        const Row& field = editedCustomFields_[i];
        const QString type = stringAt(field, "type");
        const QString key = keyOf(field, i);
        const Row stored = field.contains("value") ? field["value"] : Row(nullptr);
        if (type == u"info"_s)
            continue;
        // A multiple choice is brought into the form of a text list here, before the baseline is
        // taken, so that this conversion alone does not count as a change.
        if (usesEditValue(field))
            editValues_[key] = type == u"multiselect"_s ? wr::asIs(textsOf(stored)) : stored;
        else
            textFor(key, formatValue(stored, type));
    }
    // The fixed questions are prepared only without custom fields, the same choice that
    // editContent and collectEditedData make.
    if (editedCustomFields_.empty()) {
        const Row empty = Row::object();
        const Row& map = data ? *data : empty;
        textFor(u"occupation"_s, stringAt(map, "occupation"));
        textFor(u"sport"_s, stringAt(map, "sport"));
        textFor(u"conditions"_s, map.contains("conditions") ? conditionsText(map["conditions"]) : QString());
        textFor(u"medications"_s, stringAt(map, "medications"));
        activityLevel_ = stringAt(map, "activity_level");
    }
    // The texts exist before any field shows them, so the baseline is what a save would store now.
    if (options_.editController) {
        // The controller belongs to the page and can outlive this card; the token makes a late
        // call return an empty object instead of reaching a destroyed card.
        const LifeGuard::Token alive = life_.token();
        options_.editController->attach([this, alive] { return alive ? collectEditedData() : Row::object(); });
    }
}

// Detaches the controller first, so that the host cannot collect from half-emptied maps. The input
// widgets are still on screen afterwards, so the caller has to set editing_ to false and rebuild.
void AnamneseSection::clearEditState()
{
    if (options_.editController)
        options_.editController->detach();
    editors_.clear();
    texts_.clear();
    editValues_.clear();
    editedCustomFields_.clear();
    activityLevel_.clear();
}

void AnamneseSection::cancelEdit()
{
    clearEditState();
    editing_ = false;
    rebuild();
}

Row AnamneseSection::collectEditedData() const
{
    // Starts from the stored data rather than an empty object, so that keys this card does not
    // know survive a save.
    Row result = latestAnamneseData(options_.signatures).value_or(Row::object());
    if (!result.is_object())
        result = Row::object();
    const auto text = [this](const QString& key) {
        const auto found = texts_.find(key);
        return found == texts_.end() ? QString() : trimmedText(found->second);
    };
    if (!editedCustomFields_.empty()) {
        Row fields = Row::array();
        for (size_t i = 0; i < editedCustomFields_.size(); ++i) {
            // Works on a copy of the whole field, so id, label, type and options are stored again
            // unchanged and only the value is replaced.
            Row field = editedCustomFields_[i];
            const QString key = keyOf(field, i);
            if (stringAt(field, "type") != u"info"_s && usesEditValue(field)) {
                const auto edited = editValues_.find(key);
                field["value"] = edited == editValues_.end() ? Row(nullptr) : edited->second;
            } else if (texts_.contains(key)) {
                field["value"] = text(key).toStdString();
            }
            fields.push_back(std::move(field));
        }
        result["custom_fields"] = std::move(fields);
        // With custom fields the fixed keys below are not written; whatever the stored data had
        // under them stays.
        return result;
    }
    result["occupation"] = text(u"occupation"_s).toStdString();
    result["activity_level"] = activityLevel_.toStdString();
    result["sport"] = text(u"sport"_s).toStdString();
    // Blank parts are dropped: "Asthma, , Diabetes" gives two entries, and an empty text gives an
    // empty list.
    Row conditions = Row::array();
    for (const QString& part : text(u"conditions"_s).split(u',')) {
        if (!part.trimmed().isEmpty())
            conditions.push_back(part.trimmed().toStdString());
    }
    result["conditions"] = std::move(conditions);
    result["medications"] = text(u"medications"_s).toStdString();
    return result;
}

QCoro::Task<void> AnamneseSection::save()
{
    // The second test keeps a repeated click from starting another save while one is running.
    if (!options_.save || saving_)
        co_return;
    // The card can be destroyed while the host stores the answers. The token is taken before the
    // wait and tested right after it, before any member is used.
    const LifeGuard::Token alive = life_.token();
    // Collected before the wait, so what is typed meanwhile is not part of this save.
    Row answers = collectEditedData();
    setSaving(true);
    const bool stored = co_await options_.save(std::move(answers));
    if (!alive)
        co_return;
    // Reset on success and on failure alike; otherwise save() would refuse every later attempt and
    // the buttons would stay disabled.
    setSaving(false);
    // A failed save keeps the edit view with what was typed; the host has told why.
    if (stored)
        cancelEdit();
}

void AnamneseSection::setSaving(bool saving)
{
    saving_ = saving;
    for (const QPointer<KitButton>& button : {saveButton_, cancelButton_}) {
        // The guarded pointers become null once their buttons are deleted, as happens when the
        // card has been rebuilt in the meantime.
        if (button)
            button->setEnabled(!saving);
    }
}
