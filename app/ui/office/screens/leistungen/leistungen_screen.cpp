/*
 * Shows the service catalogue as one tab per category that the therapists' roles use, each page
 * with a landscape and a portrait layout over the same values. A change of the view model runs
 * render(): rebuildTabs() settles which pages exist, then valuesFor() collects what each page
 * shows and setValues() spreads it over both layouts. Taps go back through the page's callbacks,
 * which newPage() ties to the view model or to a route. A portrait row reports only its number, so
 * the filtered list is read again on a tap and must keep the order of the rows.
 */
#include "app/ui/office/screens/leistungen/leistungen_screen.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include "app/data/billing/price_list.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/leistungen/leistungen_category_count.h"
#include "app/ui/office/screens/office/addtreatment/add_or_update_treatment_screen.h"
#include "app/ui/office/screens/office/service_blocks_section.h"
#include "app/ui/office/screens/office/treatments_section.h"
#include "app/ui/office/screens/shared/catalogue_table.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/bars/tab_bar_blurred_layout.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/controls/filter_chips_bar.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/utils/configuration_utils.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kTreatmentsTab{0xF109};
constexpr Symbol kSportTab{0xEB43};
constexpr Symbol kBlocksTab{0xE8F1};
// Room the portrait list keeps free above and below its rows; the upper part lies under the
// floating search bar.
constexpr int kPortraitTop = 66;
constexpr int kPortraitBottom = 100;

// The therapy type handed to the treatments section, the delete texts and the editor route. These
// are values, not labels, so they stay apart from the tab texts even where the words agree.
const QString kSportType = u"sporttherapie"_s;
const QString kPhysioType = u"physiotherapie"_s;

// The initialisers in textsOf() fill these by position, so a new or moved field must be changed
// there for all three categories. tabKey names the tab for the help, and heroTag marks the create
// button. For service blocks that tag equals the key openBlock() gives a new block,
// "service_block_null"; keep the two alike.
struct CategoryTexts {
    QString tabLabel;
    QString tabKey;
    QString nameTitle;
    QString priceTitle;
    QString createLabel;
    QString heroTag;
    QString emptySearching;
    QString emptyNone;
};

CategoryTexts textsOf(LeistungenCategory category)
{
    switch (category) {
    case LeistungenCategory::treatments:
        return {u"Behandlungen"_s, u"behandlungen"_s, u"Behandlung"_s, u"Preis"_s, u"Behandlung erstellen"_s,
                u"treatment_null"_s, u"Keine passenden Behandlungen"_s, u"Noch keine Behandlungen"_s};
    case LeistungenCategory::sportTherapies:
        return {u"Sporttherapie"_s, u"sporttherapie"_s, u"Sporttherapie"_s, u"Preis"_s, u"Sporttherapie erstellen"_s,
                u"sport_treatment_null"_s, u"Keine passenden Sporttherapie-Behandlungen"_s,
                u"Noch keine Sporttherapie-Behandlungen"_s};
    // Leaves the switch for the return below, so the function returns a value on every path while
    // the switch still names each category.
    case LeistungenCategory::serviceBlocks:
        break;
    }
    return {u"Heilpraktiker"_s, u"heilpraktiker"_s, u"Leistungsblöcke"_s, u"Gesamtpreis"_s, u"Leistungsblock erstellen"_s,
            u"service_block_null"_s, u"Keine passenden Leistungsblöcke"_s, u"Noch keine Leistungsblöcke"_s};
}

Symbol tabIcon(LeistungenCategory category)
{
    switch (category) {
    case LeistungenCategory::treatments:
        return kTreatmentsTab;
    case LeistungenCategory::sportTherapies:
        return kSportTab;
    case LeistungenCategory::serviceBlocks:
        break;
    }
    return kBlocksTab;
}

