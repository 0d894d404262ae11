/*
 * Shows a letter's PDF in a scrolling view with the patient header and a warning banner floating
 * above it. The constructor builds the widgets, connects the view model's changes to render() and
 * starts loadPreview(). render() rebuilds the header from the state, while placeOverlay() turns
 * the overlay's height into the preview's top margin and fitPages() sets the zoom. Coroutines that
 * touch the page after waiting first check a token of life_, as the page can be destroyed
 * meanwhile. Bytes, buffer, document and view form a chain in which each reads from the one
 * before, so showPdf() takes it down from the view's end.
 */
#include "app/ui/office/screens/communication/briefversand_detail_screen.h"

#include <algorithm>

#include <QBuffer>
#include <QEvent>
#include <QHBoxLayout>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/communication/communication_entries.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPrint{0xE8AD};
constexpr Symbol kWarning{0xE002};
constexpr Symbol kMarkSent{0xE876};
constexpr int kMaxPageWidth = 900;
// The least top margin of the pages; placeOverlay() raises it when header and banner need more
// room.
constexpr int kTopInset = 114;
constexpr int kBottomInset = 80;

} // namespace

BriefversandDetailScreen::BriefversandDetailScreen(std::shared_ptr<BriefversandDetailViewModel> viewModel,
                                                   Navigation navigation, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), navigation_(std::move(navigation))
{
    setObjectName(u"BriefversandDetailScreen"_s);
    content_ = new QWidget;
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    view_ = new QPdfView(content_);
    QPalette background = view_->palette();
    background.setColor(QPalette::Window, ThemeHelpers::secondaryColor());
    // QPdfView fills the area around the pages with the Dark role, so Window alone would not
    // colour it.
    background.setColor(QPalette::Dark, ThemeHelpers::secondaryColor());
    view_->setPalette(background);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    // The factor set by fitPages() takes effect only in Custom mode; the fit modes work out their
    // own.
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setPageSpacing(24);
    view_->setDocumentMargins(QMargins(0, kTopInset, 0, kBottomInset));
    stack->addWidget(view_);

    // The header and the banner lie over the top of the preview.
    overlay_ = new QWidget(content_);
    // A child of content_ but not part of `stack`, so it gets its position and size only from
    // placeOverlay().
    overlay_->setObjectName(u"LetterOverlay"_s);
    overlayColumn_ = new QVBoxLayout(overlay_);
    overlayColumn_->setContentsMargins(16, 8, 16, 0);
    overlayColumn_->setSpacing(8);

    banner_ = new QWidget;
    banner_->setObjectName(u"LetterAddressBanner"_s);
    banner_->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the red background on the banner; a bare rule would cascade to the
    // texts and the button inside it.
    banner_->setStyleSheet(u"#LetterAddressBanner { background: %1; border-radius: 12px; }"_s.arg(
        communication::kErrorRed.name()));
    auto* bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerRow->setSpacing(12);
    bannerRow->addWidget(new IconM(kWarning, ThemeHelpers::white()));
    bannerRow->addWidget(new TextBodyMedium(u"Der Patient hat keine vollständige Anschrift — der Brief kann so nicht verschickt werden."_s,
                                            {.color = ThemeHelpers::white()}),
                         1);
    auto* address = new ButtonOutlined(u"Adresse vervollständigen"_s, {.onPressed = [this] { openPatient(); },
                                                                      .outlineColor = ThemeHelpers::white()});
    // Held as a plain widget; render() looks for the KitButton inside it to switch it on and off.
    addressButton_ = address;
    bannerRow->addWidget(address);
    banner_->hide();
    overlayColumn_->addWidget(banner_);

    DetailScreen::Options options;
    options.scrollable = false;
    options.noContentPadding = true;
    options.illustrationAsset = u"assets/images/background/messages.webp"_s;
    options.a = BarButton{u"Drucken"_s, [this] { printLetter(); }, kPrint};
    // The reason text is passed only for a letter that is no longer open. Working it out once is
    // enough, as the view model keeps the row it was opened with.
    options.b = BarButton{u"Als verschickt markieren"_s, [this] { detach(onMarkSentPressed()); }, kMarkSent,
                          viewModel_->isOpen() ? std::nullopt
                                               : std::optional<QString>(u"Der Brief ist bereits verschickt."_s)};
    auto* title = new QWidget;
    auto* titleColumn = new QVBoxLayout(title);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    titleColumn->addWidget(new TextTitleMedium(viewModel_->patientName(), {.maxLines = 1, .color = ThemeHelpers::onSecondary()}));
    titleColumn->addWidget(new TextBodySmall(viewModel_->email().subject, {.maxLines = 1, .color = ThemeHelpers::onSecondary()}));
    options.titleWidget = title;
    options.breadcrumbLabel = viewModel_->patientName();
    detail_ = new DetailScreen(u"letter_detail"_s, viewModel_->patientName(), content_, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail_);

    // The preview and the overlay are sized by the frame's layout, after this page's own resize: the pages
    // are fitted and the overlay placed again whenever the preview or the overlay's content changes size.
    view_->viewport()->installEventFilter(this);
    overlay_->installEventFilter(this);

    // Must be set before an action can run: without a dialog parent the view model's print() does
    // not record `printed`, and markSent() reports false.
    viewModel_->setDialogParent(this);
    connect(viewModel_.get(), &ViewModelBase::changed, this, &BriefversandDetailScreen::render);
    // Shows what the state already holds; a patient that arrived before the connect would
    // otherwise wait for the next change.
    render();
    detach(loadPreview());
}

