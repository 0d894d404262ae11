#pragma once

// The editing state of one anamnesis form and its rules, free of widgets: the name, the complaints flag,
// the default appointment type, the ordered field drafts and the notes of the last import. The editor page
// renders from it; every operation here is tested without a display.

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/data/entities/anamnesis_form.h"
#include "app/data/entities/anamnesis_form_field.h"

class Clock;

// One editable field. The options text keeps what was typed (one option per line) also while the type
// has no options, so switching back shows it again.
struct AnamnesisFieldDraft {
    QString id;
    QString label;
    AnamnesisFieldType type = AnamnesisFieldType::text;
    bool required = false;
    QString options;
    QString group;

    bool operator==(const AnamnesisFieldDraft&) const = default;

    static AnamnesisFieldDraft fromField(const AnamnesisFormField& field);
};

struct AnamnesisFormEditorModel {
    // What keeps a form from being saved, checked in this order.
    enum class SaveProblem { none, noName, blankLabel, noQuestion };

    // The form being edited; none for a new one.
    std::optional<AnamnesisForm> form;
    QString name;
    bool showComplaints = true;
    std::optional<QString> defaultType;
    QList<AnamnesisFieldDraft> drafts;
    QStringList importNotes;

    bool operator==(const AnamnesisFormEditorModel& other) const;

    // The form's values and one draft per readable field; defaults for a new form.
    static AnamnesisFormEditorModel start(const std::optional<AnamnesisForm>& form);

    // "f" + microseconds since the epoch + "_" + the number of drafts plus `offset`.
    QString newFieldId(const Clock& clock, int offset = 0) const;

    // A text field without label that takes the group of the last draft.
    void addField(const Clock& clock);
    // Moves the draft by -1 or +1; nothing when the target lies outside the list.
    void move(int index, int delta);
    void removeField(int index);
    // Appends the imported fields and keeps the skipped texts as notes.
    void appendImported(const QList<AnamnesisFormField>& fields, const QStringList& skipped);

    // Runs of adjacent drafts with the same trimmed group, each a list of draft indexes.
    QList<QList<int>> groupDraftIndexes() const;
    // The title of a run: its trimmed group, "Fragen" when that is empty.
    static QString groupTitle(const AnamnesisFieldDraft& draft);

    // The fields to store, in draft order; drafts without label are left out.
    QList<AnamnesisFormField> collectFields() const;
    // The field a draft stands for, without group and never left out.
    static AnamnesisFormField previewFieldFor(const AnamnesisFieldDraft& draft);
    SaveProblem saveProblem() const;
    // The message of a problem; empty for none.
    static QString saveProblemText(SaveProblem problem);
    // The toast after an import of `count` fields.
    static QString importedText(int count);
    // "Anamnesebogen" while the name is empty.
    QString headTitle() const;
};
