#pragma once

// Stands in for the conflict choice of the editors: records each question and answers it with the columns
// whose value is taken from the other device (none: the user cancelled).

#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QStringList>

#include "app/ui/shared/views/dialogs/edit_conflict_dialog.h"

namespace lumrik::test {

struct EditConflictChooser {
    std::vector<EditConflictQuestion> questions;
    std::optional<QStringList> answer = QStringList{};

    static QCoro::Task<std::optional<QStringList>> respond(std::shared_ptr<EditConflictChooser> chooser,
                                                           EditConflictQuestion question)
    {
        chooser->questions.push_back(std::move(question));
        std::optional<QStringList> answer = chooser->answer;
        co_return answer;
    }

    static AskEditConflict asking(std::shared_ptr<EditConflictChooser> chooser)
    {
        return [chooser](QWidget*, EditConflictQuestion question) { return respond(chooser, std::move(question)); };
    }
};

} // namespace lumrik::test
