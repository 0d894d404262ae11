/*
 * Runs an appointment drag as a small state machine: press stores the appointment and arms a
 * timer, start turns the hold into a drag, move tells one target at a time, and release or cancel
 * ends it through finish. pending_ is set from the press on and dragging_ from the start, which
 * tells idle, holding and dragging apart. start sets two calendar globals, installs an
 * application-wide key filter and, given a host, shows a card; finish undoes all of it. Targets
 * are held as raw pointers, so a target must be removed before it is destroyed.
 */
#include "app/ui/shared/views/event/appointment_drag_controller.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QToolTip>
#include <QWidget>

#include "app/data/entities/therapist_colors.h"
#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/shared/theme/theme_helpers.h"

namespace {

constexpr double kCardHeight = 48;
constexpr double kCardMinWidth = 60;
constexpr double kCardMaxWidth = 180;
constexpr double kCardRadius = 16;

// The raised card that follows the pointer: the patient's name on the therapist's darker colour.
class DragFeedbackCard final : public QWidget {
public:
    DragFeedbackCard(const AppointmentWithDetails& details, double tileWidth, QWidget* parent)
        : QWidget(parent),
          name_((details.patient.firstName + u' ' + details.patient.lastName).trimmed()),
          color_(therapistDarkColors(details.therapist.color))
    {
        // The card lies under the pointer, so mouse events have to pass through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        color_.setAlpha(230);
        // Room for the shadow below the card.
        const int shadow = 4;
        // A tile 40 wide gives a card of 60 and a widget of 64; one 300 wide gives 180 and 184.
        setFixedSize(int(std::clamp(tileWidth, kCardMinWidth, kCardMaxWidth)) + shadow,
                     int(kCardHeight) + shadow);
    }

    // The 4 has to match the shadow size that the constructor adds.
    QSizeF cardSize() const { return QSizeF(width() - 4, height() - 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF card(QPointF(0, 0), cardSize());
        // A soft stepped shadow stands in for the elevation.
        for (int i = 4; i >= 1; --i) {
            QPainterPath shade;
            shade.addRoundedRect(card.translated(0, i), kCardRadius, kCardRadius);
            // The four translucent layers overlap, so the shadow is darkest next to the card and
            // fades over 4 px.
            p.fillPath(shade, ThemeHelpers::withAlpha(ThemeHelpers::black(), 14));
        }
        QPainterPath path;
        path.addRoundedRect(card, kCardRadius, kCardRadius);
        p.fillPath(path, color_);
        const TextStyle style = ThemeHelpers::bodySmall();
        p.setFont(style.font);
        p.setPen(style.color);
        const QRectF text = card.adjusted(8, 6, -8, -6);
        const QFontMetricsF fm(style.font);
        // At most two lines, the second elided.
        QString first = name_;
        QString second;
        if (fm.horizontalAdvance(name_) > text.width()) {
            // Splitting at the last space turns "Anna Maria Berg" into "Anna Maria" and "Berg".
            // Without a space, or when the front part is itself too wide, the name stays on one
            // elided line.
            const int space = name_.lastIndexOf(u' ');
            if (space > 0 && fm.horizontalAdvance(name_.left(space)) <= text.width()) {
                first = name_.left(space);
                second = name_.mid(space + 1);
            } else {
                first = fm.elidedText(name_, Qt::ElideRight, text.width());
            }
        }
        const double lineHeight = fm.height();
        const int lines = second.isEmpty() ? 1 : 2;
        double y = text.center().y() - lines * lineHeight / 2;
        p.drawText(QRectF(text.left(), y, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty()) {
            y += lineHeight;
            p.drawText(QRectF(text.left(), y, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(second, Qt::ElideRight, text.width()));
        }
    }

private:
    QString name_;
    QColor color_;
};

class EscapeFilter final : public QObject {
public:
    explicit EscapeFilter(std::function<void()> onEscape) : onEscape_(std::move(onEscape)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            onEscape_();
            // Consumes the key, so the focused widget does not act on the same Escape.
            return true;
        }
        return false;
    }

private:
    std::function<void()> onEscape_;
};

} // namespace

AppointmentDragController::AppointmentDragController(CalendarGlobals& globals, Scheduler& scheduler,
                                                     std::function<void()> clearSearch)
    : globals_(globals), scheduler_(scheduler), clearSearch_(std::move(clearSearch))
{
}

AppointmentDragController::~AppointmentDragController()
{
    // A running drag must not outlive the controller: the globals would stay set and the filter
    // would call into a destroyed object. finish also calls onChanged, so whatever that captures
    // must still exist here.
    if (dragging_)
        finish();
}

void AppointmentDragController::addTarget(AppointmentDropTarget* target)
{
    // Null and repeated targets are ignored. The order of the list is the order in which targetAt
    // asks.
    if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end())
        targets_.push_back(target);
}

void AppointmentDragController::addTargetOnTop(AppointmentDropTarget* target)
{
    if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end())
        targets_.insert(targets_.begin(), target);
}

