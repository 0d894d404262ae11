/*
 * Puts one or two widgets into a QBoxLayout and turns its direction by the width of the whole
 * window, not of the row, watching that window's resize events through an event filter.
 */
#include "app/ui/shared/views/fields/field_pair_row.h"

#include <QBoxLayout>
#include <QEvent>

FieldPairRow::FieldPairRow(QWidget* first, QWidget* second, QWidget* parent) : QWidget(parent), second_(second)
{
    setObjectName(QStringLiteral("FieldPairRow"));
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(first, 1);
    if (second_)
        layout_->addWidget(second_, 1);
    arrange();
}

bool FieldPairRow::isStacked() const
{
    return layout_->direction() == QBoxLayout::TopToBottom;
}

void FieldPairRow::showEvent(QShowEvent* event)
{
    // The row can be shown in another window after a reparenting. The filter moves along, or
    // resizes of the new window would go unnoticed.
    if (window() != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    arrange();
    QWidget::showEvent(event);
}

bool FieldPairRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Resize)
        arrange();
    return QWidget::eventFilter(watched, event);
}

void FieldPairRow::arrange()
{
    if (!second_)
        return;
    // At a width of 599 the fields stack, at 600 they stay side by side.
    const bool narrow = window()->width() < kNarrowBelow;
    layout_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    layout_->setSpacing(narrow ? 8 : 16);
    // A column stretches both across; a row keeps them at its top.
    for (int i = 0; i < layout_->count(); ++i)
        layout_->itemAt(i)->setAlignment(narrow ? Qt::Alignment() : Qt::AlignTop);
    layout_->invalidate();
}
