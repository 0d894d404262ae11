#pragma once

// The printed patient documents' tests: the document services' world with a recording toast service and
// the archive the services print and file through, plus readers for what was printed and filed.

#include <memory>
#include <optional>
#include <vector>

#include <QStringList>

#include "app/data/documents/pdf_shared/printed_document_archive.h"
#include "tests/app/documents/signed_documents_world.h"
#include "tests/app/shell/fake_toast_service.h"
#include "tests/support/pdf_probe.h"

namespace documents_test {

struct PrintedDocumentsWorld : SignedDocumentsWorld {
    std::shared_ptr<FakeToastService> toasts = std::make_shared<FakeToastService>();

    PrintedDocumentArchive::Dependencies archive()
    {
        return {.output = output, .images = images, .toasts = toasts, .context = [] { return nullptr; }};
    }

    // The practice row changed by `change`, stored through the row like the sync would.
    template<class F>
    void changePractice(F change)
    {
        Office practice = this->practice();
        change(practice);
        run(officeDao->replaceOffice(Office::fromJson(practice.toJson())));
    }

    void removePractice() { run(officeDao->clearOffice()); }

    const RecordingPdfOutput::Call& lastPrint() const { return output->calls.back(); }

    std::vector<PatientImage> filed(qint64 patientId) { return run(images->loadImagesForPatient(patientId)); }
};

// The text right of `label` on the same line (words whose middle lies within the label's height), or none
// without the label.
inline std::optional<QString> valueBeside(const lumrik::test::PdfProbe& probe, int page, const QString& label)
{
    const std::optional<lumrik::test::PdfWord> found = probe.find(page, label);
    if (!found)
        return std::nullopt;
    QStringList words;
    for (const lumrik::test::PdfWord& word : probe.words(page)) {
        const double middle = word.box.center().y();
        if (word.box.left() > found->box.right() && middle > found->box.top() && middle < found->box.bottom())
            words << word.text;
    }
    return words.join(u' ');
}

} // namespace documents_test
