/*
 * Shows the therapists as a searchable, filterable grid of cards and opens the detail page for a
 * tapped or new one. Changes of the view model and resizes both end in one render pass, which
 * brings the add button, filter row and floating bar up to date and then picks one of three body
 * pages: progress, empty text or cards. Input runs the other way, through callbacks into the view
 * model, whose change signal leads back to rendering. The orientation stored by the add button
 * step steers the rest of the pass, so that step has to come first.
 */
#include "app/ui/office/screens/therapists/therapists_screen.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/sections/section_filter_row.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/configuration_utils.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kTherapistsIcon{0xE11E, SymbolStyle::rounded};

} // namespace

TherapistsScreen::TherapistsScreen(std::shared_ptr<TherapistsViewModel> viewModel, const Clock& clock,
                                   Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), clock_(clock), scheduler_(scheduler)
{
    setObjectName(u"TherapistsScreen"_s);
    viewModel_->setDialogParent(this);
    // The callbacks of the child widgets hold this raw pointer, so `viewModel_` must not be
    // swapped for another object during the screen's life.
    TherapistsViewModel* vm = viewModel_.get();

    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(16, 16, 16, 0);
    column_->setSpacing(8);

    bar_ = new QWidget(content);
    auto* bar = new QHBoxLayout(bar_);
    bar->setContentsMargins(0, 0, 0, 8);
    bar->setSpacing(16);
    search_ = new FieldOutlinedSearch(
        {.controller = vm->searchController(), .showFilterButton = true, .onFilter = [vm] { vm->toggleFilterRow(); }},
        bar_);
    bar->addWidget(search_, 1);
    column_->addWidget(bar_);

    auto* bodyHolder = new QWidget(content);
    body_ = new QStackedLayout(bodyHolder);
    progress_ = new QWidget;
    auto* progressBox = new QVBoxLayout(progress_);
    progressBox->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary(), 32, 3, scheduler_), 0, Qt::AlignCenter);
    empty_ = new TextEmptyListOnPrimary(QString(), kTherapistsIcon);
    auto* emptyBox = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyBox);
    emptyColumn->addWidget(empty_, 0, Qt::AlignHCenter | Qt::AlignTop);
    emptyColumn->addStretch();
    list_ = new ResponsiveTherapistList;
    list_->setOnOpen([this](int row) { openTherapist(row); });
    // The order counts: the empty page is found by its index 1, both when rendering and in
    // `emptyText()`, while the other two are found by their widget.
    body_->addWidget(progress_);
    body_->addWidget(emptyBox);
    body_->addWidget(list_);
    column_->addWidget(bodyHolder, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SystemUiOverlayThemed(
        content, {.lightIcons = true, .imageAsset = u"assets/images/background/therapist_male.webp"_s}));

    connect(vm, &ViewModelBase::changed, this, &TherapistsScreen::render);
    // The signal reports later changes only, so the state the view model already has is drawn
    // here.
    render();
}

TherapistsScreen::~TherapistsScreen()
{
    // Disposed explicitly, because the view model is shared and another holder could keep it alive
    // after the screen is gone.
    viewModel_->dispose();
}

// Null in portrait, where the floating bar offers adding, and null without the permission to
// create therapists.
QWidget* TherapistsScreen::addButton() const
{
    return add_;
}

bool TherapistsScreen::showsProgress() const
{
    return body_->currentWidget() == progress_;
}

// Empty while another page is shown, even though `emptyText_` still holds the text of the last
// empty result.
QString TherapistsScreen::emptyText() const
{
    return body_->currentIndex() == 1 ? emptyText_ : QString();
}

void TherapistsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can turn the window from landscape to portrait, which swaps the search bar, filter
    // row and card layout, so the whole pass runs and not just the placing of the floating bar.
    render();
}

void TherapistsScreen::rebuildAddButton()
{
    const bool canCreate = viewModel_->permissions().can(OfficePermission::createTherapists);
    const bool portrait = isPortrait(this);
    // The third test compares the orientation with the widget that really exists: in portrait
    // without a floating bar it builds one even if both stored flags already match.
    if (canCreate_ == canCreate && portrait_ == portrait && (floating_ != nullptr) == portrait)
        return;
    canCreate_ = canCreate;
    portrait_ = portrait;
    delete add_;
    add_ = nullptr;
    delete floating_;
    floating_ = nullptr;
    bar_->setVisible(!portrait);
    if (portrait) {
        // The bar appears in portrait even without the permission, since it also holds the search;
        // only `onAdd` is then empty. It gets the same search controller as the field in the top
        // bar, so both work on one search.
        floating_ = new ToolbarFloatingSearchAdd(
            {.heroTag = u"therapist_null"_s,
             .addLabel = u"Therapeut erstellen"_s,
             .onAdd = canCreate ? std::function<void()>([this] { createTherapist(); }) : std::function<void()>(),
             .searchController = viewModel_->searchController()},
            this);
        // A child added to a window that is already visible stays hidden until shown, and it
        // belongs to no layout, so it is raised above the content and placed by hand.
        floating_->show();
        floating_->raise();
        placeFloating();
    } else if (canCreate) {
        add_ = new ButtonPrimary(u"Therapeut erstellen"_s, {.onPressed = [this] { createTherapist(); }, .icon = Symbols::add},
                                 scheduler_, bar_);
        static_cast<QHBoxLayout*>(bar_->layout())->addWidget(add_, 0, Qt::AlignVCenter);
    }
}

