/*
 * Draws the strips that slide in while an appointment is dragged and acts on a drop. Each zone
 * listens to the shared dragging flag and moves its painted offset between -kHeight, out of view,
 * and 0, fully in view. The drag controller reaches the zones as targets; hovering fades a second
 * value, activeness_, which drives both the colour and the icons. CalendarCancelDropZone sets two
 * zones side by side and registers them with a controller in attach. detach takes them out again,
 * at the latest in the destructor.
 */
#include "app/ui/office/screens/calendar/calendar_drop_zone.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/data/services/calendar/calendar_globals.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/controls/choice_check_tile.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kAbortIcon{0xE166};                                 // undo
constexpr Symbol kAbortActiveIcon{0xE166, SymbolStyle::rounded};
constexpr Symbol kCancelIcon{0xE615};                                // event busy
constexpr Symbol kCancelActiveIcon{0xE872, SymbolStyle::rounded};    // delete

} // namespace

CalendarDropZone::CalendarDropZone(Options options, CalendarGlobals& globals, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), globals_(globals), slide_(scheduler), color_(scheduler)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The widget keeps its place and height even when the strip is slid out, so mouse events have
    // to pass through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    dragging_ = globals_.isDraggingAppointment.addListener(
        [this] { onDraggingChanged(globals_.isDraggingAppointment.value()); });
    // A zone built in the middle of a drag stands fully in view at once, without sliding.
    if (globals_.isDraggingAppointment.value())
        offset_ = 0;
}

// The accent colour has alpha 230 of 255, about 90 percent, and activeness_ is its weight against
// the idle colour.
QColor CalendarDropZone::background() const
{
    QColor accent = options_.accentColor;
    accent.setAlpha(230);
    return mixColor(options_.idleColor, accent, activeness_);
}

// The end of a drag also ends the hovering, so the zone does not keep its accent for the next
// drag. The slide starts from the current offset, so a drag that ends halfway turns the strip
// around where it stands.
void CalendarDropZone::onDraggingChanged(bool dragging)
{
    if (!dragging)
        setHovering(false);
    const qreal target = dragging ? 0 : -kHeight;
    slide_.start(offset_, target, kSlideTime, easeOutCubicCurve(), [this](qreal value) {
        offset_ = value;
        update();
    });
}

// The whole widget counts as the target as soon as a drag runs, even while the strip is still
// sliding in. Outside a drag nothing is hit, although the widget itself remains in place.
bool CalendarDropZone::containsGlobal(const QPointF& globalPos) const
{
    if (!globals_.isDraggingAppointment.value() || !isVisible())
        return false;
    return QRectF(rect()).contains(mapFromGlobal(globalPos));
}

void CalendarDropZone::dragMoved(const AppointmentWithDetails&, const QPointF&)
{
    setHovering(true);
}

void CalendarDropZone::dragLeft()
{
    setHovering(false);
}

// The drop counts as taken even without an onAccept handler. That is how the abort zone works: it
// accepts the appointment and does nothing with it.
bool CalendarDropZone::dropped(const AppointmentWithDetails& details, const QPointF&)
{
    setHovering(false);
    if (options_.onAccept)
        options_.onAccept(details);
    return true;
}

void CalendarDropZone::setHovering(bool hovering)
{
    // dragMoved calls this on each move, so without this check the colour fade would start anew
    // every time.
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    color_.start(activeness_, hovering ? 1.0 : 0.0, kColorTime, QEasingCurve(QEasingCurve::Linear), [this](qreal value) {
        activeness_ = value;
        update();
    });
}

void CalendarDropZone::paintEvent(QPaintEvent*)
{
    if (offset_ <= -kHeight)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Only the painted area moves, not the widget. At an offset of half the height upwards, the
    // lower half of the strip shows at the widget's top edge and the rest is clipped.
    const QRectF area(0, offset_, width(), kHeight);
    painter.fillRect(area, background());

    QFont labelFont = ThemeHelpers::titleMedium().font;
    labelFont.setPixelSize(15);
    labelFont.setWeight(QFont::DemiBold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    const QFontMetricsF metrics(labelFont);
    const qreal iconSize = 22;
    // Icon, gap and label are centred as one block: a label 80 wide gives 22 + 8 + 80 = 110, so
    // the icon starts 55 left of the centre.
    const qreal contentWidth = iconSize + 8 + metrics.horizontalAdvance(options_.label);
    const qreal left = area.center().x() - contentWidth / 2;
    const QRectF iconBox(left, area.center().y() - iconSize / 2, iconSize, iconSize);
    const auto drawIcon = [&](const Symbol& symbol, qreal opacity) {
        if (opacity <= 0)
            return;
        painter.setOpacity(opacity);
        painter.setFont(ThemeHelpers::symbolFont(symbol.style, iconSize));
        painter.setPen(ThemeHelpers::white());
        painter.drawText(iconBox, Qt::AlignCenter, QString::fromUcs4(&symbol.codePoint, 1));
    };
    // The icons cross-fade with the colour.
    drawIcon(options_.icon, 1 - activeness_);
    drawIcon(options_.activeIcon, activeness_);
    // drawIcon leaves its opacity set on the painter; without the reset the label would fade along
    // with the icons.
    painter.setOpacity(1);
    painter.setFont(labelFont);
    painter.setPen(ThemeHelpers::white());
    painter.drawText(QRectF(iconBox.right() + 8, area.top(), metrics.horizontalAdvance(options_.label) + 2, kHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, options_.label);
}

CalendarCancelDropZone::CalendarCancelDropZone(std::function<void(const AppointmentWithDetails&)> cancelAppointment,
                                               CalendarGlobals& globals, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor idle = ThemeHelpers::black(175 / 255.0);
    abort_ = new CalendarDropZone({.label = u"Abbrechen"_s,
                                   .icon = kAbortIcon,
                                   .activeIcon = kAbortActiveIcon,
                                   .accentColor = ThemeHelpers::primaryColor(),
                                   .idleColor = idle},
                                  globals, scheduler);
    cancel_ = new CalendarDropZone({.label = u"Absagen"_s,
                                    .icon = kCancelIcon,
                                    .activeIcon = kCancelActiveIcon,
                                    .accentColor = ThemeHelpers::error(),
                                    .idleColor = idle,
                                    .onAccept = std::move(cancelAppointment)},
                                   globals, scheduler);
    row->addWidget(abort_, 1, Qt::AlignTop);
    row->addWidget(cancel_, 1, Qt::AlignTop);
    setFixedHeight(CalendarDropZone::kHeight);
}

CalendarCancelDropZone::~CalendarCancelDropZone()
{
    // The destructor's body runs before QWidget deletes the child zones, so the controller lets go
    // of them while they still exist.
    detach();
}

void CalendarCancelDropZone::attach(AppointmentDragController* controller)
{
    // Leaving the former controller first keeps the zones from being registered twice. Passing
    // null therefore just detaches.
    detach();
    controller_ = controller;
    if (!controller_)
        return;
    controller_->addTargetOnTop(cancel_);
    controller_->addTargetOnTop(abort_);
}

void CalendarCancelDropZone::detach()
{
    if (!controller_)
        return;
    controller_->removeTarget(abort_);
    controller_->removeTarget(cancel_);
    // Clearing the pointer makes a second call, such as the destructor's after an explicit detach,
    // do nothing.
    controller_ = nullptr;
}
