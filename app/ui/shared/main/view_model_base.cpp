/*
 * Keeps the shared state of a view model and shuts it down in a fixed order. Once disposed,
 * setBusy() still stores its flag but no longer emits changed().
 */
#include "app/ui/shared/main/view_model_base.h"

#include <QWidget>

#include "platform/errors/errors.h"

ViewModelBase::ViewModelBase(std::shared_ptr<ToastService> toastService, QObject* parent)
    : QObject(parent), toastService_(std::move(toastService))
{
    if (!toastService_)
        throw ArgumentError(QStringLiteral("A view model needs a toast service."));
}

ViewModelBase::~ViewModelBase()
{
    // Expired first, so code that a cancellation wakes during dispose() already finds its life
    // token gone.
    life_.expire();
    dispose();
}

void ViewModelBase::setDialogParent(QWidget* parent)
{
    dialogParent_ = parent;
}

QWidget* ViewModelBase::dialogParent() const
{
    return dialogParent_.data();
}

bool ViewModelBase::dialogParentShown() const
{
    return dialogParent_ && dialogParent_->isVisible();
}

void ViewModelBase::setBusy(bool busy)
{
    busy_ = busy;
    notifyListeners();
}

void ViewModelBase::dispose()
{
    if (disposed_)
        return;
    // Set before cancelling, so hooks can neither emit changed() nor add a subscription.
    disposed_ = true;
    // Moved out first: a cancellation hook may call back into this view model.
    std::vector<Subscription> subscriptions = std::move(subscriptions_);
    subscriptions_.clear();
    for (Subscription& subscription : subscriptions)
        subscription.cancel();
}

void ViewModelBase::notifyListeners()
{
    if (!disposed_)
        emit changed();
}
