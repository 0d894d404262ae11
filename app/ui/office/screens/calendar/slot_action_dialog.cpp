/*
 * Builds the two dialogs that ask what to do with a calendar slot and returns the answer as an
 * awaitable optional. Each show function passes showDialog a builder that receives a close
 * function; the buttons call it with a choice, and cancelling calls it with an empty optional,
 * which becomes the task's result. Callers therefore have to treat an empty result as "do
 * nothing".
 */
#include "app/ui/office/screens/calendar/slot_action_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPerson{0xE7FD};
constexpr Symbol kBlock{0xE14B};
constexpr Symbol kAway{0xE615};

// Creates the wrapped text line used in both dialogs. The label has no parent here; the layout it
// is added to gives it one.
QLabel* bodyLine(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    ThemeHelpers::bodyMedium().withColor(ThemeHelpers::onPrimary()).applyTo(*label);
    return label;
}

} // namespace

// The date comes from the start alone, so a slot running past midnight would show just the time of
// its end.
QString slotDescription(const Therapist& therapist, const DateTime& start, const DateTime& end)
{
    return therapist.formattedName() + u" · "_s + DateTimeFormatting::formattedDate(start) + u", "_s
         + DateTimeFormatting::formattedTime(start) + u" – "_s + DateTimeFormatting::formattedTime(end) + u" Uhr"_s;
}

// Knows nothing of the dialog around it: the outcome leaves only through `close`, which each
// button keeps as its own copy. This also lets the body be built without a dialog.
SlotActionDialogContent::SlotActionDialogContent(const Therapist& therapist, const DateTime& start, const DateTime& end,
                                                 std::function<void(std::optional<SlotCreateAction>)> close,
                                                 QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bodyLine(slotDescription(therapist, start, end)));
    column->addSpacing(24);
    // The order here is the order on screen; a further choice needs only another entry with its
    // label, icon and action.
    const struct {
        QString label;
        Symbol icon;
        SlotCreateAction action;
    } choices[] = {{u"Patiententermin"_s, kPerson, SlotCreateAction::patientAppointment},
                   {u"Freier Termin"_s, kBlock, SlotCreateAction::blocker},
                   {u"Abwesenheit"_s, kAway, SlotCreateAction::absence}};
    bool first = true;
    for (const auto& choice : choices) {
        // Puts the gap between the buttons only, as the first one already has the 24 above it.
        if (!first)
            column->addSpacing(8);
        first = false;
        // Copied into a local value because the click handler outlives both the loop and the
        // `choices` array; capturing a reference to the entry would leave it dangling.
        const SlotCreateAction action = choice.action;
        auto* button = new ButtonPrimary(choice.label, {.onPressed = [close, action] { close(action); },
                                                        .backgroundColor = ThemeHelpers::primaryContainer(),
                                                        .foregroundColor = ThemeHelpers::onPrimaryContainer(),
                                                        .icon = choice.icon});
        button->setFullWidth();
        column->addWidget(button);
    }
    column->addSpacing(24);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(new ButtonOutlined(u"Abbrechen"_s, {.onPressed = [close] { close(std::nullopt); }}));
    column->addLayout(row);
}

// Compares the exact visible text and returns the first match, so changing a label also changes
// what callers have to pass.
QAbstractButton* SlotActionDialogContent::button(const QString& label) const
{
    for (KitButton* b : findChildren<KitButton*>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

// Therapist and times are taken by value because a coroutine can be suspended after its caller's
// variables are gone; the copies live in its frame.
QCoro::Task<std::optional<SlotCreateAction>> showSlotActionDialog(QWidget* context, Therapist therapist, DateTime start,
                                                                  DateTime end)
{
    // The builder holds its own copies as well, so it does not depend on this frame when it is
    // called.
    std::function<QWidget*(DialogClose<SlotCreateAction>)> build = [therapist, start, end](DialogClose<SlotCreateAction> close) -> QWidget* {
        auto* content = new SlotActionDialogContent(therapist, start, end, close);
        // Dismissing through the alert frame ends in the same empty result as "Abbrechen".
        return new DialogAlertContent({.title = u"Neu erstellen"_s, .content = content, .contentOnly = true},
                                      [close] { close(std::nullopt); });
    };
    co_return co_await showDialog<SlotCreateAction>(context, std::move(build));
}

// Follows the same path as the slot dialog but builds its body inline; the result separates
// creating anyway, managing meetings and, when empty, cancelling.
QCoro::Task<std::optional<MeetingSlotChoice>> showMeetingSlotDialog(QWidget* context, Therapist therapist,
                                                                    QString meetingTitle)
{
    std::function<QWidget*(DialogClose<MeetingSlotChoice>)> build = [therapist, meetingTitle](DialogClose<MeetingSlotChoice> close) -> QWidget* {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(bodyLine(therapist.formattedName() + u" ist zu dieser Zeit nicht verfügbar ("_s + meetingTitle + u")."_s));
        column->addSpacing(24);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // Both actions carry the therapist's colour, which sets them apart from the cancel button
        // in the primary colour.
        const QColor colour = therapist.getColor();
        row->addWidget(new ButtonPrimary(u"Termin trotzdem erstellen"_s,
                                         {.onPressed = [close] { close(MeetingSlotChoice::createAnyway); }, .backgroundColor = colour}));
        row->addWidget(new ButtonPrimary(u"Meetings verwalten"_s,
                                         {.onPressed = [close] { close(MeetingSlotChoice::manageMeetings); }, .backgroundColor = colour}));
        // Takes up the free width, so the two actions stay left and cancelling sits at the right
        // edge.
        row->addStretch(1);
        row->addWidget(new ButtonPrimary(u"Abbrechen"_s, {.onPressed = [close] { close(std::nullopt); },
                                                          .backgroundColor = ThemeHelpers::primaryColor()}));
        column->addLayout(row);
        return new DialogAlertContent({.title = u"Meeting"_s, .content = content, .contentOnly = true},
                                      [close] { close(std::nullopt); });
    };
    co_return co_await showDialog<MeetingSlotChoice>(context, std::move(build));
}