// The title over its subtitle, both cut to the cell.
TableCellPaint titleWithSubtitle(const QString& title, const QString& subtitle)
{
    TableCellPaint paint;
    paint.width = 100000;
    // The texts are captured by copy, because the function is called for painting long after this
    // one has returned. Fonts and colours are read anew on each paint.
    paint.paint = [title, subtitle](QPainter& painter, const QRectF& area, bool) {
        const TextStyle titleStyle = ThemeHelpers::bodyMedium();
        const TextStyle subtitleStyle = ThemeHelpers::bodySmall();
        const QFontMetricsF titleMetrics(titleStyle.font);
        const QFontMetricsF subtitleMetrics(subtitleStyle.font);
        // The two lines are centred as one block with a gap of 2. With line heights of 20 and 16
        // the block is 38 high; around a centre at 30 the title starts at 11 and the subtitle at
        // 33. Without a subtitle the title alone is centred and starts at 20.
        const qreal height = titleMetrics.height() + (subtitle.isEmpty() ? 0 : subtitleMetrics.height() + 2);
        qreal top = area.center().y() - height / 2;
        painter.setPen(ThemeHelpers::onPrimary());
        painter.setFont(titleStyle.font);
        painter.drawText(QRectF(area.left(), top, area.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(title, Qt::ElideRight, area.width()));
        if (subtitle.isEmpty())
            return;
        top += titleMetrics.height() + 2;
        QColor muted = ThemeHelpers::onPrimary();
        muted.setAlphaF(0.7);
        painter.setPen(muted);
        painter.setFont(subtitleStyle.font);
        painter.drawText(QRectF(area.left(), top, area.width(), subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(subtitle, Qt::ElideRight, area.width()));
    };
    return paint;
}

} // namespace

// Builds both layouts once; later changes only fill them and choose which one shows. Both search
// bars get the same controller, so the search text carries over when the layout switches. The
// callbacks may be unset, which is why each is tested before its call.
LeistungenTabPage::LeistungenTabPage(LeistungenCategory category, std::shared_ptr<TextController> search,
                                     Callbacks callbacks, QWidget* parent)
    : QWidget(parent), category_(category), callbacks_(std::move(callbacks))
{
    const CategoryTexts texts = textsOf(category);
    const bool isTreatments = category == LeistungenCategory::treatments;

    landscape_ = new QWidget;
    landscapeColumn_ = new QVBoxLayout(landscape_);
    landscapeColumn_->setContentsMargins(16, 16, 16, 0);
    landscapeColumn_->setSpacing(0);
    auto* barRow = new QHBoxLayout;
    barRow->setSpacing(8);
    controlBar_ = new ControlBarSearchAdd({.addLabel = texts.createLabel,
                                          .onAdd = [this] { if (callbacks_.onCreate) callbacks_.onCreate(); },
                                          .heroTag = texts.heroTag,
                                          .search = {.controller = search,
                                                     .showFilterButton = isTreatments,
                                                     .onFilter = isTreatments ? std::function<void()>([this] {
                                                         if (callbacks_.onToggleFilter)
                                                             callbacks_.onToggleFilter();
                                                     })
                                                                              : std::function<void()>()}});
    barRow->addWidget(controlBar_, 1);
    // Service blocks have no defaults to import, so their page gets no such button and setValues()
    // tests the pointer before using it.
    if (category != LeistungenCategory::serviceBlocks) {
        importButton_ = new ButtonOutlined(category == LeistungenCategory::treatments ? u"Standardbehandlungen importieren"_s
                                                                                      : u"Standard-Sporttherapien hinzufügen"_s,
                                           {.onPressed = [this] { if (callbacks_.onImport) callbacks_.onImport(); }});
        // Stays hidden until the first setValues() tells whether an import is on offer.
        importButton_->hide();
        barRow->addWidget(importButton_, 0, Qt::AlignTop);
    }
    landscapeColumn_->addLayout(barRow);
    // The bar row must already be in the column and the section not yet: rebuildFilterBar()
    // inserts at index 1, directly below the bar row, and the section then follows it.
    if (isTreatments)
        rebuildFilterBar();

    // A page holds just one of the two sections, and setValues() fills the one that exists. Here
    // rows hand over the whole block or treatment, while the portrait list further down hands over
    // a row number.
    if (category == LeistungenCategory::serviceBlocks) {
        blocksSection_ = new ServiceBlocksSection({.emptyText = texts.emptyNone,
                                                   .onDelete = [this](const HeilpraktikerServiceBlock& block) {
                                                       if (callbacks_.deleteBlock)
                                                           callbacks_.deleteBlock(block);
                                                   },
                                                   .onOpen = [this](const HeilpraktikerServiceBlock& block) {
                                                       if (callbacks_.openBlock)
                                                           callbacks_.openBlock(block);
                                                   }});
        landscapeColumn_->addWidget(blocksSection_, 1);
    } else {
        treatmentsSection_ = new TreatmentsSection(
            {.therapyType = isTreatments ? kPhysioType : kSportType,
             .showRequirement = isTreatments,
             .emptyText = texts.emptyNone,
             .onDelete = [this](const Treatment& treatment) { if (callbacks_.deleteTreatment) callbacks_.deleteTreatment(treatment); },
             .onImport = [this] { if (callbacks_.onImport) callbacks_.onImport(); },
             .onOpen = [this](const Treatment& treatment, const QString& type) {
                 if (callbacks_.openTreatment)
                     callbacks_.openTreatment(treatment, type);
             }});
        landscapeColumn_->addWidget(treatmentsSection_, 1);
    }

    // Stays empty for service blocks, whose onImport from newPage() does nothing either.
    QString actionLabel;
    if (category == LeistungenCategory::treatments)
        actionLabel = u"Standardbehandlungen importieren"_s;
    else if (category == LeistungenCategory::sportTherapies)
        actionLabel = u"Standard-Sporttherapien hinzufügen"_s;
    portrait_ = new QWidget;
    auto* portraitColumn = new QVBoxLayout(portrait_);
    portraitColumn->setContentsMargins(16, 0, 16, 0);
    portraitList_ = new CatalogueTable(
        {.columns = {CatalogueCells::over({.title = texts.nameTitle, .flex = 2}, values_.rows,
                                          [](const PortraitRow& entry, int) {
                                              TableBodyColumn title = CatalogueCells::text(entry.title);
                                              title.custom = titleWithSubtitle(entry.title, entry.subtitle);
                                              return title;
                                          }),
                     CatalogueCells::over({.title = texts.priceTitle}, values_.rows,
                                          [](const PortraitRow& entry, int) { return CatalogueCells::text(entry.price); }),
                     CatalogueCells::over({.width = CatalogueCells::kActionWidth}, values_.rows,
                                          [this](const PortraitRow&, int row) {
                                              // Only the row number is captured; the screen looks
                                              // up the entry and asks before deleting it.
                                              return CatalogueCells::deleteAction([this, row] {
                                                  if (callbacks_.onDelete)
                                                      callbacks_.onDelete(row);
                                              });
                                          })},
         .onRowTap = [this](int row) { if (callbacks_.onOpen) callbacks_.onOpen(row); },
         .emptyText = texts.emptyNone,
         .emptyIcon = tabIcon(category),
         .emptyActionLabel = actionLabel,
         .onEmptyAction = [this] { if (callbacks_.onImport) callbacks_.onImport(); },
         .topPadding = kPortraitTop,
         .bottomPadding = kPortraitBottom});
    portraitColumn->addWidget(portraitList_);
    // Lies over the top of the list (which leaves room for it), placed by hand.
    floating_ = new ToolbarFloatingSearchAdd({.heroTag = texts.heroTag,
                                              .addLabel = texts.createLabel,
                                              .onAdd = [this] { if (callbacks_.onCreate) callbacks_.onCreate(); },
                                              .searchController = search,
                                              .showHelp = true},
                                             portrait_);
    // The bar is a child of portrait_ but not in its layout, so it has to be lifted above the list
    // here and gets its size from eventFilter().
    floating_->raise();
    portrait_->installEventFilter(this);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto* both = new QWidget;
    frame->addWidget(both);
    // The first widget added becomes the current one, so the page starts in landscape until
    // pickLayout() decides by its real size.
    layouts_ = new QStackedLayout(both);
    layouts_->addWidget(landscape_);
    layouts_->addWidget(portrait_);
}

void LeistungenTabPage::setTopInset(int inset)
{
    // The inset goes on the outer layout, which holds both arrangements, so they move down alike.
    layout()->setContentsMargins(0, inset, 0, 0);
}

void LeistungenTabPage::rebuildFilterBar()
{
    // filterBarChecked_ is the selection the present bar was built with. While it still holds, the
    // bar is only shown or hidden; a new bar is built only when the chip itself changes. Opening
    // the filter thus keeps the bar, while choosing "Erstgespräch" replaces it.
    if (filterBar_ && filterBarChecked_ == values_.initialConsultation) {
        filterBar_->setShown(values_.showFilter);
        return;
    }
    FilterChipsBar* next = new FilterChipsBar(
        values_.showFilter,
        {FilterChipOption{.label = u"Erstgespräch"_s,
                          .selected = values_.initialConsultation,
                          .onSelected = [this](bool value) {
                              if (callbacks_.onInitialConsultation)
                                  callbacks_.onInitialConsultation(value);
                          }}},
        [this] { if (callbacks_.onToggleFilter) callbacks_.onToggleFilter(); });
    if (filterBar_) {
        // replaceWidget() returns the layout item of the old bar, which the caller has to delete;
        // the old bar itself lives on.
        delete landscapeColumn_->replaceWidget(filterBar_, next);
        // The change may come from a click on this very bar, whose handler can still be running.
        // Deleting it right away would pull it from under its own signal, so it goes once control
        // is back in the event loop.
        filterBar_->deleteLater();
    } else {
        landscapeColumn_->insertWidget(1, next);
    }
    filterBar_ = next;
    filterBarChecked_ = values_.initialConsultation;
}

void LeistungenTabPage::setValues(Values values)
{
    // The values are stored first, because rebuildFilterBar() and the lines below read them from
    // the member.
    values_ = std::move(values);
    if (importButton_)
        importButton_->setVisible(values_.showImport);
    if (category_ == LeistungenCategory::treatments)
        rebuildFilterBar();
    if (treatmentsSection_)
        treatmentsSection_->setTreatments(values_.treatments, values_.emptyText);
    if (blocksSection_)
        blocksSection_->setBlocks(values_.blocks, values_.items, values_.emptyText);
    // The portrait list gets only the number of rows and the empty text; what onOpen and onDelete
    // later receive are indexes into these rows.
    portraitList_->showRows(int(values_.rows.size()), values_.emptyText);
    pickLayout();
}

bool LeistungenTabPage::showsPortrait() const
{
    return layouts_->currentWidget() == portrait_;
}

// Called on resize, on show and after new values, so it acts only when the choice differs from the
// layout already showing.
void LeistungenTabPage::pickLayout()
{
    QWidget* next = isPortrait(this) ? portrait_ : landscape_;
    if (layouts_->currentWidget() != next)
        layouts_->setCurrentWidget(next);
}

void LeistungenTabPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pickLayout();
}

