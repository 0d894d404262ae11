/*
 * Sends a finished PDF to the printer or the share path first and files a copy for the patient
 * afterwards. An error while printing leaves the coroutine before anything is filed, whereas an
 * error while filing ends in the log and a warning. The dependencies are read again after each
 * suspension, so the archive must outlive the running task; output and image store must be set,
 * the toasts and the context may be missing.
 */
#include "app/data/documents/pdf_shared/printed_document_archive.h"

#include <exception>
#include <utility>

#include "app/data/documents/pdf/pdf_utils.h"
#include "app/data/services/media/patient_image_service.h"
#include "app/data/services/notify/toast_service.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

PrintedDocumentArchive::PrintedDocumentArchive(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

QCoro::Task<bool> PrintedDocumentArchive::printAndArchive(QByteArray pdf, QString fileName,
                                                          std::optional<qint64> patientId, QString title,
                                                          QString note) const
{
    QCoro::Task<bool> printing = printOrSharePdf(*dependencies_.output, pdf, fileName);
    co_await printing;
    if (!patientId)
        co_return true;
    QString failure;
    try {
        // The bytes can be moved now that printing is done with them; title is copied because the
        // log line below still needs it.
        QCoro::Task<std::optional<PatientImage>> filing = dependencies_.images->createDocument(
            std::move(pdf), *patientId, PatientImageService::DocumentDetails{.note = note, .title = title});
        if (!(co_await filing))
            failure = u"the store filed nothing"_s;
    } catch (...) {
        failure = describeError(std::current_exception());
    }
    if (!failure.isEmpty()) {
        devLog(u"❌ Dokument nicht abgelegt (\"%1\", Patient %2): %3"_s.arg(title).arg(*patientId).arg(failure));
        if (dependencies_.toasts)
            dependencies_.toasts->logWarning(dependencies_.context ? dependencies_.context() : nullptr,
                                             kDocumentNotFiledWarning);
    }
    co_return true;
}
