/*
 * Holds a questionnaire while it is edited. start() turns a stored form into drafts whose label,
 * options and section are plain text, the editing methods change the draft list, and
 * collectFields() turns it back into fields. Trimming and dropping happen only in that last
 * conversion and in the preview, so drafts keep exactly what was typed. saveProblem() tells
 * whether the result may be saved.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_model.h"

#include "platform/time/clock.h"

using namespace Qt::StringLiterals;

namespace {

bool hasOptions(AnamnesisFieldType type)
{
    return type == AnamnesisFieldType::select || type == AnamnesisFieldType::multiselect;
}

// Blank lines vanish and the order stays: "Ja\n\n Nein " gives "Ja" and "Nein". Repeated options
// are kept.
QStringList optionLines(const QString& text)
{
    QStringList options;
    for (const QString& line : text.split(u'\n')) {
        const QString option = line.trimmed();
        if (!option.isEmpty())
            options.append(option);
    }
    return options;
}

} // namespace

// Options become one line each, which optionLines() splits again. A missing section becomes empty
// text, which collectFields() turns back into a missing one.
AnamnesisFieldDraft AnamnesisFieldDraft::fromField(const AnamnesisFormField& field)
{
    return {.id = field.id,
            .label = field.label,
            .type = field.type,
            .required = field.required,
            .options = field.options.join(u'\n'),
            .group = field.group.value_or(QString())};
}

bool AnamnesisFormEditorModel::operator==(const AnamnesisFormEditorModel& other) const
{
    // Presence is compared before the stored forms, so toJson() is never called on an absent form.
    const bool sameForm = form.has_value() == other.form.has_value()
                          && (!form || form->toJson() == other.form->toJson());
    return sameForm && name == other.name && showComplaints == other.showComplaints
           && defaultType == other.defaultType && drafts == other.drafts && importNotes == other.importNotes;
}

AnamnesisFormEditorModel AnamnesisFormEditorModel::start(const std::optional<AnamnesisForm>& form)
{
    AnamnesisFormEditorModel model;
    model.form = form;
    // Without a form the model keeps its defaults and has no drafts.
    if (!form)
        return model;
    model.name = form->name;
    model.showComplaints = form->showComplaints;
    model.defaultType = form->defaultForType;
    for (const AnamnesisFormField& field : form->fieldList())
        model.drafts.append(AnamnesisFieldDraft::fromField(field));
    return model;
}

// Time and list size together form the id: at 5000 microseconds with three drafts it is "f5000_3".
// After a removal the size can repeat, and then the time tells the ids apart. The offset separates
// ids made before their drafts are appended.
QString AnamnesisFormEditorModel::newFieldId(const Clock& clock, int offset) const
{
    return u"f"_s + QString::number(clock.nowMicros()) + u"_"_s + QString::number(drafts.size() + offset);
}

void AnamnesisFormEditorModel::addField(const Clock& clock)
{
    AnamnesisFieldDraft draft;
    draft.id = newFieldId(clock);
    // A new field joins the section of the last one, so it appears in the same group.
    if (!drafts.isEmpty())
        draft.group = drafts.last().group;
    drafts.append(draft);
}

void AnamnesisFormEditorModel::move(int index, int delta)
{
    const int target = index + delta;
    // Both positions are checked because QList::move() requires valid indexes. Moving the first
    // draft by -1 gives target -1 and does nothing.
    if (index < 0 || index >= drafts.size() || target < 0 || target >= drafts.size())
        return;
    drafts.move(index, target);
}

void AnamnesisFormEditorModel::removeField(int index)
{
    if (index >= 0 && index < drafts.size())
        drafts.removeAt(index);
}

void AnamnesisFormEditorModel::appendImported(const QList<AnamnesisFormField>& fields, const QStringList& skipped)
{
    for (const AnamnesisFormField& field : fields)
        drafts.append(AnamnesisFieldDraft::fromField(field));
    // Replaces the notes of an earlier import, even when no field was added.
    importNotes = skipped;
}

// Groups neighbours only and never reorders: sections A, A, B, A give [0, 1], [2] and [3]. An
// index in the result is the draft's position in drafts.
QList<QList<int>> AnamnesisFormEditorModel::groupDraftIndexes() const
{
    QList<QList<int>> groups;
    QString previous;
    for (int i = 0; i < drafts.size(); ++i) {
        const QString group = drafts[i].group.trimmed();
        // The test for i == 0 is needed when the first draft has no section: its text equals the
        // initial previous, and last() would be called on an empty list.
        if (i == 0 || group != previous)
            groups.append(QList<int>());
        groups.last().append(i);
        previous = group;
    }
    return groups;
}

QString AnamnesisFormEditorModel::groupTitle(const AnamnesisFieldDraft& draft)
{
    const QString group = draft.group.trimmed();
    return group.isEmpty() ? u"Fragen"_s : group;
}

// Drops what the type cannot use: information texts are never required, and only choices carry
// options. The section is left unset; collectFields() adds it.
AnamnesisFormField AnamnesisFormEditorModel::previewFieldFor(const AnamnesisFieldDraft& draft)
{
    AnamnesisFormField field;
    field.id = draft.id;
    field.label = draft.label.trimmed();
    field.type = draft.type;
    field.required = draft.required && draft.type != AnamnesisFieldType::info;
    if (hasOptions(draft.type))
        field.options = optionLines(draft.options);
    return field;
}

QList<AnamnesisFormField> AnamnesisFormEditorModel::collectFields() const
{
    QList<AnamnesisFormField> fields;
    for (const AnamnesisFieldDraft& draft : drafts) {
        if (draft.label.trimmed().isEmpty())
            continue;
        AnamnesisFormField field = previewFieldFor(draft);
        const QString group = draft.group.trimmed();
        if (!group.isEmpty())
            field.group = group;
        fields.append(field);
    }
    return fields;
}

// Reports the first problem in the order name, labels, questions. Information texts need a label
// too but do not count as questions, so a form made only of them gives noQuestion.
AnamnesisFormEditorModel::SaveProblem AnamnesisFormEditorModel::saveProblem() const
{
    if (name.trimmed().isEmpty())
        return SaveProblem::noName;
    for (const AnamnesisFieldDraft& draft : drafts) {
        if (draft.label.trimmed().isEmpty())
            return SaveProblem::blankLabel;
    }
    // Blank labels were refused above, so collectFields() skips no draft here.
    for (const AnamnesisFormField& field : collectFields()) {
        if (field.type != AnamnesisFieldType::info)
            return SaveProblem::none;
    }
    return SaveProblem::noQuestion;
}

QString AnamnesisFormEditorModel::saveProblemText(SaveProblem problem)
{
    // Without a default branch a compiler can warn when a new problem has no text. none leaves the
    // switch and gives an empty string.
    switch (problem) {
    case SaveProblem::noName:
        return u"Bitte einen Namen eingeben."_s;
    case SaveProblem::blankLabel:
        return u"Bitte jedem Feld eine Bezeichnung geben."_s;
    case SaveProblem::noQuestion:
        return u"Bitte mindestens eine Frage erstellen."_s;
    case SaveProblem::none:
        break;
    }
    return {};
}

// Zero and one have their own wording; 3 gives "3 Felder übernommen."
QString AnamnesisFormEditorModel::importedText(int count)
{
    if (count == 0)
        return u"Keine neuen Felder übernommen."_s;
    if (count == 1)
        return u"Ein Feld übernommen."_s;
    return QString::number(count) + u" Felder übernommen."_s;
}

QString AnamnesisFormEditorModel::headTitle() const
{
    return name.isEmpty() ? u"Anamnesebogen"_s : name;
}
