/*
 * Offers drop targets for the length of a slot drag. The container registers its two zones with
 * the drag, listens to isDragging and slides itself in when that turns true. Calls through the
 * FinderDropTarget interface then fade a zone's colour and, on a drop, run its callback. placeOver
 * has to supply the area before a drag starts, because the slide computes its position from it.
 */
#include "app/ui/office/screens/appointments/planner/finder_drop_zones.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/office/screens/appointments/planner/planner_symbols.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"

using namespace Qt::StringLiterals;

QEasingCurve plannerSlideCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The last point must be (1, 1) for the curve to end at full progress; the second control
    // point already has y = 1, so the motion slows down into its end.
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return curve;
}

FinderDropZone::FinderDropZone(const QString& label, Symbol icon, const QColor& color,
                               std::function<void(const DateTimeRange&)> onDrop, QWidget* parent)
    : QWidget(parent), label_(label), icon_(icon), color_(color), onDrop_(std::move(onDrop))
{
    setObjectName(u"FinderDropZone"_s);
    setFixedHeight(kHeight);
    fade_.setDuration(150);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        activeness_ = value.toDouble();
        update();
    });
}

void FinderDropZone::setActive(bool active)
{
    // dragMoved asks for the active state on each call, so without this return the fade would keep
    // restarting while the pointer moves.
    if (active == active_)
        return;
    active_ = active;
    fade_.stop();
    // Starting from the current value lets a fade that is reversed halfway turn round without a
    // jump in colour.
    fade_.setStartValue(activeness_);
    fade_.setEndValue(active ? 1.0 : 0.0);
    fade_.start();
}

bool FinderDropZone::containsGlobal(const QPointF& globalPos) const
{
    return isVisible() && rect().contains(mapFromGlobal(globalPos).toPoint());
}

void FinderDropZone::dragMoved(const DateTimeRange&, const QPointF&)
{
    setActive(true);
}

void FinderDropZone::dragLeft()
{
    setActive(false);
}

void FinderDropZone::dropped(const DateTimeRange& dragged, const QPointF&)
{
    setActive(false);
    // The cancel zone is built with an empty callback, so a drop there changes nothing but its
    // highlight.
    if (onDrop_)
        onDrop_(dragged);
}

void FinderDropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor active = color_;
    active.setAlpha(230);
    const QColor idle(0, 0, 0, 175);
    const double t = activeness_;
    const QColor fill = QColor::fromRgbF(idle.redF() + (active.redF() - idle.redF()) * t,
                                         idle.greenF() + (active.greenF() - idle.greenF()) * t,
                                         idle.blueF() + (active.blueF() - idle.blueF()) * t,
                                         idle.alphaF() + (active.alphaF() - idle.alphaF()) * t);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 32, 32);
    painter.fillPath(path, fill);
    QFont font = painter.font();
    font.setPixelSize(15);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(label_);
    // Icon, gap and text are centred as one group: with a width of 272 and a text of 70 the total
    // is 100, the icon starts at 86 and the text at 116.
    const double total = 22 + 8 + textWidth;
    const double left = (width() - total) / 2;
    PracticeIcon::paint(painter, QRectF(left, 0, 22, height()), icon_, 22, Qt::white);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left + 30, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

FinderDropZones::FinderDropZones(FinderSlotDrag& drag, std::function<void(const DateTimeRange&)> onRemoveConfirmed,
                                 QWidget* parent)
    : QWidget(parent), drag_(drag)
{
    setObjectName(u"FinderDropZones"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    cancel_ = new FinderDropZone(u"Abbrechen"_s, Symbols::close, ThemeHelpers::primaryColor(), {});
    delete_ = new FinderDropZone(u"Löschen"_s, planner_symbols::deleteSymbol, ThemeHelpers::error(),
                                 std::move(onRemoveConfirmed));
    row->addWidget(cancel_, 1);
    row->addWidget(delete_, 1);
    drag_.addTarget(cancel_, true);
    drag_.addTarget(delete_, true);
    slide_.setDuration(250);
    slide_.setEasingCurve(plannerSlideCurve());
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // With a height of 64 the row starts at top - 56 and comes to rest at top + 8, the same y
        // that placeOver sets.
        move(x(), area_.top() + 8 - int(height() * (1.0 - value.toDouble())));
    });
    listening_ = drag_.isDragging.addListener([this] { follow(); });
    hide();
}

FinderDropZones::~FinderDropZones()
{
    // The zones are child widgets and die with this one, so the drag has to drop its pointers
    // first; it must therefore outlive this widget.
    drag_.removeTarget(cancel_);
    drag_.removeTarget(delete_);
}

void FinderDropZones::placeOver(const QRect& area)
{
    area_ = area;
    const int width = std::min(area.width() - 32, 560);
    setGeometry(area.left() + (area.width() - width) / 2, area.top() + 8, width, FinderDropZone::kHeight);
}

void FinderDropZones::follow()
{
    out_ = drag_.isDragging.value();
    setAttribute(Qt::WA_TransparentForMouseEvents, !out_);
    if (out_) {
        show();
        raise();
        slide_.stop();
        slide_.setStartValue(0.0);
        slide_.setEndValue(1.0);
        slide_.start();
    } else {
        slide_.stop();
        hide();
    }
}
