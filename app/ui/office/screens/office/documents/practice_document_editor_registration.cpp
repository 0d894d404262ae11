/*
 * Builds the editor page for one type of practice document. The route chooses the type, the
 * services supply the observed documents and practice, and the new view model carries both into
 * the screen.
 */
#include "app/ui/office/screens/office/documents/practice_document_editor_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/office/documents/practice_document_editor_screen.h"

using namespace Qt::StringLiterals;

QWidget* createPracticeDocumentEditorScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    const PracticeDocumentEditorRouteArgs* args = route.argsAs<PracticeDocumentEditorRouteArgs>();
    // The consent declaration unless told otherwise: every type but the privacy statement is one.
    const QString type = args && args->docType ? *args->docType : u"einwilligung"_s;
    const std::shared_ptr<OfficeService> office = locator.getShared<OfficeService>();
    const std::shared_ptr<UniversalEntityService> entities = locator.getShared<UniversalEntityService>();
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    // officeId holds its own share of the office service, so the lookup still works after this
    // function has returned, for as long as the dependencies exist.
    PracticeDocumentEditorViewModel::Dependencies d{
        .documents = entities->observe<OfficeDocument>(),
        .office = office->observeOffice(),
        .officeId = [office] { return office->getOfficeId(); },
        .entities = entities,
        .toasts = toasts,
    };
    // The clock is optional, unlike the three services above: with none registered, d.clock keeps
    // the value it starts with.
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    auto viewModel = std::make_shared<PracticeDocumentEditorViewModel>(std::move(d), type);
    // The page gets the same ToastService instance as its view model.
    return new PracticeDocumentEditorScreen(std::move(viewModel), toasts);
}
