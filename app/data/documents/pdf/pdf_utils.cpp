/*
 * Tests bytes for a PDF header and, depending on the answer, rejects them or sends them to the
 * printer, with sharing as the second choice.
 */
#include "app/data/documents/pdf/pdf_utils.h"

#include <algorithm>

#include "app/data/documents/pdf/pdf_output.h"
#include "platform/errors/error_hook.h"
#include "platform/errors/errors.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kHeaderWindow = 512;

} // namespace

bool looksLikePdf(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return false;
    // first() must not reach past the end, hence the min. The whole marker has to fit in the
    // window, so 507 is the last offset that matches.
    return QByteArrayView(bytes).first(std::min(bytes.size(), kHeaderWindow)).indexOf("%PDF-") >= 0;
}

QByteArray requirePdfBytes(QByteArray bytes)
{
    if (!looksLikePdf(bytes))
        throw FormatError(u"Das Dokument ist kein gültiges PDF."_s);
    return bytes;
}

QCoro::Task<bool> printOrSharePdf(PdfOutput& output, QByteArray bytes, QString fileName)
{
    if (!looksLikePdf(bytes))
        co_return false;
    bool printed = false;
    try {
        co_await output.print(bytes, fileName);
        printed = true;
    } catch (...) {
        devLog(u"⚠️ Drucken nicht möglich, Dokument wird geteilt: "_s + describeError(std::current_exception()));
    }
    // co_await is not allowed inside a catch handler, so the flag carries the failure out to here.
    if (!printed)
        co_await output.share(std::move(bytes), std::move(fileName));
    co_return true;
}