void TherapistsScreen::placeFloating()
{
    if (!floating_)
        return;
    // Keeps 16 free on each side and at the bottom, and stops growing at 700. A width of 600 gives
    // a bar of 568 at x 16; a width of 1000 gives 700 at x 150.
    const int barWidth = std::min(width() - 32, 700);
    const int barHeight = floating_->sizeHint().height();
    floating_->setGeometry((width() - barWidth) / 2, height() - barHeight - 16, barWidth, barHeight);
}

void TherapistsScreen::rebuildFilterRow()
{
    const TherapistsState& s = viewModel_->state();
    // While the checked state is unchanged the row is kept and only shown or hidden. A changed
    // state needs a new row, because the selection is passed in at construction. Portrait hides
    // the row but leaves the view model's flag alone.
    if (filterRow_ && filterRowChecked_ == s.showInactive) {
        filterRow_->setShown(s.showFilterRow && !portrait_);
        return;
    }
    TherapistsViewModel* vm = viewModel_.get();
    auto* next = new SectionFilterRow(s.showFilterRow && !portrait_, u"Sektionen:"_s,
                                      {SectionFilterEntry{.label = u"Inaktive anzeigen"_s,
                                                          .selected = s.showInactive,
                                                          .onSelected = [vm](bool value) { vm->setShowInactive(value); },
                                                          .color = ThemeHelpers::statusTeal()}},
                                      [vm] { vm->toggleFilterRow(); }, scheduler_);
    if (filterRow_) {
        // `replaceWidget` hands back the old layout item, which the caller must delete, but leaves
        // the old widget alive. That one goes with `deleteLater`, since this code may be running
        // inside the row's own selection callback.
        delete column_->replaceWidget(filterRow_, next);
        filterRow_->deleteLater();
    } else {
        // Index 1 lies between the top bar and the body.
        column_->insertWidget(1, next);
    }
    filterRow_ = next;
    filterRowChecked_ = s.showInactive;
}

void TherapistsScreen::render()
{
    const TherapistsState& s = viewModel_->state();
    rebuildAddButton();
    rebuildFilterRow();
    placeFloating();
    list_->setPortrait(portrait_);
    if (!s.loaded) {
        body_->setCurrentWidget(progress_);
        return;
    }
    if (s.filteredTherapists.empty()) {
        // Tells an office without therapists from a search or filter that leaves none of them.
        emptyText_ = s.allTherapists.empty() ? u"Noch keine Therapeuten vorhanden."_s
                                             : u"Keine passenden Therapeuten gefunden."_s;
        empty_->label()->setText(emptyText_);
        body_->setCurrentIndex(1);
        return;
    }
    // Read once, so all cards of a pass are worked out for the same moment.
    const DateTime now = DateTime::now(clock_);
    std::vector<TherapistCardData> cards;
    cards.reserve(s.filteredTherapists.size());
    for (const TherapistWithDetails& entry : s.filteredTherapists) {
        cards.push_back(therapistCardData(entry, s.serviceBlockNamesById, viewModel_->hasNoAvailability(entry),
                                          viewModel_->openAbsenceRequestCount(entry), now));
    }
    // Cards and therapists are passed in the same order, so a tapped row leads to the therapist
    // whose card was drawn there.
    list_->cards()->setCards(s.filteredTherapists, std::move(cards));
    body_->setCurrentWidget(list_);
}

void TherapistsScreen::go(PageRouteInfo route)
{
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}

namespace {

// Each entry is copied into its own shared object, so the route keeps its data when the view
// model's state changes later.
QList<RouteObject<TherapistWithDetails>> routeObjects(const std::vector<TherapistWithDetails>& therapists)
{
    QList<RouteObject<TherapistWithDetails>> objects;
    for (const TherapistWithDetails& entry : therapists)
        objects.append(std::make_shared<const TherapistWithDetails>(entry));
    return objects;
}

} // namespace

// Passes no therapist, which makes the detail page a creation form. The existing ones come from
// the full list, not the filtered one.
void TherapistsScreen::createTherapist()
{
    go(TherapistDetailRoute({.key = u"therapist_null"_s, .existingTherapists = routeObjects(viewModel_->state().allTherapists)}));
}

void TherapistsScreen::openTherapist(int row)
{
    const TherapistWithDetails* entry = list_->cards()->therapistAt(row);
    if (!entry)
        return;
    // Id 42 gives "therapist_42"; an entry without an id gets "therapist_null", the key the
    // creation form uses too.
    const QString key = u"therapist_"_s + (entry->therapist.id ? QString::number(*entry->therapist.id) : u"null"_s);
    go(TherapistDetailRoute({.key = key,
                             .therapist = std::make_shared<const TherapistWithDetails>(*entry),
                             .existingTherapists = routeObjects(viewModel_->state().allTherapists)}));
}
