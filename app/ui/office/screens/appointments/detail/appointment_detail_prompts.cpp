#include "app/ui/office/screens/appointments/detail/appointment_detail_prompts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "app/ui/office/screens/office/service_block_catalog_dialog.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/wizard/form_qr_code.h"

using namespace Qt::StringLiterals;

namespace {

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
    co_return answer.value_or(false);
}

QCoro::Task<bool> showFormLink(QWidget* parent, QString url)
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FormQrCode(url, content), 0, Qt::AlignHCenter);
    DialogAlert::Options options;
    options.title = u"Fragebogen-Link"_s;
    options.content = content;
    options.primaryLabel = u"Link kopieren"_s;
    options.cancelLabel = u"Schließen"_s;
    const std::optional<bool> answer = co_await DialogAlert::show(parent, std::move(options));
    co_return answer.value_or(false);
}

} // namespace

AppointmentDetailPrompts kitAppointmentDetailPrompts()
{
    return AppointmentDetailPrompts{
        .confirm = askQuestion,
        .showFormLink = showFormLink,
        .copyToClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
        .pickCatalogEntries = ServiceBlockCatalogDialog::show,
        .pickServiceBlocks = ServiceBlockPickerDialog::show,
    };
}
