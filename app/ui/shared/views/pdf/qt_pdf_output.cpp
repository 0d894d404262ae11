/*
 * Puts PDF bytes onto a printer or into a file, using Qt dialogs that are opened without blocking
 * and awaited through their finished signal. print() settles the printer, shows the dialog and
 * then takes one of three ways: the bytes into a file, the pages drawn by printPages(), or a
 * temporary file handed to lp. share() goes through saveFile(), and both ways into a chosen file
 * end in writeFile(). Failures detected here leave as StateError, while a cancelled dialog is a
 * normal return.
 */
#include "app/ui/shared/views/pdf/qt_pdf_output.h"

#include <algorithm>
#include <utility>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "app/data/documents/pdf/pdf_raster.h"
#include "app/data/services/notify/toast_service.h"
#include "platform/errors/errors.h"

using namespace Qt::StringLiterals;

namespace {

// Pages drawn as pictures need no more than this; a printer's own resolution would make pictures of
// hundreds of megabytes.
constexpr int kRasterDotsPerInch = 300;

// QSaveFile replaces the target only in commit(), so a failed write leaves an existing file as it
// was. A short write counts as a failure.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(u"Die Datei konnte nicht gespeichert werden: "_s + file.errorString());
}

void printPages(QPrinter& printer, const QByteArray& pdf)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw StateError(u"Der Drucker konnte nicht gestartet werden."_s);
    // A 1200 dpi printer is drawn at 300, a 203 dpi one stays at 203.
    const int dotsPerInch = std::min(printer.resolution(), kRasterDotsPerInch);
    renderPdfPages(pdf, dotsPerInch, [&](int index, const QImage& page) {
        // begin() has already opened the first page, so a page break comes only before the later
        // ones.
        if (index > 0)
            printer.newPage();
        const QRect area = painter.viewport();
        // The page keeps its proportions: a picture of 1000 x 1000 on an area of 2000 x 3000
        // becomes 2000 x 2000 at the top left. The window set below maps picture pixels onto that
        // viewport.
        const QSize size = page.size().scaled(area.size(), Qt::KeepAspectRatio);
        painter.setViewport(area.x(), area.y(), size.width(), size.height());
        painter.setWindow(page.rect());
        painter.drawImage(0, 0, page);
        // The full area must be back before the next page, which reads viewport() as its space and
        // would otherwise be fitted into this page's smaller rectangle.
        painter.setViewport(area);
        painter.setWindow(area);
        return true;
    });
    painter.end();
}

} // namespace

QtPdfOutput::QtPdfOutput(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

bool QtPdfOutput::hasPrinter()
{
    return !QPrinterInfo::availablePrinters().isEmpty();
}

QWidget* QtPdfOutput::context() const
{
    return dependencies_.context ? dependencies_.context() : nullptr;
}

QCoro::Task<void> QtPdfOutput::print(QByteArray pdf, QString jobName)
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty()) {
        if (dependencies_.toasts) {
            dependencies_.toasts->logWarning(
                context(), u"Kein Drucker eingerichtet. Das Dokument kann stattdessen als PDF gespeichert werden."_s);
        }
        throw StateError(u"Kein Drucker eingerichtet."_s);
    }
    const QString lp = dependencies_.lpProgram.isEmpty() ? QStandardPaths::findExecutable(u"lp"_s) : dependencies_.lpProgram;

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    const QPrinterInfo preferred = QPrinterInfo::defaultPrinter().isNull() ? printers.first() : QPrinterInfo::defaultPrinter();
    printer.setPrinterName(preferred.printerName());
    // Without a parent: the dialog outlives whatever page opened it until the user closes it.
    auto* dialog = new QPrintDialog(&printer);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return;

    // Tested before lp, so a file chosen in the dialog gets the original PDF whether or not lp
    // exists.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        writeFile(printer.outputFileName(), pdf);
        co_return;
    }
    if (lp.isEmpty()) {
        printPages(printer, pdf);
        co_return;
    }
    // The file is deleted together with this object, so it has to live until lp has finished.
    // flush() hands over the buffered bytes before lp opens the file by name.
    QTemporaryFile file(QDir::tempPath() + u"/lumrik-print-XXXXXX.pdf"_s);
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        throw StateError(u"Der Druckauftrag konnte nicht vorbereitet werden."_s);
    QProcess process;
    process.start(lp, {u"-d"_s, printer.printerName(), u"-n"_s, QString::number(std::max(1, printer.copyCount())),
                       u"-t"_s, jobName, u"--"_s, file.fileName()});
    co_await qCoro(process).waitForFinished();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw StateError(u"Der Druckauftrag wurde nicht angenommen: "_s
                         + QString::fromUtf8(process.readAllStandardError()).trimmed());
    }
}

QCoro::Task<void> QtPdfOutput::share(QByteArray pdf, QString fileName)
{
    // Named: g++ 12 cannot take the braced list into the awaited call.
    const QStringList extensions{u"pdf"_s};
    co_await saveFile(u"Dokument speichern"_s, fileName, extensions, std::move(pdf));
}

QCoro::Task<bool> QtPdfOutput::saveFile(QString title, QString suggestedName, QStringList extensions, QByteArray bytes)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << u"*."_s + extension;
    auto* dialog = new QFileDialog(nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!patterns.isEmpty()) {
        // For the extension "pdf" the filter reads "PDF (*.pdf)", and a name typed without a
        // suffix gets ".pdf".
        dialog->setNameFilter(extensions.first().toUpper() + u" ("_s + patterns.join(u' ') + u')');
        dialog->setDefaultSuffix(extensions.first());
    }
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog->selectFile(suggestedName);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    // value(0) gives an empty path for an empty list, which then counts as cancelled.
    const QString path = dialog->selectedFiles().value(0);
    dialog->deleteLater();
    if (result != QDialog::Accepted || path.isEmpty())
        co_return false;
    writeFile(path, bytes);
    co_return true;
}
