/*
 * Fills the appointment page's prompts with the shared dialogs and the system clipboard, so the
 * view model can ask, show and copy through plain callbacks.
 */
#include "app/ui/office/screens/appointments/detail/appointment_detail_prompts.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/ui/office/screens/shared/form_link_dialog.h"
#include "app/ui/office/screens/shared/service_block_catalog_dialog.h"
#include "app/ui/shared/views/dialogs/dialogs.h"

using namespace Qt::StringLiterals;

namespace {

// Copies the question field by field into the options of the shared alert and waits for the
// answer.
QCoro::Task<bool> askQuestion(QWidget* parent, AppointmentDetailQuestion question)
{
    DialogAlert::Options options;
    options.title = question.title;
    options.message = question.message;
    options.primaryLabel = question.confirmLabel;
    options.cancelLabel = question.cancelLabel;
    options.destructive = question.destructive;
    options.maxWidth = question.width;
    const std::optional<bool> answer = co_await DialogAlert::show(parent, std::move(options));
    // A dialog closed without an answer counts as a no, so the action asked about goes ahead only
    // on an explicit yes.
    co_return answer.value_or(false);
}

} // namespace

AppointmentDetailPrompts kitAppointmentDetailPrompts()
{
    return AppointmentDetailPrompts{
        .confirm = askQuestion,
        .showFormLink = showFormLinkDialog,
        .copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
        .pickCatalogEntries = ServiceBlockCatalogDialog::show,
        .pickServiceBlocks = ServiceBlockPickerDialog::show,
    };
}
