/*
 * Renders the first page of a PDF to PNG and turns a rendering error into a logged none.
 */
#include "app/data/services/prescriptions/scan/scan_pdf_helper.h"

#include "app/data/documents/pdf/pdf_raster.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace ScanPdfHelper {

QCoro::Task<std::optional<QByteArray>> firstPageAsImage(QByteArray pdf)
{
    try {
        // An A4 page at 200 dpi comes to about 1654 by 2339 pixels.
        co_return firstPdfPageAsPng(pdf, 200.0);
    } catch (...) {
        devLog(u"⚠️ PDF konnte nicht gerendert werden: "_s + describeError(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace ScanPdfHelper
