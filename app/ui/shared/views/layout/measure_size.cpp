/*
 * An event filter on the child catches its resizes; measured drops repeats and queues the
 * callback.
 */
#include "app/ui/shared/views/layout/measure_size.h"

#include <QEvent>
#include <QVBoxLayout>

MeasureSize::MeasureSize(QWidget* child, OnChange onChange, QWidget* parent)
    : QWidget(parent), child_(child), onChange_(std::move(onChange))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) {
        layout->addWidget(child_);
        child_->installEventFilter(this);
    }
}

bool MeasureSize::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == child_ && event->type() == QEvent::Resize)
        measured(child_->size());
    return QWidget::eventFilter(watched, event);
}

void MeasureSize::measured(QSize size)
{
    if (reported_ == size)
        return;
    // Recorded before the call is delivered, so the same size arriving again meanwhile is not
    // queued twice.
    reported_ = size;
    QMetaObject::invokeMethod(
        this,
        [this, size] {
            // The callback is read at delivery, so one set after the resize receives this size.
            if (onChange_)
                onChange_(size);
        },
        Qt::QueuedConnection);
}
