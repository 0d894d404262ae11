#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Where finished PDFs leave the program: the printer, the platform's sharing, a file the user picks. One
// instance for the program (made with the services); document services get it through their constructor,
// and tests record what would have been printed or saved.
class PdfOutput {
public:
    virtual ~PdfOutput() = default;

    // Opens the print dialog for the PDF under `jobName` and completes when it closes (printed or not).
    // Throws when printing cannot start at all (no printer installed).
    virtual QCoro::Task<void> print(QByteArray pdf, QString jobName) = 0;
    // Hands the PDF to the platform's sharing under `fileName` and completes when that is done.
    virtual QCoro::Task<void> share(QByteArray pdf, QString fileName) = 0;
    // The save-file dialog: `title`, the name it suggests, the allowed extensions ("pdf"), the bytes to
    // write. True when the user chose a location and the bytes were written there; false when cancelled.
    // Throws when the file cannot be written.
    virtual QCoro::Task<bool> saveFile(QString title, QString suggestedName, QStringList extensions, QByteArray bytes) = 0;
};
