/*
 * Lays a translucent barrier over a top-level window, keeps one card placed on it and turns a
 * barrier click, Escape or destruction into a single call of the dismiss hook. The closing flag
 * and the hook are shared by every way out: the first one takes or clears the hook, so later ones
 * find nothing to call. Window resizes and the host's own layout requests both lead to place(),
 * which fits the card again.
 */
#include "app/ui/shared/views/dialogs/show_dialog.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/dialogs/dialogs.h"

namespace dialog_detail {

void resumeLater(std::coroutine_handle<> handle)
{
    // The queued call runs after control is back in the event loop. With qApp as receiver it does
    // not depend on a dialog widget still being there.
    QMetaObject::invokeMethod(qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

DialogHost* openHost(QWidget* context)
{
    if (!context)
        return nullptr;
    return new DialogHost(context->window());
}

} // namespace dialog_detail

DialogHost::DialogHost(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("DialogHost"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

DialogHost::~DialogHost()
{
    // Set before the hook runs: the hook may reach Completion::finish, which would otherwise call
    // closeQuietly() on a host already being destroyed.
    closing_ = true;
    if (auto hook = std::exchange(onDismiss_, {}))
        hook();
}

QList<DialogHost*> DialogHost::openHosts(const QWidget* window)
{
    QList<DialogHost*> hosts;
    if (!window)
        return hosts;
    for (DialogHost* host : window->findChildren<DialogHost*>(Qt::FindDirectChildrenOnly)) {
        if (!host->isClosing())
            hosts.append(host);
    }
    return hosts;
}

void DialogHost::setCard(QWidget* card)
{
    card_ = card;
    if (!card_)
        return;
    card_->setParent(this);
    card_->show();
    place();
    // The card's first focusable widget takes the keyboard; a card without one leaves it to the host. Keys
    // the card does not use (Escape) come up to the host either way.
    for (QWidget* next = card_->nextInFocusChain(); next && card_->isAncestorOf(next); next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(card_)) {
            next->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    setFocus(Qt::PopupFocusReason);
}

void DialogHost::closeQuietly()
{
    if (closing_)
        return;
    closing_ = true;
    onDismiss_ = {};
    hide();
    // Deferred because callers may still be inside a handler of this host; mouseReleaseEvent
    // writes a member after dismiss() returns.
    deleteLater();
}

QRect DialogHost::cardRect() const
{
    if (!card_)
        return {};
    if (qobject_cast<DialogFullResponsive*>(card_.data()))
        return rect().marginsRemoved(DialogFullResponsive::insetsFor(width()));
    const QRect area = rect().marginsRemoved(kInsets);
    const QSize hint = card_->sizeHint();
    // The free area wins over the card's minimum: in a window 400 wide the area is 400 - 80 = 320,
    // so a card hinting 500 gets 320.
    const int width = std::min({std::clamp(hint.width(), card_->minimumWidth(), card_->maximumWidth()), area.width()});
    int height = card_->hasHeightForWidth() ? card_->heightForWidth(width) : hint.height();
    height = std::min(std::max(height, card_->minimumSizeHint().height()), area.height());
    return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
}

void DialogHost::place()
{
    if (card_)
        card_->setGeometry(cardRect());
}

void DialogHost::dismiss()
{
    if (closing_)
        return;
    // Taken out first, since closeQuietly() clears the member and the hook would be lost.
    auto hook = std::exchange(onDismiss_, {});
    closeQuietly();
    if (hook)
        hook();
}

bool DialogHost::event(QEvent* event)
{
    // The card's size changed (a message appeared under a field): place it again.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void DialogHost::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeHelpers::black(0.54));
}

void DialogHost::mousePressEvent(QMouseEvent* event)
{
    // Remembering where the press began keeps a drag that starts in the card, such as selecting
    // text, from dismissing the dialog when released outside.
    pressedOnBarrier_ = !cardRect().contains(event->position().toPoint());
    event->accept();
}

void DialogHost::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A click on the barrier: pressed and released outside the card.
    if (pressedOnBarrier_ && !cardRect().contains(event->position().toPoint()))
        dismiss();
    pressedOnBarrier_ = false;
}

void DialogHost::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DialogHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        place();
    }
    return QWidget::eventFilter(watched, event);
}
