/*
 * Asks the user, field by field, which of two conflicting values to keep. buildEditConflictDialog
 * puts the tiles into a DialogAlert and records the choices in a vector shared with the confirm
 * callback. That callback closes with the chosen columns, and other ways out close with no value.
 * askEditConflict shows the card and returns that answer.
 */
#include "app/ui/shared/views/dialogs/edit_conflict_dialog.h"

#include <memory>

#include <QVBoxLayout>

#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

// The name is trimmed before it is tested and appended, so one made only of blanks counts as
// missing.
QString editConflictHeadline(const QString& subject, const QString& name)
{
    const QString headline = subject + u" wurde inzwischen auf einem anderen Gerät geändert"_s;
    return name.trimmed().isEmpty() ? headline : headline + u": "_s + name.trimmed();
}

QWidget* buildEditConflictDialog(const EditConflictQuestion& question, DialogClose<QStringList> close)
{
    // Per field: whether the other device's value is taken.
    auto theirs = std::make_shared<std::vector<bool>>(question.fields.size(), false);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (std::size_t i = 0; i < question.fields.size(); ++i) {
        const EditConflictField& field = question.fields[i];
        layout->addSpacing(i == 0 ? 0 : 6);
        layout->addWidget(new TextTitleSmall(field.label, {}, std::nullopt, content));
        // The tiles call back into the pair, which knows both once they exist.
        struct Pair {
            ChoiceCheckTile* mine = nullptr;
            ChoiceCheckTile* theirs = nullptr;
        };
        auto pair = std::make_shared<Pair>();
        // Both tiles are set on each choice, so exactly one stays selected, even when the selected
        // tile is pressed again. The pair is captured by pointer because its tiles are created
        // only afterwards.
        const auto choose = [theirs, i, pair](bool takeTheirs) {
            (*theirs)[i] = takeTheirs;
            pair->mine->setSelected(!takeTheirs);
            pair->theirs->setSelected(takeTheirs);
        };
        pair->mine = new ChoiceCheckTile(u"Meine Eingabe: "_s + field.mine, true, [choose] { choose(false); },
                                         Scheduler::system(), content);
        pair->theirs = new ChoiceCheckTile(u"Anderes Gerät: "_s + field.theirs, false, [choose] { choose(true); },
                                           Scheduler::system(), content);
        pair->mine->setAccessibleName(field.label + u": meine Eingabe"_s);
        pair->theirs->setAccessibleName(field.label + u": anderes Gerät"_s);
        layout->addWidget(pair->mine);
        layout->addWidget(pair->theirs);
    }
    DialogAlert::Options options;
    options.title = question.headline;
    options.message = u"Wähle für jedes Feld, welcher Wert gespeichert wird."_s;
    options.content = content;
    options.primaryLabel = u"Übernehmen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    // The callback outlives this function and the question is only a reference, so the fields are
    // copied.
    const std::vector<EditConflictField> fields = question.fields;
    // If only the second of two fields was switched, the list holds just that column. An empty
    // list means that the user keeps all their own values, which differs from the missing value
    // after cancelling.
    options.onConfirm = [close, theirs, fields] {
        QStringList columns;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if ((*theirs)[i])
                columns << fields[i].column;
        }
        close(columns);
    };
    // A true answer arrives after onConfirm has already delivered the columns, so only false and
    // no answer are passed on.
    return new DialogAlert(std::move(options), [close](std::optional<bool> answer) {
        if (!answer || !*answer)
            close(std::nullopt);
    });
}

QCoro::Task<std::optional<QStringList>> askEditConflict(QWidget* context, EditConflictQuestion question)
{
    // The builder may refer to the question because the coroutine keeps its parameter until the
    // dialog has answered.
    co_return co_await showDialog<QStringList>(
        context, [&question](DialogClose<QStringList> close) { return buildEditConflictDialog(question, std::move(close)); });
}
