/*
 * Builds the profile page's blocks by composing existing widgets in constructors, without later
 * updates. The feedback, publisher and list-row blocks hand their finished content to the Section
 * base and add nothing of their own. The version and therapist blocks are plain widgets that can
 * stay empty, in which case their label_ or pill_ remains null. columnOf() and the row helpers
 * supply the shared stacking and padding.
 */
#include "app/ui/shared/views/chrome/profile_info.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/ui/shared/views/help/open_help_chat.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/pad.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr Symbol kFeedbackSymbol = Symbols::feedback;

// Stacks the widgets top to bottom in list order with no gaps, so spacing has to be passed in as a
// widget of its own. The box takes ownership of them but has no parent itself; the caller must
// place it.
QWidget* columnOf(std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* widget : widgets)
        column->addWidget(widget);
    return box;
}

// A list row: tappable, at least 56 high, its content padded like a list tile.
class TappableRow final : public ClickableSurface {
public:
    TappableRow(QWidget* content, std::function<void()> onTap, QWidget* parent)
        : ClickableSurface(std::move(onTap), parent)
    {
        setMinimumHeight(56);
        // The hand cursor appears only when there is something to tap; a row without a handler
        // keeps the normal one.
        if (hasOnClick())
            setCursor(Qt::PointingHandCursor);
        // No vertical margins: the height comes from the minimum above. Only vertical alignment is
        // given, so the content still spans the full row and its arrow reaches the far end.
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->addWidget(content, 0, Qt::AlignVCenter);
    }
};

QWidget* clickableRowContent(const QString& title)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 8, 0, 8);
    row->setSpacing(0);
    // The stretch factor gives the title all spare width, which pushes the arrow to the right
    // edge.
    row->addWidget(new TextTitleMedium(title), 1);
    row->addWidget(new PracticeIcon(Symbols::arrowForward, 20));
    return box;
}

} // namespace

AppFeedbackInline::AppFeedbackInline(QWidget* parent) : QWidget(parent)
{
    auto* text = new TextBodyMedium(QStringLiteral("Etwas funktioniert nicht oder könnte besser sein? Schreib es uns kurz "
                                                   "auf — auf Wunsch mit Screenshot des aktuellen Screens."));
    auto* button = new ButtonOutlined(QStringLiteral("Feedback geben"),
                                      {.onPressed = [this] { openHelpChat(this, {.feedbackMode = true}); },
                                       .alignEnd = false,
                                       .icon = kFeedbackSymbol});
    button->setFullWidth();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PaddingM(columnOf({text, new HeightM, button})));
}

// The content is created while the base is still being initialised, when this object cannot yet
// serve as a parent, so it is made without one and handed to Section.
AppFeedback::AppFeedback(QWidget* parent)
    : Section(new AppFeedbackInline,
              {.title = QStringLiteral("App-Feedback"),
               .icon = kFeedbackSymbol,
               .subtitle = QStringLiteral("Hilf uns, besser zu werden")},
              parent)
{
}

Publisher::Publisher(QWidget* parent)
    : Section(new PaddingM(columnOf({new TextBodyMedium(kPublisherName), new TextBodyMedium(kPublisherStreet),
                                     new TextBodyMedium(kPublisherTown)})),
              {.title = QStringLiteral("Herausgeber"), .icon = Symbols::info, .subtitle = QStringLiteral("Adresse")},
              parent)
{
}

Version::Version(std::optional<QString> version, QWidget* parent) : QWidget(parent)
{
    // A given version wins even when it is an empty string, and then nothing is shown; the
    // application's version is used only when none was passed.
    const QString known = version.value_or(QCoreApplication::applicationVersion());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (known.isEmpty())
        return;
    label_ = new TextBodyMedium(QStringLiteral("Version: ") + known, {.textAlign = Qt::AlignHCenter}, {}, this);
    layout->addWidget(label_);
}

// Returns the whole line including the "Version: " prefix, or an empty string when no label was
// created.
QString Version::shownText() const
{
    return label_ ? label_->text() : QString();
}

// The section gets empty options because the title is already part of the row.
ClickableListItem::ClickableListItem(const QString& title, std::function<void()> onTap, QWidget* parent)
    : Section(new TappableRow(clickableRowContent(title), std::move(onTap), nullptr), {}, parent)
{
}

TherapistView::TherapistView(const std::optional<Therapist>& therapist, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a therapist the widget shrinks to 0 × 0 and pill_ stays null, so users of pill()
    // must test it.
    if (!therapist) {
        setFixedSize(0, 0);
        return;
    }
    pill_ = new StatusPill(therapist->formattedName(), therapist->getColor(), {}, Scheduler::system(), this);
    layout->addWidget(pill_);
    // Keeps the pill at its natural size; a wider parent layout does not stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
