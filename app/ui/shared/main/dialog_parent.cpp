/*
 * Holds the shared current page and builds warning callbacks for it.
 */
#include "app/ui/shared/main/dialog_parent.h"

#include "app/data/services/notify/toast_service.h"

DialogParent& DialogParent::global()
{
    static DialogParent parent;
    return parent;
}

std::function<void(const QString&)> warningOnCurrentPage(std::shared_ptr<ToastService> toasts, DialogParent& parent)
{
    // The page is looked up per call; `parent` is held by reference and must outlive the callback.
    return [toasts = std::move(toasts), &parent](const QString& message) {
        if (QWidget* page = parent.current())
            toasts->logWarning(page, message);
    };
}
