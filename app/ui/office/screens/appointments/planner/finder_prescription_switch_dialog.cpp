/*
 * Builds the cards of the switch dialog and runs the dialog as a coroutine. A tapped card reports
 * its index in the alternatives, the index closes the dialog as its result, and the waiting
 * coroutine turns it back into a prescription for the caller's callback.
 */
#include "app/ui/office/screens/appointments/planner/finder_prescription_switch_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/office/screens/appointments/planner/planner_screen_texts.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

FinderPrescriptionSwitchContent::FinderPrescriptionSwitchContent(const PrescriptionWithDetails& current,
                                                                 const std::vector<PrescriptionWithDetails>& alternatives,
                                                                 std::function<void(int)> onChosen, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new TextBodyMedium(planner_texts::switchDialogText(current)));
    // The current prescription gets an empty callback and takes place 0, so the card at place n
    // stands for alternative n - 1.
    cards_.append(new ChoiceCheckTile(planner_texts::switchDialogLine(current), true, {}));
    // Each callback copies its own index. With two alternatives there are three cards, and the
    // third one reports 1.
    for (int i = 0; i < int(alternatives.size()); ++i)
        cards_.append(new ChoiceCheckTile(planner_texts::switchDialogLine(alternatives[std::size_t(i)]), false,
                                          [onChosen, i] { onChosen(i); }));
    for (QWidget* card : std::as_const(cards_))
        column->addWidget(card);
}

// The lists and the callback are taken by value because the coroutine still needs them after it
// was suspended, when the caller's own objects may be gone.
QCoro::Task<void> showFinderPrescriptionSwitchDialog(QWidget* context, PrescriptionWithDetails current,
                                                     std::vector<PrescriptionWithDetails> alternatives,
                                                     std::function<void(const PrescriptionWithDetails&)> onSelected)
{
    std::function<QWidget*(DialogClose<int>)> build = [current, alternatives](DialogClose<int> close) -> QWidget* {
        DialogAlertContent::Options options;
        options.title = planner_texts::switchDialogTitle(current);
        options.content = new FinderPrescriptionSwitchContent(current, alternatives, [close](int index) { close(index); });
        options.primaryLabel = u"OK"_s;
        options.cancelLabel = u"Abbrechen"_s;
        // Closing this way carries no index, so the check below finds nothing chosen and
        // onSelected is not called.
        return new DialogAlertContent(options, [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<int>> shown = showDialog<int>(context, std::move(build));
    const std::optional<int> chosen = co_await shown;
    // The range check guards the vector access.
    if (chosen && *chosen >= 0 && *chosen < int(alternatives.size()) && onSelected)
        onSelected(alternatives[std::size_t(*chosen)]);
}