// Expiring the tokens comes first, so a coroutine resumed from here on stops at its check. The
// view then lets go of the document before Qt deletes the child widgets, because view and document
// hang under different parents.
BriefversandDetailScreen::~BriefversandDetailScreen()
{
    life_.expire();
    view_->setDocument(nullptr);
    viewModel_->dispose();
}

bool BriefversandDetailScreen::isMarkSentEnabled() const
{
    return viewModel_->isOpen();
}

int BriefversandDetailScreen::previewPageCount() const
{
    return document_ ? document_->pageCount() : 0;
}

void BriefversandDetailScreen::render()
{
    const BriefversandDetailState& state = viewModel_->state();
    // shownRevision_ starts at -1, so the first call passes with revision 0 even without a
    // patient. Each patient update raises the revision and rebuilds the header; a change of
    // `printed` alone does not.
    if (state.revision != shownRevision_) {
        shownRevision_ = state.revision;
        if (state.patient) {
            const bool open = viewModel_->isOpen();
            const bool missing = viewModel_->missingAddress();
            QString label = u"Verschickt"_s;
            QColor color = communication::kSuccessGreen;
            QString tooltip = u"Der Brief ist raus."_s;
            // The address matters only while the letter is open: a sent letter stays green even if
            // the address is incomplete.
            if (open && missing) {
                label = u"Fehlende Adresse"_s;
                color = communication::kErrorRed;
                tooltip = u"Der Patient hat keine vollständige Anschrift — bitte beim Patienten ergänzen, sonst kann der Brief nicht verschickt werden."_s;
            } else if (open) {
                label = u"Offen"_s;
                color = communication::kErrorRed;
                tooltip = u"Der Brief wartet auf den Versand."_s;
            }
            pill_ = new StatusPill(label, color, {.tooltip = tooltip});
            PatientHeader::Options headerOptions;
            headerOptions.title = possessiveName(viewModel_->patientName()) + u" Brief"_s;
            headerOptions.trailingPill = pill_;
            headerOptions.onAvatarTap = [this] { openPatient(); };
            const std::optional<Therapist>& therapist = state.patient->therapist;
            if (therapist && therapist->id) {
                // Copied by value, as `therapist` refers into the view model's state, which may
                // have changed by the time of the tap.
                const qint64 therapistId = *therapist->id;
                headerOptions.onTherapistTap = [this, therapistId] {
                    if (navigation_.openTherapist)
                        navigation_.openTherapist(therapistId);
                    else
                        detach(openTherapistDetailById(this, therapistId));
                };
            }
            auto* header = new PatientHeader(*state.patient, std::move(headerOptions));
            header->setObjectName(u"LetterPatientHeader"_s);
            if (header_) {
                // replaceWidget() hands back the old layout item, which the caller must delete.
                // The old header itself goes by deleteLater(), since one of its own callbacks may
                // still be running.
                delete overlayColumn_->replaceWidget(header_, header);
                header_->deleteLater();
            } else {
                // Index 0 puts the header above the banner, which the constructor has already
                // added.
                overlayColumn_->insertWidget(0, header);
            }
            header_ = header;
        }
        banner_->setVisible(viewModel_->isOpen() && viewModel_->missingAddress());
        placeOverlay();
    }
    // Outside the revision check, so it follows each render; without a patient openPatient() would
    // do nothing.
    if (auto* button = addressButton_ ? addressButton_->findChild<KitButton*>() : nullptr)
        button->setEnabled(state.patient.has_value());
}

// Prefers the callback given by the caller, else navigates by route. The route gets its own copy
// of the patient, so later updates of the state do not reach into it.
void BriefversandDetailScreen::openPatient()
{
    const auto& patient = viewModel_->state().patient;
    if (!patient)
        return;
    if (navigation_.openPatient)
        navigation_.openPatient(*patient);
    else
        navigate(this, PatientDetailRoute({.patientWithDetails = std::make_shared<const PatientWithDetails>(*patient)}));
}

