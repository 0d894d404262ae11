/*
 * Turns arrow and page keys into two callbacks for the wrapped child. Keys reach keyPressEvent
 * while this widget has the focus, so showEvent and an application-wide event filter both work to
 * put it there.
 */
#include "app/ui/office/screens/patients/viewer/image_viewer_keyboard_navigation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

ImageViewerKeyboardNavigation::ImageViewerKeyboardNavigation(std::function<void()> onPrevious,
                                                             std::function<void()> onNext, QWidget* child,
                                                             QWidget* parent)
    : QWidget(parent), onPrevious_(std::move(onPrevious)), onNext_(std::move(onNext))
{
    setObjectName(QStringLiteral("image viewer keys"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    // Clicks anywhere inside bring the keys back here.
    qApp->installEventFilter(this);
}

void ImageViewerKeyboardNavigation::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        if (onNext_)
            onNext_();
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        if (onPrevious_)
            onPrevious_();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ImageViewerKeyboardNavigation::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Waits for the event loop to finish showing before asking for focus; the guarded pointer
    // covers the widget being deleted in between.
    QTimer::singleShot(0, this, [self = QPointer<ImageViewerKeyboardNavigation>(this)] {
        if (self)
            self->setFocus(Qt::OtherFocusReason);
    });
}

bool ImageViewerKeyboardNavigation::eventFilter(QObject* watched, QEvent* event)
{
    // Sees the whole application's events, hence the check that the pressed widget is this one or
    // inside it. The result is passed on from the base class, so the click still reaches its
    // target.
    if (event->type() == QEvent::MouseButtonPress && !hasFocus()) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && (widget == this || isAncestorOf(widget)))
            setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}
