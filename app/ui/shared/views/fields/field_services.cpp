#include "app/ui/shared/views/fields/field_services.h"

#include "app/ui/shared/main/toast_service_impl.h"

ToastService& FieldServices::toastService() const
{
    if (toasts)
        return *toasts;
    // The same toasts as the locator's service: it keeps no state of its own.
    static ToastServiceImpl fallback;
    return fallback;
}
