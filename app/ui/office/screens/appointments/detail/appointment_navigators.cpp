/*
 * Builds the controls that lead from an opened appointment to a neighbour, along a prescription or
 * along a therapist's day. The neighbours come in as optionals, and stepTo joins each with the
 * navigate callback into a click action that is empty when there is nowhere to go; a button
 * without a neighbour is shown disabled or faded. The arrow keys do not pass through the buttons:
 * a filter on the whole application picks the key presses of the page's window and hands them to
 * handleKey. The key handler keeps its own copy of the neighbours, so a change of neighbours has
 * to reach both it and the buttons.
 */
#include "app/ui/office/screens/appointments/detail/appointment_navigators.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/editable_text_focus.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kNavigatorBack{0xE5C4};    // arrow back
constexpr Symbol kNavigatorForward{0xE5C8}; // arrow forward

// An empty result is the signal for "no action": NavigatorArrowButton tests it to choose its
// cursor, fill and icon opacity. The closure holds its own copy of the entry and the callback,
// because it is called long after the constructor arguments are gone.
std::function<void()> stepTo(const std::optional<AppointmentWithDetails>& entry, const AppointmentNavigate& navigate,
                             bool forward)
{
    if (!entry || !navigate)
        return {};
    return [entry = *entry, navigate, forward] { navigate(entry, forward); };
}

// With a neighbour the button carries that appointment's short local date; without one it shows
// the fallback word, is disabled and gives the end hint as its tooltip. The button is created
// without a parent, so the caller has to put it into a layout that takes it over.
ButtonOutlined* sequenceButton(const std::optional<AppointmentWithDetails>& entry, const QString& fallback,
                               const QString& endHint, const AppointmentNavigate& navigate, bool forward)
{
    ButtonOutlinedOptions options;
    options.onPressed = stepTo(entry, navigate, forward);
    options.small = true;
    const QString label = entry ? DateTimeFormatting::formattedShortDate(entry->appointment.start.toLocal()) : fallback;
    auto* button = new ButtonOutlined(label, options);
    if (!entry) {
        button->button()->setEnabled(false);
        button->setToolTip(endHint);
    }
    return button;
}

} // namespace

PrescriptionAppointmentNavigator::PrescriptionAppointmentNavigator(const QString& label,
                                                                   std::optional<AppointmentWithDetails> previous,
                                                                   std::optional<AppointmentWithDetails> next,
                                                                   AppointmentNavigate navigate, QWidget* parent)
    : QWidget(parent),
      previousButton_(sequenceButton(previous, u"Vorheriger"_s, u"Erster Termin des Rezepts"_s, navigate, false)),
      nextButton_(sequenceButton(next, u"Nächster"_s, u"Letzter Termin des Rezepts"_s, navigate, true))
{
    setObjectName(u"PrescriptionAppointmentNavigator"_s);
    // The layout belongs to this widget, and adding the parentless buttons and the label makes
    // them its children, which settles their ownership.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(previousButton_);
    // Stretch 1 gives the label all spare width, so the two buttons stay at the outer edges
    // whatever the length of their dates.
    row->addWidget(new BaseText(label, ThemeHelpers::bodyMediumOnPrimary(), ThemeHelpers::bodyMediumOnPrimary(),
                                TextOptions{.textAlign = Qt::AlignCenter}),
                   1);
    row->addWidget(nextButton_);
}

NavigatorArrowButton::NavigatorArrowButton(Symbol icon, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), onPressed_(std::move(onPressed))
{
    setFixedSize(kSize, kSize);
    // Without an action neither the hand cursor nor the connection is set up. The lambda can
    // therefore call onPressed_ unchecked, which would throw on an empty std::function.
    if (onPressed_) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [this] { onPressed_(); });
    }
}

void NavigatorArrowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pointer brightens the disc from 0.12 to 0.22 only when there is an action, so a dead
    // arrow gives no feedback.
    QColor fill = ThemeHelpers::white(hasAction() && underMouse() ? 0.22 : 0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // One pixel less in width and height, 31 by 31 of the 32, keeps the smoothed right and bottom
    // edge inside the widget.
    painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
    QColor iconColor = ThemeHelpers::onPrimary();
    iconColor.setAlphaF(iconOpacity());
    PracticeIcon::paint(painter, QRectF(rect()), icon_, 18, iconColor);
}