// Runs once per page, from the constructor; later patient updates do not rebuild the preview.
QCoro::Task<void> BriefversandDetailScreen::loadPreview()
{
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<QByteArray> loading = viewModel_->pdfBytes();
    QByteArray bytes = co_await loading;
    if (!alive)
        co_return;
    showPdf(std::move(bytes));
}

// Replaces the preview. The buffer reads bytes_ in place, without a copy, so bytes_ may change
// only after the document and the buffer are gone. Empty bytes leave no document, and
// previewPageCount() then gives 0.
void BriefversandDetailScreen::showPdf(QByteArray bytes)
{
    view_->setDocument(nullptr);
    delete document_;
    document_ = nullptr;
    delete buffer_;
    buffer_ = nullptr;
    bytes_ = std::move(bytes);
    if (bytes_.isEmpty())
        return;
    buffer_ = new QBuffer(&bytes_, this);
    buffer_->open(QIODevice::ReadOnly);
    document_ = new QPdfDocument(this);
    // The document goes on reading from the buffer after this call, so the buffer has to stay open
    // as long as the document is in use.
    document_->load(buffer_);
    view_->setDocument(document_);
    fitPages();
}

// Sets one zoom for all pages from the width of the first. A viewport of 1000 px leaves 952,
// capped to 900; a page 595 pt wide takes 793.3 px at 96 dpi, so the factor is about 1.13. The
// lower bound of 1 keeps the factor positive while the viewport is still tiny.
void BriefversandDetailScreen::fitPages()
{
    if (!document_ || document_->pageCount() < 1)
        return;
    const int width = std::clamp(view_->viewport()->width() - 48, 1, kMaxPageWidth);
    const double pixelsWide = document_->pagePointSize(0).width() * view_->logicalDpiX() / 72.0;
    if (pixelsWide > 0)
        view_->setZoomFactor(width / pixelsWide);
}

void BriefversandDetailScreen::placeOverlay()
{
    const int top = detail_ ? detail_->topInset() : 0;
    // With an inset of 20 and a height of 150 the first page starts at 178; with 0 and 90 the sum
    // is 98 and kTopInset wins.
    const int height = overlay_->sizeHint().height();
    overlay_->setGeometry(0, top, content_->width(), height);
    overlay_->raise();
    // The first page starts below the header and the banner.
    const QMargins margins(0, std::max(kTopInset, top + height + 8), 0, kBottomInset);
    // New margins can toggle the scroll bar, which resizes the viewport and leads back here
    // through eventFilter(); equal margins end that loop.
    if (view_->documentMargins() != margins)
        view_->setDocumentMargins(margins);
}

void BriefversandDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitPages();
    placeOverlay();
}

// Only observes: the result comes from the base class, so the watched widgets still get their
// events. Qt sends LayoutRequest when the overlay's content needs a new size, such as when the
// banner appears.
bool BriefversandDetailScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        fitPages();
        placeOverlay();
    } else if (watched == overlay_ && event->type() == QEvent::LayoutRequest) {
        placeOverlay();
    }
    return QWidget::eventFilter(watched, event);
}

void BriefversandDetailScreen::printLetter()
{
    // Not awaited. Once printing succeeds the state's `printed` is set, and onMarkSentPressed()
    // then skips its question.
    detach(viewModel_->print());
}

QCoro::Task<void> BriefversandDetailScreen::onMarkSentPressed()
{
    if (!viewModel_->isOpen())
        co_return;
    const LifeGuard::Token alive = life_.token();
    if (!viewModel_->state().printed) {
        DialogAlert::Options question;
        question.title = u"Noch nicht gedruckt"_s;
        question.message = u"Der Brief wurde in dieser Ansicht noch nicht gedruckt. Trotzdem als verschickt markieren?"_s;
        question.maxWidth = 380;
        question.primaryLabel = u"Trotzdem markieren"_s;
        question.cancelLabel = u"Abbrechen"_s;
        QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(question));
        const std::optional<bool> answer = co_await asking;
        // An empty answer and a refusal both end here; only an explicit yes goes on.
        if (!alive || answer != true)
            co_return;
    }
    QCoro::Task<void> marking = markSentAndClose();
    co_await marking;
}

QCoro::Task<void> BriefversandDetailScreen::markSentAndClose()
{
    const LifeGuard::Token alive = life_.token();
    QCoro::Task<bool> marking = viewModel_->markSent();
    const bool marked = co_await marking;
    // On failure the page stays open; the view model has already shown the message.
    if (!alive || !marked)
        co_return;
    // Closing may destroy this page, so no member may be touched after it.
    if (navigation_.close)
        navigation_.close();
    else if (AppRouter* router = AppRouter::of(this))
        router->pop();
}
