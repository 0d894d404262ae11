#pragma once

// An editor's save with the conflict choice: saves the user's changed fields (UniversalEntityService::
// saveEdited), and when another device changed the same fields meanwhile, asks which values to keep
// (edit_conflict_dialog.h) and saves again on top of the other device's row. Editors call this instead of
// writing their whole row.

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/shared/views/dialogs/edit_conflict_dialog.h"

struct MergingSaveTexts {
    QString subject; // "Dieser Patient", "Dieses Rezept", …
    QString name;    // the row as the user knows it ("Anna Muster"); may be empty
    // The field's name for a column; the column itself when none is given or it answers nothing.
    std::function<QString(const QString& column)> label;
    // A value as the user reads it; describeEditValue when none is given or it answers nothing.
    std::function<QString(const QString& column, const Row& value)> display;
};

// A stored value as text: "(leer)" for none, "Ja" / "Nein", dates as 01.05.1980, other values as they are.
QString describeEditValue(const Row& value);
// The question for a stopped save.
EditConflictQuestion editConflictQuestion(const std::vector<FieldConflict>& conflicts, const MergingSaveTexts& texts);

// Saves `changes` (plain column values the user changed) of row `id`, loaded as `loaded`. Saved, merged,
// failed, or conflict when the user cancelled the choice (or nobody can be asked).
template<class T>
QCoro::Task<SaveResult<T>> saveMergingChanges(std::shared_ptr<UniversalEntityService> entities, QWidget* context,
                                              AskEditConflict ask, qint64 id, Row loaded, Row changes,
                                              MergingSaveTexts texts, UniversalEntityService::RowWriter write = {})
{
    // The window may go while the backend answers or the user chooses.
    const QPointer<QWidget> where = context;
    QCoro::Task<SaveResult<T>> first = entities->saveChanges<T>(id, std::move(loaded), std::move(changes), write);
    SaveResult<T> result = co_await first;
    // Each round the other device may have changed the row once more; the user is asked again then.
    for (int round = 0; round < UniversalEntityService::kSaveAttempts && result.kind == SaveResult<T>::Kind::conflict;
         ++round) {
        if (!ask || !where)
            co_return result;
        EditConflictQuestion question = editConflictQuestion(result.conflicts, texts);
        const std::optional<QStringList> keepTheirs = co_await ask(where.data(), std::move(question));
        if (!keepTheirs)
            co_return result;
        Row kept = edit_merge::withoutColumns(result.changes, *keepTheirs);
        QCoro::Task<SaveResult<T>> again = entities->saveChanges<T>(id, result.latest, std::move(kept), write);
        result = co_await again;
    }
    co_return result;
}

// saveMergingChanges of the columns in which `edited` differs from `loaded`.
template<class T>
QCoro::Task<SaveResult<T>> saveMergingEdits(std::shared_ptr<UniversalEntityService> entities, QWidget* context,
                                            AskEditConflict ask, T loaded, T edited, MergingSaveTexts texts)
{
    if (!loaded.id)
        co_return SaveResult<T>{};
    Row before = entities->plainRowOf(loaded);
    Row changes = edit_merge::changedColumns(before, entities->plainRowOf(edited));
    QCoro::Task<SaveResult<T>> saving = saveMergingChanges<T>(std::move(entities), context, std::move(ask), *loaded.id,
                                                              std::move(before), std::move(changes), std::move(texts));
    co_return co_await saving;
}
