/*
 * Places the pages by hand, without a layout, and animates their positions when the appointment
 * changes. A switch first takes the lock, then clears what is left of the previous slide, retires
 * the current page, builds the new one and starts both movements as one group. The lock runs on
 * the scheduler and the slide on Qt's animation clock, so the two end independently.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_switcher.h"

#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include "app/ui/shared/views/calendar/slide_curve.h"

using namespace Qt::StringLiterals;

AppointmentDetailSwitcher::AppointmentDetailSwitcher(AppointmentWithDetails initial, PageBuilder builder,
                                                     Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), shown_(std::move(initial)), builder_(std::move(builder)), scheduler_(scheduler)
{
    setObjectName(u"AppointmentDetailSwitcher"_s);
    current_ = buildPage(shown_);
}

AppointmentDetailSwitcher::~AppointmentDetailSwitcher()
{
    // The lock's callback writes to this object, so it must not fire once the switcher is gone.
    lock_.cancel();
    if (slide_)
        slide_->stop();
}

QEasingCurve AppointmentDetailSwitcher::incomingCurve()
{
    return cubicCurve(0.215, 0.61, 0.355, 1.0);
}

QEasingCurve AppointmentDetailSwitcher::outgoingCurve()
{
    return cubicCurve(0.55, 0.055, 0.675, 0.19);
}

void AppointmentDetailSwitcher::switchTo(QWidget* context, const AppointmentWithDetails& next, bool forward)
{
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* switcher = qobject_cast<AppointmentDetailSwitcher*>(widget)) {
            switcher->switchTo(next, forward);
            return;
        }
    }
}

void AppointmentDetailSwitcher::switchTo(const AppointmentWithDetails& next, bool forward)
{
    if (switching_ || next.appointment.id == shown_.appointment.id)
        return;
    switching_ = true;
    lock_.cancel();
    lock_ = scheduler_.singleShot(std::chrono::milliseconds(kDurationMs), [this] { switching_ = false; });
    shown_ = next;
    forward_ = forward;

    // Stopping a group before its end emits no finished signal, so a page still leaving is deleted
    // by hand below.
    if (slide_) {
        slide_->stop();
        delete slide_;
    }
    if (leaving_)
        delete leaving_;
    leaving_ = current_;
    // Runs before the next page is built, so the old content is retired before its successor
    // exists.
    if (leaving_ && onRetired_)
        onRetired_(leaving_);
    current_ = buildPage(shown_);

    // With a width of 400, forward moves the new page from 400 to 0 and the old one from 0 to
    // -400; backward the new page starts at -400 and the old one ends at 400.
    const int width = this->width();
    const int direction = forward ? 1 : -1;
    auto* group = new QParallelAnimationGroup(this);
    auto* incoming = new QPropertyAnimation(current_.data(), "pos", group);
    incoming->setDuration(kDurationMs);
    incoming->setStartValue(QPoint(direction * width, 0));
    incoming->setEndValue(QPoint(0, 0));
    incoming->setEasingCurve(incomingCurve());
    current_->move(direction * width, 0);
    if (leaving_) {
        auto* outgoing = new QPropertyAnimation(leaving_.data(), "pos", group);
        outgoing->setDuration(kDurationMs);
        outgoing->setStartValue(QPoint(0, 0));
        outgoing->setEndValue(QPoint(-direction * width, 0));
        outgoing->setEasingCurve(outgoingCurve());
    }
    slide_ = group;
    connect(group, &QAbstractAnimation::finished, this, [this] {
        if (leaving_)
            leaving_->deleteLater();
        if (current_)
            current_->move(0, 0);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* AppointmentDetailSwitcher::buildPage(const AppointmentWithDetails& appointment)
{
    QWidget* page = builder_(appointment);
    page->setParent(this);
    page->setObjectName(u"appointment-detail-"_s + QString::number(appointment.appointment.id.value_or(0)));
    // No layout sizes the page, and a child added to a visible parent stays hidden until it is
    // shown.
    page->setGeometry(rect());
    page->show();
    page->raise();
    return page;
}

void AppointmentDetailSwitcher::resizeEvent(QResizeEvent*)
{
    if (current_)
        current_->resize(size());
    if (leaving_)
        leaving_->resize(size());
    // During a slide the animation sets the position; moving the page here would make it jump.
    if (current_ && !slide_)
        current_->move(0, 0);
}
