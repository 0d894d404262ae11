/*
 * Wires up the anamnesis form editor page from the service locator. The route's form, if there is
 * one, goes into a view model, and the page gets three callbacks: one opens the import dialog, one
 * builds the complaints preview, one shows the form preview. The toast service is shared by view
 * model, import dialog and capture, and one backend client serves both the import helper and the
 * orientation helper.
 */
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_registration.h"

#include "app/data/di/service_locator.h"
#include "app/data/services/devices/scanner_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/prescriptions/scan/scan_orientation_helper.h"
#include "app/data/services/universal/universal_entity_service.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_editor_screen.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_import_dialog.h"
#include "app/ui/office/screens/office/anamnesis/anamnesis_form_preview_screen.h"
#include "app/ui/office/screens/patients/complaints/complaints_section.h"
#include "app/ui/office/screens/shared/capture/system_capture.h"
#include "app/ui/shared/main/file_dialog_file_picker.h"
#include "platform/backend/backend_client.h"
#include "platform/prefs/preferences.h"
#include "platform/time/clock.h"

namespace {

// A free coroutine, because its by-value parameters live in the coroutine frame: helper and bytes
// stay valid until the correction has finished, even if the lambda that called it is gone by then.
QCoro::Task<FlippedImage> correctWith(std::shared_ptr<ScanOrientationHelper> helper, QByteArray bytes)
{
    co_return co_await helper->correctMirroring(std::move(bytes));
}

} // namespace

QWidget* createAnamnesisFormEditorScreen(ServiceLocator& locator, const PageRouteInfo& route)
{
    // Stays empty when the route carries no arguments or no form; the editor then starts a new
    // form.
    std::optional<AnamnesisForm> form;
    if (const auto* args = route.argsAs<AnamnesisFormEditorRouteArgs>(); args && args->form)
        form = *args->form;
    const std::shared_ptr<ToastService> toasts = locator.getShared<ToastService>();
    AnamnesisFormEditorViewModel::Dependencies d{
        .office = locator.getShared<OfficeService>(),
        .entities = locator.getShared<UniversalEntityService>(),
        .toasts = toasts,
    };
    // Only a raw pointer is handed over, so the registered clock has to outlive the view model.
    // Without one the view model falls back to the system clock.
    if (const auto clock = locator.getSharedIfRegistered<Clock>())
        d.clock = clock.get();
    auto viewModel = std::make_shared<AnamnesisFormEditorViewModel>(std::move(d), form);

    AnamnesisFormImportDialog::Dependencies import;
    const std::shared_ptr<BackendClient> client = locator.getShared<BackendClient>();
    import.helper = std::make_shared<AnamnesisFormImportHelper>(client);
    // A picker the program was given (a test's), else the platform's open-file dialog.
    if (const auto given = locator.getSharedIfRegistered<FilePicker>())
        import.files = given;
    else
        import.files = std::make_shared<FileDialogFilePicker>();
    import.toasts = toasts;
    import.capture = systemCaptureDependencies(locator, toasts);
    import.correctMirroring = [helper = std::make_shared<ScanOrientationHelper>(client)](QByteArray bytes) {
        // The lambda itself is no coroutine: its captures would belong to the closure, not to the
        // coroutine frame.
        return correctWith(helper, std::move(bytes));
    };

    AnamnesisFormEditorScreen::Services services;
    // Captures the dependencies by value, since the local is gone once this function returns and
    // the dialog opens later.
    services.openImport = [import](QWidget* context, AnamnesisFormImportHelper::IdFor idFor, bool skip) {
        return AnamnesisFormImportDialog::show(context, import, std::move(idFor), skip);
    };
    services.makeComplaintsPreview = [] { return new AnamnesisComplaintsPreview; };
    services.openPreview = [](QWidget* context, QString title, QList<AnamnesisFormField> fields, bool showComplaints) {
        return AnamnesisFormPreviewScreen::show(context, std::move(title), std::move(fields), showComplaints,
                                                [] { return new AnamnesisComplaintsPreview; });
    };
    return new AnamnesisFormEditorScreen(std::move(viewModel), std::move(services));
}