bool LeistungenTabPage::eventFilter(QObject* watched, QEvent* event)
{
    // Stretches the floating bar over the full width at its own preferred height whenever
    // portrait_ is resized or shown. The event is only watched and goes on to portrait_ as usual.
    if (watched == portrait_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        floating_->setGeometry(0, 0, portrait_->width(), floating_->sizeHint().height());
    return QWidget::eventFilter(watched, event);
}

void LeistungenTabPage::showEvent(QShowEvent* event)
{
    // A page on a hidden tab may have missed a change of size or orientation, so the choice is
    // made again when it appears.
    QWidget::showEvent(event);
    pickLayout();
}

LeistungenScreen::LeistungenScreen(std::shared_ptr<LeistungenViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    // Set before the first render, so the view model knows a parent for its dialogs before any
    // action can be started from the pages.
    viewModel_->setDialogParent(this);
    auto* content = new QWidget;
    frame_ = new QVBoxLayout(content);
    frame_->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The practice's own page picture is not bundled; the practice pages fall back to this one.
    layout->addWidget(new SystemUiOverlayThemed(
        content, {.lightIcons = true, .imageAsset = u"assets/images/background/therapist_male.webp"_s}));
    // Later changes arrive by the signal; the first tabs are built by the direct call below,
    // whether or not a change follows.
    connect(viewModel_.get(), &ViewModelBase::changed, this, &LeistungenScreen::render);
    render();
}

LeistungenScreen::~LeistungenScreen()
{
    // The view model is held by a shared pointer and can outlive the screen, so its end is
    // announced here and not left to the last owner.
    viewModel_->dispose();
}

QString LeistungenScreen::tabsKey() const
{
    // Three categories give "leistungen-tabs-3". The name follows the number of tabs only, so two
    // different pairs of categories share one.
    return u"leistungen-tabs-"_s + QString::number(categories_.size());
}

LeistungenTabPage* LeistungenScreen::page(LeistungenCategory category) const
{
    for (LeistungenTabPage* page : pages_) {
        if (page->category() == category)
            return page;
    }
    // Null tells rebuildTabs() that the category has no page yet and needs a new one.
    return nullptr;
}

// The order here is the order of the tabs. rebuildTabs() compares and indexes these lists by
// position, so the order must not vary between calls.
QList<LeistungenCategory> LeistungenScreen::shownCategories(const TherapistRoleUsage& usage)
{
    QList<LeistungenCategory> categories;
    if (usage.usesTreatments())
        categories << LeistungenCategory::treatments;
    if (usage.usesSportTherapies())
        categories << LeistungenCategory::sportTherapies;
    if (usage.usesServiceBlocks())
        categories << LeistungenCategory::serviceBlocks;
    return categories;
}

// With room management on, a treatment with the short name " KG ", no therapist and the
// first-consultation mark gives "KG · Nur Raum · Erstgespräch"; with it off, "KG · Erstgespräch".
// If nothing applies the text is empty and the row shows the title alone.
QString LeistungenScreen::treatmentSubtitle(const Treatment& treatment, bool roomManagementEnabled)
{
    QStringList parts;
    const QString shortName = treatment.shortName.value_or(QString()).trimmed();
    if (!shortName.isEmpty())
        parts << shortName;
    if (roomManagementEnabled && treatment.withoutTherapist)
        parts << u"Nur Raum"_s;
    if (treatment.initialConsultation)
        parts << u"Erstgespräch"_s;
    return parts.join(u" · "_s);
}

bool LeistungenScreen::isMissing(LeistungenCategory category) const
{
    switch (category) {
    case LeistungenCategory::treatments:
        return viewModel_->treatmentsMissing();
    case LeistungenCategory::sportTherapies:
        return viewModel_->sportTherapiesMissing();
    case LeistungenCategory::serviceBlocks:
        break;
    }
    return viewModel_->serviceBlocksMissing();
}

// Runs on every render and takes the short way while the categories stay the same. Only a changed
// list builds a new tab frame, into which the pages that remain are moved.
void LeistungenScreen::rebuildTabs(const QList<LeistungenCategory>& categories)
{
    QList<bool> badges;
    QList<DetailTabItem> items;
    for (LeistungenCategory category : categories) {
        badges << isMissing(category);
        // The badge is a plain mark: 1 when the category is missing its entries, no badge
        // otherwise. It does not count anything.
        items << DetailTabItem{tabIcon(category), textsOf(category).tabLabel,
                               badges.last() ? std::optional<int>(1) : std::nullopt};
    }
    if (tabs_ && categories == categories_) {
        // A badge that comes or goes changes the bar alone: the pages keep their sort and scroll position.
        if (badges != badges_ && tabs_->tabBar())
            tabs_->tabBar()->setTabs(items);
        badges_ = badges;
        return;
    }
    // Read before the loop below takes pages out of the old frame, since removing them can shift
    // its current index. The category is remembered instead of the index, because positions change
    // with the list.
    const std::optional<LeistungenCategory> selected =
        tabs_ ? std::optional(categories_.value(tabs_->views()->currentIndex())) : std::nullopt;
    QList<QWidget*> views;
    QList<LeistungenTabPage*> pages;
    for (LeistungenCategory category : categories) {
        // A category that stays keeps its page; the old frame deletes only the pages it still holds.
        LeistungenTabPage* page = this->page(category);
        // A page can be found only if an earlier call built the frame, so tabs_ is set here. The
        // lookup goes through pages_, which therefore is replaced only after the loop.
        if (page)
            tabs_->views()->removeWidget(page);
        else
            page = newPage(category);
        pages << page;
        views << page;
    }
    pages_ = pages;
    QStringList keys;
    for (LeistungenCategory category : categories)
        keys << textsOf(category).tabKey;
    // With all three tabs and service blocks open at index 2, losing sport therapy makes service
    // blocks index 1, and that tab stays open. If the open category itself is gone, the first tab
    // opens.
    const int initialIndex = selected && categories.contains(*selected) ? int(categories.indexOf(*selected)) : 0;
    auto* next = new TabBarBlurredLayout(items, views,
                                         {.initialIndex = initialIndex,
                                          .helpScreenKey = u"leistungen"_s,
                                          .helpTabKeys = keys,
                                          .barRadius = 44});
    // Must come before tabsKey(), which builds the name from the size of categories_.
    categories_ = categories;
    badges_ = badges;
    next->setObjectName(tabsKey());
    if (tabs_) {
        // The layout item that comes back belongs to the caller and is deleted at once; the old
        // frame waits for the event loop, as this call may stem from a widget inside it.
        delete frame_->replaceWidget(tabs_, next);
        tabs_->deleteLater();
    } else {
        frame_->addWidget(next);
    }
    tabs_ = next;
    // The tab bar's blurred strip reaches over the top of the pages.
    for (LeistungenTabPage* page : pages_)
        page->setTopInset(next->strip().overlap);
}

// Ties one page to its category. The view model's actions are coroutines, and detach() starts them
// without anyone waiting for the result; what they change comes back through the changed signal
// and render().
LeistungenTabPage* LeistungenScreen::newPage(LeistungenCategory category)
{
    LeistungenViewModel* vm = viewModel_.get();
    LeistungenTabPage::Callbacks callbacks;
    callbacks.onCreate = [this, category] {
        // Creating uses the same functions as opening, with no entry given. A new treatment still
        // needs its type, which comes from the tab.
        if (category == LeistungenCategory::serviceBlocks)
            openBlock(std::nullopt);
        else
            openTreatment(std::nullopt, category == LeistungenCategory::sportTherapies ? kSportType : kPhysioType);
    };
    callbacks.onImport = [vm, category] {
        if (category == LeistungenCategory::treatments)
            detach(vm->importDefaultTreatmentsAction());
        else if (category == LeistungenCategory::sportTherapies)
            detach(vm->importSportTherapyDefaultsAction());
    };
    callbacks.onToggleFilter = [vm] { vm->toggleFilter(); };
    callbacks.onInitialConsultation = [vm](bool value) { vm->setInitialConsultationFilter(value); };
    // Turns a portrait row back into its entry by reading the same filtered list that valuesFor()
    // made the rows from. The list may have become shorter since, so a row outside it is ignored.
    callbacks.onOpen = [this, category](int row) {
        if (category == LeistungenCategory::serviceBlocks) {
            const auto blocks = viewModel_->filteredServiceBlocks();
            if (row >= 0 && row < int(blocks.size()))
                openBlock(blocks[std::size_t(row)]);
            return;
        }
        const bool sport = category == LeistungenCategory::sportTherapies;
        const auto treatments = sport ? viewModel_->filteredSportTreatments() : viewModel_->filteredTreatments();
        if (row >= 0 && row < int(treatments.size()))
            openTreatment(treatments[std::size_t(row)], sport ? kSportType : kPhysioType);
    };
    callbacks.onDelete = [this, category](int row) { askDeleteRow(category, row); };
    callbacks.deleteTreatment = [vm](const Treatment& treatment) { detach(vm->deleteTreatment(treatment)); };
    callbacks.deleteBlock = [vm](const HeilpraktikerServiceBlock& block) { detach(vm->deleteServiceBlock(block)); };
    callbacks.openTreatment = [this](const Treatment& treatment, const QString& type) { openTreatment(treatment, type); };
    callbacks.openBlock = [this](const HeilpraktikerServiceBlock& block) { openBlock(block); };
    // All pages share one search controller, so a search text stays in force when the user changes
    // the tab.
    return new LeistungenTabPage(category, viewModel_->searchController(), std::move(callbacks));
}

LeistungenTabPage::Values LeistungenScreen::valuesFor(LeistungenCategory category) const
{
    const LeistungenState& s = viewModel_->state();
    const CategoryTexts texts = textsOf(category);
    LeistungenTabPage::Values values;
    // Tells an empty catalogue from a search without a match, so the user is not told that there
    // are no entries while a search hides them.
    values.emptyText = viewModel_->isSearching() ? texts.emptySearching : texts.emptyNone;
    values.showFilter = s.showFilter;
    values.initialConsultation = s.filteredInitialConsultation;
    switch (category) {
    case LeistungenCategory::treatments:
    case LeistungenCategory::sportTherapies: {
        const bool sport = category == LeistungenCategory::sportTherapies;
        values.treatments = sport ? viewModel_->filteredSportTreatments() : viewModel_->filteredTreatments();
        // For treatments the unfiltered list decides, so a search or filter that matches nothing
        // does not bring up the import button.
        values.showImport = sport ? viewModel_->sportTherapiesMissing() : s.treatments.empty();
        // One row per entry in the same order, without skipping any: onOpen and askDeleteRow() use
        // the row number as an index into this list.
        for (const Treatment& treatment : values.treatments)
            values.rows << LeistungenTabPage::PortraitRow{treatment.name, treatmentSubtitle(treatment, s.roomManagementEnabled),
                                                  formatPriceListCents(treatment.priceCents)};
        break;
    }
    case LeistungenCategory::serviceBlocks:
        values.blocks = viewModel_->filteredServiceBlocks();
        values.items = s.serviceBlockItems;
        for (const HeilpraktikerServiceBlock& block : values.blocks) {
            // The subtitle and the total price are both taken from the block's positions, so the
            // row's price always belongs to the names shown under its title.
            const auto positions = ServiceBlocksSection::positionsOf(block, s.serviceBlockItems);
            values.rows << LeistungenTabPage::PortraitRow{block.name, ServiceBlocksSection::positionNames(positions),
                                                  formatPriceListCents(ServiceBlocksSection::totalCents(positions))};
        }
        break;
    }
    return values;
}

void LeistungenScreen::render()
{
    // Must come first: it brings pages_ in line with the roles, and a page it has just made shows
    // no entries until the loop below gives it its values.
    rebuildTabs(shownCategories(viewModel_->roleUsage()));
    for (LeistungenTabPage* page : pages_)
        page->setValues(valuesFor(page->category()));
}

void LeistungenScreen::askDeleteRow(LeistungenCategory category, int row)
{
    LeistungenViewModel* vm = viewModel_.get();
    if (category == LeistungenCategory::serviceBlocks) {
        const auto blocks = viewModel_->filteredServiceBlocks();
        if (row < 0 || row >= int(blocks.size()))
            return;
        // Copied before the question is asked. If the list changes while the dialog is open, the
        // confirmed deletion still applies to the block named in the message, not to whatever has
        // moved into its row.
        const HeilpraktikerServiceBlock block = blocks[std::size_t(row)];
        askCatalogueDelete(this, u"Leistungsblock löschen"_s, ServiceBlocksSection::deleteMessage(block.name),
                           [vm, block] { detach(vm->deleteServiceBlock(block)); });
        return;
    }
    const bool sport = category == LeistungenCategory::sportTherapies;
    const auto treatments = sport ? viewModel_->filteredSportTreatments() : viewModel_->filteredTreatments();
    // As with the blocks, a row that the current list no longer has ends here without a question.
    if (row < 0 || row >= int(treatments.size()))
        return;
    const Treatment treatment = treatments[std::size_t(row)];
    const QString type = sport ? kSportType : kPhysioType;
    askCatalogueDelete(this, TreatmentsSection::deleteTitle(type), TreatmentsSection::deleteMessage(type, treatment.name),
                       [vm, treatment] { detach(vm->deleteTreatment(treatment)); });
}

void LeistungenScreen::go(PageRouteInfo route)
{
    // A navigate_ function, when set, takes the route in place of the usual navigation from this
    // widget. The route is moved, so only one of the two may receive it.
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}

void LeistungenScreen::openTreatment(const std::optional<Treatment>& treatment, const QString& therapyType)
{
    AddOrUpdateTreatmentRouteArgs args;
    args.key = AddOrUpdateTreatmentScreen::heroTagFor(treatment, therapyType);
    // The editor gets its own read-only copy, independent of later changes to the list. Without a
    // treatment the argument stays unset, while key and type are filled in either case.
    if (treatment)
        args.treatment = std::make_shared<const Treatment>(*treatment);
    args.therapyType = therapyType;
    go(AddOrUpdateTreatmentRoute(std::move(args)));
}

void LeistungenScreen::openBlock(const std::optional<HeilpraktikerServiceBlock>& block)
{
    ServiceBlockEditorRouteArgs args;
    // A block with id 7 gets "service_block_7". A new block and one without an id share
    // "service_block_null", the tag of the create button in textsOf().
    args.key = block && block->id ? u"service_block_"_s + QString::number(*block->id) : u"service_block_null"_s;
    if (block)
        args.block = std::make_shared<const HeilpraktikerServiceBlock>(*block);
    go(ServiceBlockEditorRoute(std::move(args)));
}
