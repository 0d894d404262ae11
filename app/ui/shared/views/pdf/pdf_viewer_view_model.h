#pragma once

// The viewer of a stored PDF: loads it once by its object URL and offers download, print, rename and delete.
// Download and print use the loaded bytes, or fetch them when the load has not finished.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/ui/shared/main/state_view_model.h"

class BackendClient;
class PdfOutput;

struct PdfViewerState {
    bool loading = true;
    std::optional<QByteArray> bytes;
    // What the preview shows instead of the pages when loading failed.
    std::optional<QString> error;

    bool operator==(const PdfViewerState&) const = default;
};

class PdfViewerViewModel final : public StateViewModel<PdfViewerState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<BackendClient> client;
        std::shared_ptr<PdfOutput> output;
        std::shared_ptr<ToastService> toasts;
    };
    struct Document {
        QString url;
        QString title;
        std::function<void()> onRename;
        std::function<QCoro::Task<bool>()> onDelete;
    };

    PdfViewerViewModel(Dependencies dependencies, Document document, QObject* parent = nullptr);

    const Document& document() const { return document_; }
    // The title with "/" as "-", and ".pdf".
    QString fileName() const;
    bool canRename() const { return bool(document_.onRename); }
    bool canDelete() const { return bool(document_.onDelete); }

    // Loads the PDF for the preview (once; later calls do nothing while it loads or after it loaded).
    QCoro::Task<void> load();
    // The save dialog "Dokument speichern" with the file name; a failure is told over the dialog parent.
    QCoro::Task<void> download();
    // Prints, or shares when printing cannot start; bytes that are no PDF are told over the dialog parent
    // while there is one. Other errors reach the caller.
    QCoro::Task<void> print();
    void rename();
    // Asks the owner to delete the document: whether the viewer should close.
    QCoro::Task<bool> remove();

private:
    QCoro::Task<QByteArray> bytes();

    Dependencies dependencies_;
    Document document_;
    bool started_ = false;
};
