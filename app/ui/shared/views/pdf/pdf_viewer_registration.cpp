/*
 * Builds the PDF viewer page for a route: the route's arguments become a document description,
 * which goes with three services from the locator into a view model for the new screen.
 */
#include "app/ui/shared/views/pdf/pdf_viewer_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/documents/pdf/pdf_output.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/views/pdf/pdf_viewer_screen.h"
#include "platform/backend/backend_client.h"

QWidget* createPdfViewerScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    PdfViewerViewModel::Document document;
    if (const auto* args = route.argsAs<PdfViewerRouteArgs>()) {
        document.url = args->url;
        document.title = args->title;
        // The pointer may be null or the function behind it empty; either way the action stays
        // unset. The lambda holds its own copy of the pointer, as it runs after this function has
        // returned.
        if (const RouteCallback onRename = args->onRename; onRename && *onRename)
            document.onRename = [onRename] { (*onRename)(); };
        if (const RouteAsyncFlagCallback onDelete = args->onDelete; onDelete && *onDelete)
            document.onDelete = [onDelete] { return (*onDelete)(); };
    }
    auto viewModel = std::make_shared<PdfViewerViewModel>(
        PdfViewerViewModel::Dependencies{
            .client = locator.getShared<BackendClient>(),
            .output = locator.getShared<PdfOutput>(),
            .toasts = locator.getShared<ToastService>(),
        },
        std::move(document));
    // Made without a parent, so the caller has to take ownership.
    return new PdfViewerScreen(std::move(viewModel));
}
