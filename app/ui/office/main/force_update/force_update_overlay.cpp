/*
 * Lays the forced-update screen over a child widget, or over the parent's area when there is no
 * child, whenever the service demands an update. The service's changed signal and the constructor
 * both lead to render(), which compares the demand with the screen at hand and creates or deletes
 * it. The child is covered, not hidden.
 */
#include "app/ui/office/main/force_update/force_update_overlay.h"

#include <QApplication>
#include <QVBoxLayout>

#include "app/ui/office/main/force_update/force_update_service.h"

ForceUpdateOverlay::ForceUpdateOverlay(QWidget* child, std::shared_ptr<ForceUpdateService> service,
                                       QString downloadPage, ForceUpdateScreen::Dependencies dependencies,
                                       QWidget* parent)
    : QWidget(parent), child_(child), service_(std::move(service)), downloadPage_(std::move(downloadPage)),
      dependencies_(std::move(dependencies))
{
    setObjectName(QStringLiteral("ForceUpdateOverlay"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_)
        layout->addWidget(child_);
    if (service_)
        connect(service_.get(), &ForceUpdateService::changed, this, &ForceUpdateOverlay::render);
    // The service may already demand an update before its next signal, so the state is applied
    // once right away.
    render();
}

void ForceUpdateOverlay::render()
{
    const bool required = service_ && service_->updateRequired();
    // Without a child the overlay is a layer of its own: shown only while it covers the application.
    // (Never shown while it has no parent: it would open as a window of its own.)
    if (!child_ && !required)
        hide();
    else if (!child_ && parentWidget())
        show();
    if (!required) {
        if (screen_) {
            // Must be read before the deletion, which takes the focus away with the screen. Only a
            // screen that had the focus passes it back to the child.
            const bool hadFocus = screen_->isAncestorOf(QApplication::focusWidget()) || screen_->hasFocus();
            // The QPointer becomes null by itself, so a later demand builds a new screen.
            delete screen_;
            if (hadFocus && child_)
                child_->setFocus();
        }
        return;
    }
    // A repeated signal leaves the existing screen, and thus a running download state, untouched.
    if (!screen_) {
        screen_ = new ForceUpdateScreen(service_->message(), downloadPage_, dependencies_, this);
        // The screen is not in the layout, so its size is set by hand here and again on each
        // resize.
        screen_->setGeometry(rect());
        screen_->show();
        screen_->raise();
        screen_->setFocus();
    }
}

void ForceUpdateOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (screen_)
        screen_->setGeometry(rect());
}
