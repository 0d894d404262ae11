/*
 * Fetches one stored PDF, publishes it as the viewer's state and hands its bytes to an output for
 * saving or printing. load() fills the state; download() and print() get their bytes through
 * bytes(), which falls back to a fetch of its own. load(), download(), print() and remove() take a
 * life token before their first wait and check it afterwards, since the viewer can be gone by
 * then.
 */
#include "app/ui/shared/views/pdf/pdf_viewer_view_model.h"

#include <utility>

#include "app/data/documents/pdf/pdf_output.h"
#include "app/data/documents/pdf/pdf_utils.h"
#include "app/data/documents/pdf/stored_pdf_bytes.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

PdfViewerViewModel::PdfViewerViewModel(Dependencies dependencies, Document document, QObject* parent)
    : StateViewModel<PdfViewerState>(PdfViewerState{}, dependencies.toasts, parent),
      dependencies_(std::move(dependencies)), document_(std::move(document))
{
}

// A slash would read as a folder in a path, so the title "Bau 3/4" gives "Bau 3-4.pdf".
QString PdfViewerViewModel::fileName() const
{
    return QString(document_.title).replace(u'/', u'-') + u".pdf"_s;
}

QCoro::Task<void> PdfViewerViewModel::load()
{
    if (started_)
        co_return;
    // Set before the first wait, so a second call during the fetch returns at once. It stays set
    // after a failed load too.
    started_ = true;
    const LifeGuard::Token alive = lifeToken();
    PdfViewerState next;
    next.loading = false;
    try {
        next.bytes = co_await fetchStoredPdfBytes(dependencies_.client, document_.url);
    } catch (...) {
        next.error = describeError(std::current_exception());
    }
    if (!alive)
        co_return;
    setState(std::move(next));
}

QCoro::Task<QByteArray> PdfViewerViewModel::bytes()
{
    if (state().bytes)
        co_return *state().bytes;
    co_return co_await fetchStoredPdfBytes(dependencies_.client, document_.url);
}

QCoro::Task<void> PdfViewerViewModel::download()
{
    const LifeGuard::Token alive = lifeToken();
    try {
        QByteArray pdf = co_await bytes();
        if (!alive)
            co_return;
        const QStringList extensions{u"pdf"_s};
        co_await dependencies_.output->saveFile(u"Dokument speichern"_s, fileName(), extensions, std::move(pdf));
    } catch (...) {
        if (alive)
            toastService().logError(dialogParent(), describeError(std::current_exception()));
    }
}

QCoro::Task<void> PdfViewerViewModel::print()
{
    const LifeGuard::Token alive = lifeToken();
    bool printed = false;
    try {
        QByteArray pdf = co_await bytes();
        if (!alive)
            co_return;
        printed = co_await printOrSharePdf(*dependencies_.output, std::move(pdf), fileName());
    } catch (const FormatError&) {
        printed = false;
    }
    if (!printed && alive && hasDialogParent())
        toastService().logError(dialogParent(), u"Das Dokument ist kein gültiges PDF und kann nicht gedruckt werden."_s);
}

void PdfViewerViewModel::rename()
{
    if (document_.onRename)
        document_.onRename();
}

QCoro::Task<bool> PdfViewerViewModel::remove()
{
    if (!document_.onDelete)
        co_return false;
    const LifeGuard::Token alive = lifeToken();
    const bool deleted = co_await document_.onDelete();
    // True needs both: the owner deleted the document and this viewer still exists, as otherwise
    // there is nothing left to close.
    co_return deleted && alive;
}
