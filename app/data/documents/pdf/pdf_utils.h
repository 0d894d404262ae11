#pragma once

// The small checks and hand-offs every document uses: whether bytes are a PDF at all, and printing with
// sharing as the way out when printing cannot start.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class PdfOutput;

// True when "%PDF-" starts anywhere within the first 512 bytes (so junk before the header is accepted);
// false for fewer than 4 bytes.
bool looksLikePdf(const QByteArray& bytes);

// The bytes when they look like a PDF; throws FormatError "Das Dokument ist kein gültiges PDF." otherwise.
QByteArray requirePdfBytes(QByteArray bytes);

// False at once (no dialog) for bytes that are no PDF. Otherwise the print dialog with the file name as job
// name; when printing cannot start, sharing instead (its errors reach the caller); true once either closed.
QCoro::Task<bool> printOrSharePdf(PdfOutput& output, QByteArray bytes, QString fileName);