void AppointmentDragController::removeTarget(AppointmentDropTarget* target)
{
    std::erase(targets_, target);
    // Forgets the target without calling dragLeft, so that a later move or finish does not reach
    // it.
    if (hovered_ == target)
        hovered_ = nullptr;
}

void AppointmentDragController::press(const AppointmentWithDetails& details, const QRectF& tile,
                                      const QPointF& pointer, const QPointF& globalPos, QWidget* host)
{
    if (dragging_)
        cancel();
    // A copy, so the drag does not depend on the tile's own data staying in place.
    pending_ = details;
    host_ = host;
    grabTile_ = tile;
    grabPointer_ = pointer;
    lastGlobal_ = globalPos;
    hold_ = scheduler_.singleShot(holdTime, [this] { start(); });
}

void AppointmentDragController::start()
{
    if (!pending_)
        return;
    // Set before the globals change, so code reacting to them already finds dragging() true.
    dragging_ = true;
    QToolTip::hideText();
    if (clearSearch_)
        clearSearch_();
    // With the tile's corner at (100, 200) and the pointer at (110, 215), the offset is (10, 15).
    // It is published before the flag, so it is ready when the flag turns true.
    const QPointF offset = grabPointer_ - grabTile_.topLeft();
    globals_.appointmentDragGrabOffset.setValue(offset);
    globals_.isDraggingAppointment.setValue(true);
    if (qApp && !escapeFilter_) {
        escapeFilter_ = new EscapeFilter([this] { cancel(); });
        qApp->installEventFilter(escapeFilter_);
    }
    // The host may have been destroyed during the hold, in which case the drag runs without a
    // card.
    if (host_ && host_->window()) {
        card_ = new DragFeedbackCard(*pending_, grabTile_.width(), host_->window());
        placeCard();
        card_->show();
        card_->raise();
    }
    if (onChanged)
        onChanged();
}

AppointmentDropTarget* AppointmentDragController::targetAt(const QPointF& globalPos) const
{
    // The first match wins, so where targets overlap the one nearer the front of the list gets the
    // drag.
    for (AppointmentDropTarget* target : targets_) {
        if (target->containsGlobal(globalPos))
            return target;
    }
    return nullptr;
}

void AppointmentDragController::move(const QPointF& globalPos)
{
    // Recorded during the hold too, so the card first appears where the pointer is by then.
    // Movement neither starts nor ends a hold.
    lastGlobal_ = globalPos;
    if (!dragging_ || !pending_)
        return;
    AppointmentDropTarget* target = targetAt(globalPos);
    // The old target is told before the new one, so two targets never both believe they are
    // hovered.
    if (hovered_ && hovered_ != target)
        hovered_->dragLeft();
    hovered_ = target;
    // Called on each move over the target, not just on entering it.
    if (target)
        target->dragMoved(*pending_, globalPos);
    placeCard();
    if (onChanged)
        onChanged();
}

bool AppointmentDragController::release(const QPointF& globalPos)
{
    // Stops the timer, so that a short press cannot turn into a drag after the pointer is up.
    hold_.cancel();
    if (!dragging_) {
        pending_.reset();
        return false;
    }
    // Copied out because finish clears pending_.
    const AppointmentWithDetails details = *pending_;
    AppointmentDropTarget* target = targetAt(globalPos);
    // The drag is fully ended before the target handles the drop, so the card, the hover and the
    // globals are already cleared while dropped runs.
    finish();
    if (target)
        target->dropped(details, globalPos);
    // Says that a drag ended, even when no target was hit or the target refused the appointment.
    return true;
}

void AppointmentDragController::cancel()
{
    hold_.cancel();
    if (dragging_)
        finish();
    // Needed for a press that was still holding; finish has already cleared pending_ for a drag.
    pending_.reset();
}

void AppointmentDragController::finish()
{
    if (hovered_)
        hovered_->dragLeft();
    hovered_ = nullptr;
    dragging_ = false;
    pending_.reset();
    // card_ is null when there was no host or its window is gone, and deleting null does nothing.
    delete card_.data();
    if (escapeFilter_) {
        // Escape may be what got us here, inside the filter's own call.
        qApp->removeEventFilter(escapeFilter_);
        escapeFilter_->deleteLater();
        escapeFilter_ = nullptr;
    }
    globals_.isDraggingAppointment.setValue(false);
    globals_.appointmentDragGrabOffset.setValue(QPointF());
    if (onChanged)
        onChanged();
}

void AppointmentDragController::placeCard()
{
    if (!card_ || !card_->parentWidget())
        return;
    // The card keeps the grab point of the tile under the pointer.
    const QPointF topLeft = lastGlobal_ - (grabPointer_ - grabTile_.topLeft());
    // With a grab offset of (10, 15) and the pointer at (500, 300), the corner goes to (490, 285)
    // on the screen, which is mapped to the parent because move() expects parent coordinates.
    card_->move(card_->parentWidget()->mapFromGlobal(topLeft).toPoint());
}
