#pragma once

// How the printed patient documents (co-payment letters, the prescription's back side, the appointment
// list) leave the program: printed (or shared when printing cannot start), then filed among the patient's
// documents. A copy that could not be filed is no silent loss: the paper is already out, so printing still
// counts as done, but the user is warned that the practice's copy is missing.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class PatientImageService;
class PdfOutput;
class QWidget;
class ToastService;

inline const QString kDocumentNotFiledWarning =
    QStringLiteral("Das Dokument wurde gedruckt, aber nicht in den Patientendokumenten abgelegt.");

class PrintedDocumentArchive {
public:
    struct Dependencies {
        std::shared_ptr<PdfOutput> output;
        std::shared_ptr<PatientImageService> images;
        std::shared_ptr<ToastService> toasts;
        // Where the user is, for the warning; null shows none.
        std::function<QWidget*()> context;
    };

    explicit PrintedDocumentArchive(Dependencies dependencies);

    PdfOutput& output() const { return *dependencies_.output; }

    // Prints (or shares) the PDF under `fileName`; its errors reach the caller. Then, for a patient with an
    // id, files it with `title` and `note`; a refused or failed filing is logged and warned about. True
    // once printed.
    QCoro::Task<bool> printAndArchive(QByteArray pdf, QString fileName, std::optional<qint64> patientId,
                                      QString title, QString note) const;

private:
    Dependencies dependencies_;
};
