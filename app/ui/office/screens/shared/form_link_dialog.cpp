/*
 * Puts the link's QR code into an alert dialog and turns the answer into a bool; copying the link
 * is left to the caller.
 */
#include "app/ui/office/screens/shared/form_link_dialog.h"

#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/wizard/form_qr_code.h"

using namespace Qt::StringLiterals;

QCoro::Task<bool> showFormLinkDialog(QWidget* parent, QString url)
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
    // No answer at all counts as a refusal, so only an explicit true asks for the copy.
    co_return answer.value_or(false);
}
