#pragma once

// The one dialog every editor shows when its save stopped because another device changed the same fields:
// per field both values, and the user picks the one to keep.

#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/ui/shared/views/dialogs/dialogs.h"

struct EditConflictField {
    QString column; // the backend column, answered back
    QString label;  // "E-Mail"
    QString mine;   // the values as the user reads them
    QString theirs;
};

struct EditConflictQuestion {
    // "Dieser Patient wurde inzwischen auf einem anderen Gerät geändert: Anna Muster"
    QString headline;
    std::vector<EditConflictField> fields;
};

// The columns whose value the user takes from the other device; none when the dialog was cancelled.
using AskEditConflict = std::function<QCoro::Task<std::optional<QStringList>>(QWidget* context, EditConflictQuestion)>;

// "Dieser Patient wurde inzwischen auf einem anderen Gerät geändert: " + name (without name: no colon).
QString editConflictHeadline(const QString& subject, const QString& name);

// The dialog's card (a DialogAlert): per field a heading and two choice tiles, "Meine Eingabe: …" and
// "Anderes Gerät: …", the user's own value chosen at first; "Übernehmen" answers the columns whose other
// value was chosen.
QWidget* buildEditConflictDialog(const EditConflictQuestion& question, DialogClose<QStringList> close);
// The dialog in the window of `context`.
QCoro::Task<std::optional<QStringList>> askEditConflict(QWidget* context, EditConflictQuestion question);
