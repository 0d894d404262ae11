#pragma once

// PdfOutput on this desktop: the print dialog, then the PDF itself to CUPS through `lp` (vector output;
// started with an argument list, never through a shell), or, without `lp`, its pages rendered onto the
// printer; a PDF file chosen in the print dialog gets the bytes as they are. Linux has no share sheet, so
// sharing is the save dialog. With no printer installed, print tells the user and throws, so callers fall
// back to sharing.

#include <functional>
#include <memory>

#include <QString>

#include "app/data/documents/pdf/pdf_output.h"

class QWidget;
class ToastService;

class QtPdfOutput final : public PdfOutput {
public:
    struct Dependencies {
        std::shared_ptr<ToastService> toasts;
        // The page the dialogs belong to (the current page); none when there is none.
        std::function<QWidget*()> context;
        // The CUPS command; looked up on the PATH when empty.
        QString lpProgram;
    };

    explicit QtPdfOutput(Dependencies dependencies);

    // Whether the machine has a printer at all.
    static bool hasPrinter();

    QCoro::Task<void> print(QByteArray pdf, QString jobName) override;
    QCoro::Task<void> share(QByteArray pdf, QString fileName) override;
    QCoro::Task<bool> saveFile(QString title, QString suggestedName, QStringList extensions, QByteArray bytes) override;

private:
    QWidget* context() const;

    Dependencies dependencies_;
};
