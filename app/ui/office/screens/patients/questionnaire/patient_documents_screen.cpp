/*
 * Shows the documents still to be signed as a scrolling list, with a signature section floating
 * above its lower edge and a bar for cancelling or going on. The view model holds the state:
 * reading to the end, the place and the signature are reported to it, and its change signal leads
 * back to render, which refreshes list, section and bar. Going on saves through the view model and
 * then either finishes the page or opens the next questionnaire page and passes on its result. If
 * nothing is left to sign, a spinner is shown and the page continues by itself. The flags for
 * saving and finished keep these paths from running twice.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_documents_screen.h"

#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/patients/questionnaire/signature_section.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_bottom_blurred.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/documents/practice_document_paper.h"
#include "app/ui/shared/views/documents/practice_documents.h"
#include "app/ui/shared/views/layout/read_to_end_list_view.h"
#include "app/ui/shared/views/pricelist/fee_agreement_paper.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardMaxWidth = 1040;
constexpr Symbol kCancelIcon{0xE5CD};
constexpr Symbol kForwardIcon{0xE5C8};
constexpr Symbol kDoneIcon{0xE876};

// One document to sign: its title over its paper, at most 1040 wide, centred.
class DocumentCard final : public QWidget {
public:
    DocumentCard(const QString& title, QWidget* paper)
    {
        auto* outer = new QHBoxLayout(this);
        outer->setContentsMargins(16, 0, 16, 16);
        auto* column = new QWidget;
        column->setMaximumWidth(kCardMaxWidth);
        layout_ = new QVBoxLayout(column);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(8);
        layout_->addWidget(new TextTitleMedium(title));
        layout_->addWidget(paper);
        paper_ = paper;
        outer->addWidget(column, 1);
    }

    // Swaps the paper without touching the card, so the card keeps its place in the list.
    void replacePaper(QWidget* paper)
    {
        // The layout hands back the item of the old widget, and the caller must delete it. The old
        // paper itself is still a child of the column, so it is hidden at once and deleted when
        // the event loop gets to it.
        delete layout_->replaceWidget(paper_, paper);
        paper_->deleteLater();
        paper_->hide();
        paper_ = paper;
    }

private:
    QVBoxLayout* layout_;
    QWidget* paper_;
};

} // namespace

PatientDocumentsScreen::PatientDocumentsScreen(std::shared_ptr<PatientDocumentsViewModel> viewModel,
                                               PatientDocumentsRouteArgs args, Pick pick, Navigation navigation,
                                               QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), args_(std::move(args)), pick_(std::move(pick)),
      navigation_(std::move(navigation))
{
    viewModel_->setDialogParent(this);
    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget;
    bodyLayout->addWidget(stack_);

    // The spinner has to be added first and the list second, because render and showsSpinner
    // address the pages by index 0 and 1.
    auto* spinnerPage = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(new CircularProgressIndicator(ThemeHelpers::primaryColor(), 40, 3), 0, Qt::AlignCenter);
    spinnerLayout->addStretch(1);
    stack_->addWidget(spinnerPage);

    listHost_ = new QWidget;
    listHostLayout_ = new QVBoxLayout(listHost_);
    listHostLayout_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(listHost_);

    signature_ = new SignatureSection(
        {.onSigned = [this](QByteArray png) { viewModel_->sign(std::move(png)); },
         .onCleared = [this] { viewModel_->clearSignature(); },
         .onPlaceChanged = [this](const QString& place) { viewModel_->setPlace(place); }},
        viewModel_->lastSignatureImage(), viewModel_->place(),
        {.locked = !viewModel_->state().documentsRead, .status = viewModel_->fieldStatus()}, pick_);
    // The section is a child of the body but in no layout, which lets it lie over the list. Its
    // geometry therefore comes from placeSignature alone.
    signature_->setParent(body_);

    reasonLabel_ = new QLabel;
    reasonLabel_->setObjectName(u"DocumentsDisabledReason"_s);
    reasonLabel_->setWordWrap(true);
    reasonLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = reasonLabel_->palette();
    palette.setColor(QPalette::WindowText, ThemeHelpers::onPrimary());
    reasonLabel_->setPalette(palette);

    DetailScreen::Options options;
    options.scrollable = false;
    options.noContentPadding = true;
    options.hideBackButton = true;
    // Back does nothing here, in line with the pop hook set in showEvent.
    options.onBack = [] {};
    options.bottomMiddle = reasonLabel_;
    options.a = {u"Abbrechen"_s, [this] { onCancel(); }, kCancelIcon, {}};
    options.primary = {args_.pagesAfter > 0 ? u"Weiter"_s : u"Fertig"_s, [this] { onFertig(); },
                       args_.pagesAfter > 0 ? kForwardIcon : kDoneIcon, u""_s};
    frame_ = new DetailScreen(u"patient-documents"_s, title(), body_, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);

    // Connected only once all widgets exist, since render uses every one of them. The direct call
    // then shows the initial state without waiting for a change.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &PatientDocumentsScreen::render);
    render();
}

PatientDocumentsScreen::~PatientDocumentsScreen()
{
    // The order matters: expired tokens stop suspended coroutines from touching the screen, and
    // disconnecting before dispose keeps a late change from reaching render. A running save may
    // still hold the view model after this.
    life_.expire();
    viewModel_->disconnect(this);
    viewModel_->dispose();
}

QString PatientDocumentsScreen::pick(const QString& informal, const QString& formal) const
{
    return pick_ ? pick_(informal, formal) : informal;
}

QString PatientDocumentsScreen::title() const
{
    // This page counts as the second, and the total adds the pages after it: with one page to come
    // and three documents the title reads "2/3  Dokumente (3)".
    return u"2/"_s + QString::number(args_.pagesAfter + 2) + u"  Dokumente ("_s
           + QString::number(viewModel_->pagesToSign().size()) + u')';
}

bool PatientDocumentsScreen::showsSpinner() const
{
    return stack_->currentIndex() == 0;
}

bool PatientDocumentsScreen::primaryEnabled() const
{
    const PatientDocumentsViewModel& vm = *viewModel_;
    // A page with everything signed counts as enabled too, because the automatic continue goes
    // through the same check in onFertig. The screen's own flag also covers the time after a
    // successful save, when the view model may no longer report saving.
    return (vm.canContinue() || vm.allDocsAlreadySigned()) && !vm.state().isSaving && !saving_;
}

QString PatientDocumentsScreen::primaryLabel() const
{
    return args_.pagesAfter > 0 ? u"Weiter"_s : u"Fertig"_s;
}

QString PatientDocumentsScreen::disabledReason() const
{
    const PatientDocumentsViewModel& vm = *viewModel_;
    // A running save and a fully signed page disable or skip the button without the patient having
    // to do something, so no reason is given.
    if (primaryEnabled() || vm.allDocsAlreadySigned() || vm.state().isSaving || saving_)
        return {};
    const std::optional<DocumentsBlock> block = vm.continueBlock();
    if (!block)
        return {};
    switch (*block) {
    case DocumentsBlock::notRead:
        return pick(u"Bitte lies erst alle Dokumente bis zum Ende durch."_s,
                    u"Bitte lesen Sie erst alle Dokumente bis zum Ende durch."_s);
    case DocumentsBlock::noPlace:
        return pick(u"Bitte trage zuerst deinen Ort ein."_s, u"Bitte tragen Sie zuerst Ihren Ort ein."_s);
    case DocumentsBlock::notSigned:
        return pick(u"Bitte unterschreibe zuerst."_s, u"Bitte unterschreiben Sie zuerst."_s);
    case DocumentsBlock::checking:
        return u"Die Unterschrift wird gerade geprüft."_s;
    }
    return {};
}

void PatientDocumentsScreen::render()
{
    PatientDocumentsViewModel& vm = *viewModel_;
    const bool allSigned = vm.allDocsAlreadySigned();
    stack_->setCurrentIndex(allSigned ? 0 : 1);
    signature_->setVisible(!allSigned);
    // The view model is asked last, so its permission to continue is not taken while a save runs
    // or after the page has finished. The timer is bound to this widget and does not fire once it
    // is gone.
    if (allSigned && !saving_ && !finished_ && vm.takeAutoContinue()) {
        // After the first frame, once: nothing to sign, so the patient moves on.
        QTimer::singleShot(0, this, [this] { onFertig(); });
    }
    if (!allSigned)
        rebuildList();
    signature_->setValues({.locked = !vm.state().documentsRead, .status = vm.fieldStatus()});
    if (frame_->title() != title())
        frame_->setTitle(title());
    renderBar();
    placeSignature();
}

void PatientDocumentsScreen::rebuildList()
{
    const PatientDocumentsViewModel& vm = *viewModel_;
    const QList<DocumentPage> pages = vm.pagesToSign();
    QStringList structure;
    for (const DocumentPage& page : pages)
        structure << page.kind + u':' + page.version;
    const std::optional<QByteArray>& image = vm.lastSignatureImage();
    // The digest only serves to notice a different signature image while keeping the key short.
    const QString paperKey = vm.place() + u'|'
                             + (image ? QString::fromLatin1(QCryptographicHash::hash(*image, QCryptographicHash::Md5).toHex())
                                      : QString());
    // Two documents "a" in version 1 and "b" in version 2 with the place Ulm and no signature give
    // "a:1,b:2#Ulm|". A new place changes only the part after "#", so the cards stay; a new
    // version changes the front part and leads to a new list.
    const QString key = structure.join(u',') + u'#' + paperKey;
    if (key == listKey_)
        return;
    const bool sameStructure = list_ && listKey_.section(u'#', 0, 0) == structure.join(u',');
    // Stored before the list is touched, because setDocumentsRead below can set off another
    // render, which then finds the key unchanged and returns early.
    listKey_ = key;

    // Taken once, so all papers built in this pass carry the same date.
    const DateTime today = DateTime::now();
    const QList<FeeAgreementRow> feeRows = vm.feeAgreementRows();
    // The fee agreement has its own paper made from price rows; the other kinds share one paper
    // filled with the resolved text and the appendix for their kind.
    auto paperFor = [&](const DocumentPage& page) -> QWidget* {
        if (page.kind == SignatureDocumentTypes::honorarvereinbarung)
            return new FeeAgreementPaper(feeRows, vm.place(), today, image, pick_);
        PracticeDocumentPaper::Options options;
        options.appendixBlocks = practiceDocumentAppendixBlocks(page.kind);
        options.place = vm.place();
        options.date = today;
        options.signature = image;
        options.pick = pick_;
        return new PracticeDocumentPaper(page.kind, vm.resolvedTextFor(page.kind), std::move(options));
    };

    if (sameStructure) {
        // Only the place or the signature changed: the papers are replaced where they stand, so the list
        // keeps its position and its read state.
        const QList<DocumentCard*> cards = list_->content()->findChildren<DocumentCard*>(Qt::FindDirectChildrenOnly);
        for (int i = 0; i < cards.size() && i < pages.size(); ++i)
            cards[i]->replacePaper(paperFor(pages[i]));
        return;
    }

    QList<QWidget*> cards;
    for (const DocumentPage& page : pages)
        cards << new DocumentCard(page.title, paperFor(page));
    auto* list = new ReadToEndListView(cards, QMargins(0, 98, 0, 400), [this](bool read) { viewModel_->setDocumentsRead(read); });
    list->setObjectName(u"DocumentsList"_s);
    if (list_) {
        listHostLayout_->removeWidget(list_);
        list_->deleteLater();
        list_->hide();
        // Other documents now: they must be read again.
        viewModel_->setDocumentsRead(false);
    }
    list_ = list;
    listHostLayout_->addWidget(list_);
}

void PatientDocumentsScreen::renderBar()
{
    const bool enabled = primaryEnabled();
    const QString reason = disabledReason();
    const auto wanted = std::make_tuple(primaryLabel(), enabled, reason, title());
    reasonLabel_->setText(reason);
    reasonLabel_->setVisible(!reason.isEmpty());
    // The buttons are replaced only when one of these values differs from the last time. Without a
    // bar the function leaves before remembering them, so a later call tries again.
    if (barBuiltFor_ == wanted || !frame_->bottomBar())
        return;
    barBuiltFor_ = wanted;
    BarButton cancel{u"Abbrechen"_s, [this] { onCancel(); }, kCancelIcon, {}};
    BarButton primary{primaryLabel(), [this] { onFertig(); }, args_.pagesAfter > 0 ? kForwardIcon : kDoneIcon, {}};
    if (!enabled)
        primary.disabledHint = reason;
    frame_->bottomBar()->setButtons(cancel, {}, {}, {}, primary);
}

void PatientDocumentsScreen::placeSignature()
{
    const int barHeight = frame_->bottomBar() ? frame_->bottomBar()->preferredHeight() : 0;
    // Leaves 16 on each side up to the card width. In a body of 1200 by 800 with a bar of 80 and a
    // section of 200, the width is 1040, the left edge 80 and the top 800 - 80 - 200 - 12 = 508. A
    // body 600 wide gives a width of 568 at 16.
    const int width = std::min(body_->width() - 32, kCardMaxWidth);
    const int height = signature_->sizeHint().height();
    signature_->setGeometry((body_->width() - width) / 2, body_->height() - barHeight - height - 12, width, height);
    signature_->raise();
}

void PatientDocumentsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSignature();
}

void PatientDocumentsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeSignature();
    // The hook is set once. If no router is found yet, the flag stays unset and the next show
    // tries again.
    if (popHookInstalled_)
        return;
    if (AppRouter* router = AppRouter::of(this)) {
        popHookInstalled_ = true;
        // Back navigation is refused: the page's own actions are the only ways out.
        router->setPopHook(this, [] { return false; });
    }
}

void PatientDocumentsScreen::onFertig()
{
    // Both the button and the timer from render end here, so the state is checked again at the
    // moment of the call. A second press during a save is dropped.
    if (finished_ || saving_ || !primaryEnabled())
        return;
    detach(save());
}

QCoro::Task<void> PatientDocumentsScreen::save()
{
    const LifeGuard::Token alive = life_.token();
    // This copy keeps the view model alive across the wait even if the screen is destroyed
    // meanwhile. After each wait the token is checked before a member is used.
    const std::shared_ptr<PatientDocumentsViewModel> vm = viewModel_;
    // Stays set after a successful save: the page only goes on from here.
    saving_ = true;
    // Refreshes the bar at once, so the button is blocked before the save starts.
    renderBar();
    QCoro::Task<bool> saving = vm->saveAll();
    const bool saved = co_await saving;
    if (!alive)
        co_return;
    if (!saved) {
        // Cleared before render, otherwise the button would stay blocked and the patient could not
        // try again.
        saving_ = false;
        vm->showSaveFailed();
        render();
        co_return;
    }
    if (args_.pagesAfter < 1) {
        complete(QVariant(true));
        co_return;
    }
    PatientQuestionnaireRouteArgs next;
    next.patientWithDetails = args_.patientWithDetails;
    next.pageOffset = 2;
    // Counts down from page to page: with 2 pages after this one, the next page gets 1.
    next.pagesAfter = args_.pagesAfter - 1;
    next.appointmentType = args_.appointmentType;
    next.prescriptionId = args_.prescriptionId;
    const PatientQuestionnaireRoute route(std::move(next));
    // Stays empty if there is neither a push callback nor a router, and this page then completes
    // without a value, as it does on cancel.
    std::optional<QVariant> result;
    if (navigation_.push) {
        QCoro::Task<std::optional<QVariant>> pushing = navigation_.push(route);
        result = co_await pushing;
    } else if (AppRouter* router = AppRouter::of(this)) {
        QCoro::Task<std::optional<QVariant>> pushing = router->push(route);
        result = co_await pushing;
    }
    if (!alive)
        co_return;
    // The saving flag is still set, so this render cannot start the automatic continue.
    render();
    complete(result);
}

void PatientDocumentsScreen::onCancel()
{
    detach(confirmCancel());
}

QCoro::Task<void> PatientDocumentsScreen::confirmCancel()
{
    const LifeGuard::Token alive = life_.token();
    DialogAlert::Options options;
    options.title = u"Abbrechen"_s;
    options.message = pick(u"Möchtest du wirklich abbrechen? Die Unterschrift wird verworfen."_s,
                           u"Möchten Sie wirklich abbrechen? Die Unterschrift wird verworfen."_s);
    options.primaryLabel = u"Ja, abbrechen"_s;
    options.cancelLabel = u"Weitermachen"_s;
    options.destructive = true;
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
    const std::optional<bool> answer = co_await asking;
    // Only an explicit yes leaves the page; a dialog closed without an answer counts as a no.
    if (!alive || answer != true)
        co_return;
    // No value means cancelled, whereas finishing on the last page returns true.
    complete(std::nullopt);
}

void PatientDocumentsScreen::complete(std::optional<QVariant> result)
{
    // Once: the rows just written make the page "all signed", which must not finish it a second time.
    if (finished_)
        return;
    // Set before calling out, so a call that comes back in here during navigation ends at the
    // check above.
    finished_ = true;
    if (navigation_.complete) {
        navigation_.complete(std::move(result));
        return;
    }
    if (AppRouter* router = AppRouter::of(this))
        router->pop(std::move(result));
}
