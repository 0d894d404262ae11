/*
 * Prompts for the label of a new free appointment and hands the answer back through a coroutine.
 * showBlockerLabelDialog gives showDialog a builder; the builder puts the content widget into an
 * alert frame, and the coroutine awaits the result. The content's two buttons and the frame's own
 * callback answer through the same close function. Only the create button passes on a text, the
 * others pass nullopt.
 */
#include "app/ui/office/screens/calendar/calendar_blocker_label_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/office/screens/calendar/slot_action_dialog.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

BlockerLabelDialogContent::BlockerLabelDialogContent(const Therapist& therapist, const DateTime& start,
                                                     const DateTime& end, DialogClose<QString> close, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TextBodyMedium(slotDescription(therapist, start, end), {.color = ThemeHelpers::onPrimary()}));
    column->addSpacing(24);
    field_ = new FieldText({.label = u"Beschriftung (optional)"_s, .autofocus = true,
                            .textColor = ThemeHelpers::onPrimary()});
    column->addWidget(field_);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new ButtonPrimary(u"Abbrechen"_s, {.onPressed = [close] { close(std::nullopt); },
                                                 .backgroundColor = ThemeHelpers::primaryColor(),
                                                 .icon = Symbols::close});
    // The field is read at the tap and not when the button is built, hence the captured `this`. An
    // empty field gives an empty string, which callers must keep apart from the nullopt of a
    // cancel.
    create_ = new ButtonPrimary(u"Erstellen"_s, {.onPressed = [this, close] { close(field_->text()); },
                                                 .backgroundColor = therapist.getColor(),
                                                 .icon = Symbols::check});
    buttons->addWidget(cancel_);
    buttons->addWidget(create_);
    column->addLayout(buttons);
}

QCoro::Task<std::optional<QString>> showBlockerLabelDialog(QWidget* context, Therapist therapist, DateTime start,
                                                           DateTime end)
{
    // The builder holds its own copies of the therapist and the times, because the content takes
    // them by reference. The content uses those references only while it is being constructed.
    std::function<QWidget*(DialogClose<QString>)> build = [therapist, start, end](DialogClose<QString> close) -> QWidget* {
        auto* content = new BlockerLabelDialogContent(therapist, start, end, close);
        return new DialogAlertContent({.title = u"Freier Termin"_s, .content = content, .contentOnly = true},
                                      [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<QString>> shown = showDialog<QString>(context, std::move(build));
    co_return co_await shown;
}
