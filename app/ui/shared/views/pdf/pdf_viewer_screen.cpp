/*
 * Shows a view model's state as one of three pages of a stack: progress, error text or the PDF
 * itself. The constructor builds these pages and the frame around them, connects render to the
 * model's changes and then starts the load. render picks the page and rebuilds the document when
 * the bytes are new, after which fitPages sets the zoom. The bar's actions go to the view model; a
 * deletion also comes back here to close the screen.
 */
#include "app/ui/shared/views/pdf/pdf_viewer_screen.h"

#include <algorithm>
#include <utility>

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDownload{0xF090};
constexpr Symbol kPrint{0xE8AD};
constexpr Symbol kDelete{0xE872};
constexpr int kPageSpacing = 24;

QWidget* centred(QWidget* child)
{
    // Equal stretches above and below keep the child in the middle between the two margins.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, PdfViewerScreen::kMarginTop, 24, PdfViewerScreen::kMarginBottom);
    layout->addStretch();
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace

PdfViewerScreen::PdfViewerScreen(std::shared_ptr<PdfViewerViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    stack_ = new QStackedWidget;
    QPalette background = stack_->palette();
    background.setColor(QPalette::Window, ThemeHelpers::secondaryColor());
    // QPdfView fills the space around its pages with the Dark colour, so Window alone would not be
    // enough.
    background.setColor(QPalette::Dark, ThemeHelpers::secondaryColor());
    stack_->setPalette(background);
    stack_->setAutoFillBackground(true);

    loading_ = centred(new CircularProgressIndicator(ThemeHelpers::onSecondary(), 40, 3));
    stack_->addWidget(loading_);

    view_ = new QPdfView;
    view_->setPalette(background);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    // The zoom factor from fitPages takes effect only in Custom mode; the view's own fit modes
    // know no greatest width.
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setPageSpacing(kPageSpacing);
    view_->setDocumentMargins(QMargins(0, kMarginTop, 0, kMarginBottom));
    stack_->addWidget(view_);

    error_ = new TextEmptyList(QString(), Symbols::error, ThemeHelpers::onSecondary());
    errorPage_ = centred(error_);
    stack_->addWidget(errorPage_);

    DetailScreen::Options options;
    // The PDF view scrolls by itself and has its own margins, so the frame adds neither.
    options.scrollable = false;
    options.noContentPadding = true;
    options.registrationId = u"pdf_viewer_"_s + viewModel_->document().url;
    // The bar shows its buttons only with A or B set; left to right it reads D, C, B, A.
    options.b = BarButton{u"Herunterladen"_s, [this] { download(); }, kDownload};
    options.a = BarButton{u"Drucken"_s, [this] { print(); }, kPrint};
    if (viewModel_->canRename())
        options.c = BarButton{u"Umbenennen"_s, [this] { rename(); }, Symbols::edit};
    if (viewModel_->canDelete())
        options.d = BarButton{u"Löschen"_s, [this] { remove(); }, kDelete};
    detail_ = new DetailScreen(u"pdf_viewer_"_s + viewModel_->document().url, viewModel_->document().title, stack_,
                               std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail_);

    viewModel_->setDialogParent(this);
    // Connected before the load starts so that no change is missed; the direct call shows the
    // state the model already has.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &PdfViewerScreen::render);
    render();
    detach(viewModel_->load());
}

PdfViewerScreen::~PdfViewerScreen()
{
    // A removeAndClose still waiting sees its token end and does not touch the screen.
    life_.expire();
    // The view lets go of the document before it goes.
    view_->setDocument(nullptr);
    viewModel_->dispose();
}

QWidget* PdfViewerScreen::preview() const
{
    return view_;
}

int PdfViewerScreen::shownPageCount() const
{
    // The document is kept when an error follows it, so having one does not mean that its pages
    // are showing.
    return stack_->currentWidget() == view_ && document_ ? document_->pageCount() : 0;
}

bool PdfViewerScreen::isLoading() const
{
    return stack_->currentWidget() == loading_;
}

QString PdfViewerScreen::errorText() const
{
    return stack_->currentWidget() == errorPage_ ? error_->label()->text() : QString();
}

int PdfViewerScreen::shownPageWidth() const
{
    if (!shownPageCount())
        return 0;
    // A point is 1/72 inch: a page 595 points wide at 96 dpi and zoom 1 is 793 pixels wide.
    return qRound(document_->pagePointSize(0).width() * view_->logicalDpiX() / 72.0 * view_->zoomFactor());
}

void PdfViewerScreen::render()
{
    const PdfViewerState& state = viewModel_->state();
    // An error wins over bytes that are also there; having neither counts as loading.
    if (state.error) {
        error_->label()->setText(*state.error);
        stack_->setCurrentWidget(errorPage_);
        return;
    }
    if (!state.bytes) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    // A change that leaves the bytes as they were keeps the open document instead of loading it
    // again.
    if (!document_ || shownBytes_ != *state.bytes) {
        shownBytes_ = *state.bytes;
        // The view lets go first and the document goes before the buffer, since each reads from
        // the next.
        view_->setDocument(nullptr);
        delete document_;
        delete buffer_;
        // QBuffer works on the array it is given, not on a copy, so the bytes live in a member
        // that lasts as long as the buffer.
        buffer_ = new QBuffer(&shownBytes_, this);
        buffer_->open(QIODevice::ReadOnly);
        document_ = new QPdfDocument(this);
        document_->load(buffer_);
        view_->setDocument(document_);
    }
    stack_->setCurrentWidget(view_);
    fitPages();
}

void PdfViewerScreen::fitPages()
{
    if (!document_ || document_->pageCount() < 1)
        return;
    const QMargins margins = view_->documentMargins();
    const int room = view_->viewport()->width() - margins.left() - margins.right();
    // At least 1, so that the zoom stays above zero while the view has no room yet. A room of 1200
    // gives 900, which for a page 793.3 wide at zoom 1 is a factor of about 1.13.
    const int width = std::clamp(room, 1, kMaxPageWidth);
    // Only the first page is measured and one zoom holds for the whole document, so a wider page
    // further down is drawn wider.
    const double pointsWide = document_->pagePointSize(0).width() * view_->logicalDpiX() / 72.0;
    if (pointsWide > 0)
        view_->setZoomFactor(width / pointsWide);
}

void PdfViewerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPages();
}

void PdfViewerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitPages();
}

void PdfViewerScreen::download()
{
    detach(viewModel_->download());
}

void PdfViewerScreen::print()
{
    detach(viewModel_->print());
}

void PdfViewerScreen::rename()
{
    viewModel_->rename();
}

void PdfViewerScreen::remove()
{
    detach(removeAndClose());
}

QCoro::Task<void> PdfViewerScreen::removeAndClose()
{
    // Taken before the wait, because the screen may be gone afterwards and life_ with it.
    const LifeGuard::Token alive = life_.token();
    const bool close = co_await viewModel_->remove();
    // The screen stays open when remove reports false.
    if (!close || !alive)
        co_return;
    // A pop_ that was set replaces the router; with neither, nothing closes.
    if (pop_) {
        pop_();
    } else if (AppRouter* router = AppRouter::of(this)) {
        router->pop();
    }
}