TherapistDayAppointmentNavigator::TherapistDayAppointmentNavigator(const QString& label,
                                                                   std::optional<AppointmentWithDetails> previous,
                                                                   std::optional<AppointmentWithDetails> next,
                                                                   AppointmentNavigate navigate, QWidget* parent)
    : QWidget(parent),
      previousButton_(new NavigatorArrowButton(kNavigatorBack, stepTo(previous, navigate, false))),
      nextButton_(new NavigatorArrowButton(kNavigatorForward, stepTo(next, navigate, true))),
      label_(new BaseText(label, ThemeHelpers::bodyMediumOnPrimary(), ThemeHelpers::bodyMediumOnPrimary(),
                          TextOptions{.textAlign = Qt::AlignCenter, .maxLines = 1}))
{
    setObjectName(u"TherapistDayAppointmentNavigator"_s);
    // The tooltips are made from the same optionals as the click actions, so the text for a first
    // or last appointment goes with an arrow that has no action.
    previousButton_->setToolTip(appointment_navigation::previousDayTooltip(previous));
    nextButton_->setToolTip(appointment_navigation::nextDayTooltip(next));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(previousButton_);
    row->addSpacing(4);
    row->addWidget(label_, 1);
    row->addSpacing(4);
    row->addWidget(nextButton_);
}

QString TherapistDayAppointmentNavigator::label() const
{
    return label_->text();
}

TherapistDayKeyNavigation::TherapistDayKeyNavigation(QWidget* page, std::optional<AppointmentWithDetails> previous,
                                                     std::optional<AppointmentWithDetails> next,
                                                     AppointmentNavigate navigate)
    : QObject(page), page_(page), previous_(std::move(previous)), next_(std::move(next)), navigate_(std::move(navigate))
{
    // A filter on the application sees key presses whichever widget has the focus, so the page
    // itself need not have it. The page is the QObject parent, so this handler is destroyed with
    // it, and Qt then drops the filter.
    qApp->installEventFilter(this);
}

void TherapistDayKeyNavigation::setEntries(std::optional<AppointmentWithDetails> previous,
                                           std::optional<AppointmentWithDetails> next)
{
    // handleKey reads these members at each press, so new neighbours count from the next key on
    // and the filter stays installed.
    previous_ = std::move(previous);
    next_ = std::move(next);
}

bool TherapistDayKeyNavigation::handleKey(int key, bool autoRepeat)
{
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    if (autoRepeat)
        return true;
    // A fresh press inside an editable text is left to that field, which needs the arrows to move
    // its cursor.
    if (isEditableText(QApplication::focusWidget()))
        return false;
    const bool forward = key == Qt::Key_Right;
    const std::optional<AppointmentWithDetails>& target = forward ? next_ : previous_;
    if (target && navigate_)
        navigate_(*target, forward);
    // Reached with or without a target: at the first or last appointment the key is still
    // consumed.
    return true;
}

bool TherapistDayKeyNavigation::eventFilter(QObject* watched, QEvent* event)
{
    // The cheap tests come first, since every event of the application passes here. page_ is a
    // QPointer and reads as null once the page is gone. The widget test also makes the cast below
    // valid, because non-widget objects can receive key events too.
    if (event->type() != QEvent::KeyPress || !page_ || !page_->isVisible() || !watched->isWidgetType())
        return false;
    auto* target = static_cast<QWidget*>(watched);
    // Keys that go to another window, such as a separate dialog above the page, keep their normal
    // meaning.
    if (target->window() != page_->window())
        return false;
    // A key travels on to the parents of its first receiver: decide once.
    if (event == seenKey_)
        return false;
    seenKey_ = event;
    // The stored address is only compared, never read through. It is cleared as soon as the event
    // loop runs again, because a later key press may be created at the same address and would then
    // be taken for the one already decided. With this object as context, the timer does nothing if
    // the object is destroyed first.
    QTimer::singleShot(0, this, [this] { seenKey_ = nullptr; });
    auto* key = static_cast<QKeyEvent*>(event);
    return handleKey(key->key(), key->isAutoRepeat());
}

namespace appointment_navigation {

QString previousDayTooltip(const std::optional<AppointmentWithDetails>& previous)
{
    // The end text leaves out the arrow key, as pressing it would lead nowhere; with a neighbour
    // the key stands on a second line under the local start time.
    if (!previous)
        return u"Erster Termin heute"_s;
    return u"Vorheriger: "_s + DateTimeFormatting::formattedTime(previous->appointment.start.toLocal())
           + u" Uhr\nPfeiltaste links"_s;
}

QString nextDayTooltip(const std::optional<AppointmentWithDetails>& next)
{
    if (!next)
        return u"Letzter Termin heute"_s;
    return u"Nächster: "_s + DateTimeFormatting::formattedTime(next->appointment.start.toLocal()) + u" Uhr\nPfeiltaste rechts"_s;
}

} // namespace appointment_navigation
