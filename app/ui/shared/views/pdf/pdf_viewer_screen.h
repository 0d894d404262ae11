#pragma once

// A stored PDF in the detail-page frame: the pages one below the other on the secondary colour, at most
// 900 pixels wide, with room above for the toolbar and below for the action bar; instead of the pages a
// progress indicator while it loads and the error text when it cannot be shown. Actions: "Herunterladen",
// "Drucken", and "Umbenennen" and "Löschen" where the owner of the document offers them.

#include <functional>
#include <memory>

#include <QByteArray>
#include <QWidget>

#include "app/ui/shared/views/pdf/pdf_viewer_view_model.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class QBuffer;
class QPdfDocument;
class QPdfView;
class QStackedWidget;
class TextEmptyList;

class PdfViewerScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPageWidth = 900;
    static constexpr int kMarginTop = 114;
    static constexpr int kMarginBottom = 80;

    // Closes the screen after a deletion; pops the route of the screen's page when not set.
    using Pop = std::function<void()>;

    explicit PdfViewerScreen(std::shared_ptr<PdfViewerViewModel> viewModel, QWidget* parent = nullptr);
    ~PdfViewerScreen() override;

    void setPop(Pop pop) { pop_ = std::move(pop); }

    PdfViewerViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* detail() const { return detail_; }
    QWidget* preview() const;
    // The pages shown now; 0 while loading or in the error state.
    int shownPageCount() const;
    bool isLoading() const;
    // The error shown instead of the pages; empty when there is none.
    QString errorText() const;
    // The width a page is drawn at now, in pixels.
    int shownPageWidth() const;

    void download();
    void print();
    void rename();
    void remove();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void fitPages();
    QCoro::Task<void> removeAndClose();

    std::shared_ptr<PdfViewerViewModel> viewModel_;
    Pop pop_;
    DetailScreen* detail_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    QPdfView* view_ = nullptr;
    QWidget* errorPage_ = nullptr;
    TextEmptyList* error_ = nullptr;
    QPdfDocument* document_ = nullptr;
    QBuffer* buffer_ = nullptr;
    QByteArray shownBytes_;
    LifeGuard life_;
};
