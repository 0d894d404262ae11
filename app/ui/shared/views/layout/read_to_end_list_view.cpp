/*
 * evaluate decides the state from the vertical scroll bar alone: its maximum is the hidden extent,
 * and zero means the content fits. It runs on scrolling, on range changes and once after
 * construction, and passes its verdict to report, which calls the owner only on a change.
 */
#include "app/ui/shared/views/layout/read_to_end_list_view.h"

#include <QScrollBar>
#include <QVBoxLayout>

ReadToEndListView::ReadToEndListView(QList<QWidget*> children, QMargins padding,
                                     OnReadToEndChanged onReadToEndChanged, Scheduler& scheduler, QWidget* parent)
    : QScrollArea(parent), onReadToEndChanged_(std::move(onReadToEndChanged)), scheduler_(&scheduler)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    for (QWidget* child : children)
        column->addWidget(child);
    column->addStretch();
    setWidget(content);
    // The list shows the page behind it (setWidget turned the filling on).
    content->setAutoFillBackground(false);

    // Scrolling and every change of the scrollable extent are evaluated; the first look comes once the
    // view has been laid out.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ReadToEndListView::evaluate);
    connect(bar, &QScrollBar::rangeChanged, this, &ReadToEndListView::evaluate);
    QMetaObject::invokeMethod(this, &ReadToEndListView::evaluate, Qt::QueuedConnection);
}

ReadToEndListView::~ReadToEndListView()
{
    // Expires the token held by a waiting fit timer, so its callback returns before touching this
    // object.
    life_.expire();
}

void ReadToEndListView::evaluate()
{
    const QScrollBar* bar = verticalScrollBar();
    const int maxExtent = bar->maximum();
    if (maxExtent <= 0) {
        fitTimer_ = scheduler_->singleShot(kFitDelay, [this, alive = life_.token()] {
            if (!alive)
                return;
            // Checked again because the content may have grown during the wait.
            if (verticalScrollBar()->maximum() <= 0) {
                readAtExtent_ = 0;
                report(true);
            }
        });
        return;
    }
    fitTimer_.cancel();
    // With an extent of 400 the end counts as reached from 376. Each evaluation there also moves
    // the remembered extent up to the current one.
    if (bar->value() >= maxExtent - kEndTolerance) {
        readAtExtent_ = maxExtent;
        report(true);
    } else if (readToEnd_ && maxExtent > readAtExtent_ + kEndTolerance) {
        // If it was read at 500 and the user has since scrolled up to 100, an extent of 524 keeps
        // the state and 525 takes it back.
        report(false);
    }
}

void ReadToEndListView::report(bool value)
{
    if (value == readToEnd_)
        return;
    // Stored before the call, so isReadToEnd already agrees with the value the owner receives.
    readToEnd_ = value;
    if (onReadToEndChanged_)
        onReadToEndChanged_(value);
}
