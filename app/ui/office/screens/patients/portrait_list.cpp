/*
 * Shows the patients as a scrolling list under a header, with the filter chips and the search
 * toolbar floating over its lower end. The rows come from the table model passed in; render()
 * takes the rest of the state and swaps the header, the chips and the placeholder. The floating
 * part belongs to no layout, so placeBottomBar() positions it on each render, resize and layout
 * request, and passes its height to the list as bottom padding. A changed list height reaches the
 * enclosing section only through relayoutSection().
 */
#include "app/ui/office/screens/patients/portrait_list.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/patient_portrait_list_item.h"
#include "app/ui/office/screens/patients/patients_filter_row.h"
#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/search_add_bars.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/shrinkable_table_section.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kPatientsIcon{0xE6DA, SymbolStyle::rounded};

// The flex values are shares of the width: with both columns the name gets 2 of 3 parts, and alone
// it gets the whole width.
QList<TableHeaderColumn> portraitColumns(bool therapistColumn)
{
    TableHeaderColumn name;
    name.title = u"Name"_s;
    name.flex = 2;
    QList<TableHeaderColumn> columns{name};
    if (therapistColumn) {
        TableHeaderColumn therapist;
        therapist.title = u"Therapeut"_s;
        therapist.flex = 1;
        columns << therapist;
    }
    return columns;
}

} // namespace

PatientsFloatingToolbar::PatientsFloatingToolbar(Options options, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Copied into the callback below, which drops the search text it is handed, since the receiver
    // reads the text from the view model. It may be unset, so it is tested before the call.
    auto onSubmit = options.onSubmit;
    bar_ = new ToolbarFloatingSearchAdd({.heroTag = u"patient_null"_s,
                                         .addLabel = u"Patient erstellen"_s,
                                         .onAdd = std::move(options.onCreate),
                                         .searchController = std::move(options.searchInput),
                                         .onFilter = std::move(options.onFilter),
                                         .showHelp = true,
                                         .onSearchSubmitted =
                                             [onSubmit](const QString&) {
                                                 if (onSubmit)
                                                     onSubmit();
                                             }},
                                        this);
    layout->addWidget(bar_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

PortraitListView::PortraitListView(QAbstractItemModel* model, QWidget* parent) : QListView(parent)
{
    setModel(model);
    // The cast is unchecked: the model passed in has to be a PatientsTableModel, although the
    // parameter accepts any item model.
    item_ = new PatientPortraitListItem(static_cast<const PatientsTableModel*>(model), this);
    setItemDelegate(item_);
    // Lets the view measure one row and use that height for the rest, which fits the fixed
    // kRowHeight used in sizeHint().
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Viewport, widget and style sheet all have to be transparent for the screen's background
    // image to show behind the rows.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(u"QListView { background: transparent; }"_s);
    setViewportMargins(0, 0, 0, bottomPadding_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const auto geometryChanged = [this] { updateGeometry(); };
    // The size hint follows the row count, and the model announces new rows only by a reset.
    connect(model, &QAbstractItemModel::modelReset, this, geometryChanged);
}

void PortraitListView::setBottomPadding(int padding)
{
    if (padding == bottomPadding_)
        return;
    bottomPadding_ = padding;
    // The margin shortens the viewport itself, so the rows end above the padding and the scroll
    // range grows to match.
    setViewportMargins(0, 0, 0, bottomPadding_);
    updateGeometry();
}

QSize PortraitListView::sizeHint() const
{
    const int rows = model() ? model()->rowCount() : 0;
    // The height of all rows plus the padding, so the section can hug a short list: 3 rows with a
    // padding of 136 ask for 3 * kRowHeight + 136. Without a model only the padding is left.
    return {QListView::sizeHint().width(), rows * PatientPortraitListItem::kRowHeight + bottomPadding_};
}

PortraitList::PortraitList(PatientsViewModel* viewModel, PatientsTableModel* model, Callbacks callbacks, Scheduler& scheduler,
                           QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), callbacks_(std::move(callbacks))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);

    auto* table = new QWidget;
    tableColumn_ = new QVBoxLayout(table);
    tableColumn_->setContentsMargins(0, 0, 0, 0);
    tableColumn_->setSpacing(0);
    list_ = new PortraitListView(model);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (callbacks_.onOpen)
            callbacks_.onOpen(index.row());
    });
    empty_ = new TextEmptyListOnPrimary(u"Noch keine Patienten vorhanden."_s, kPatientsIcon);
    // The list and the placeholder have the same stretch and render() shows one at a time, so
    // whichever is visible fills the space under the header.
    tableColumn_->addWidget(list_, 1);
    tableColumn_->addWidget(empty_, 1);
    section_ = new ShrinkableTableSection(table);
    column->addWidget(section_, 1);

    // Floats over the list's bottom; placed by hand, not by the column.
    bottom_ = new QWidget(this);
    auto* bottomColumn = new QVBoxLayout(bottom_);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    bottomColumn->setSpacing(0);
    // Keeps the widget's minimum size in step with its content, such as the filter row opening.
    bottomColumn->setSizeConstraint(QLayout::SetMinimumSize);
    PatientsViewModel* vm = viewModel_;
    filterRow_ = new PatientsFilterRow({.onBirthday = [vm](bool value) { vm->birthdayFilterChange(value); },
                                        .onHasNextAppointment = [vm](bool value) { vm->hasNextAppointmentFilterChange(value); },
                                        .onTherapist = [vm](qint64 id, bool selected) { vm->toggleTherapistFilter(id, selected); },
                                        .onClose = [vm] { vm->toggleFilter(); }},
                                       scheduler);
    auto* filterPad = new QWidget;
    auto* filterPadLayout = new QVBoxLayout(filterPad);
    filterPadLayout->setContentsMargins(16, 0, 16, 0);
    filterPadLayout->addWidget(filterRow_);
    bottomColumn->addWidget(filterPad);
    // Uses the view model's own text controller, so text typed here is the same search that the
    // landscape field shows.
    toolbar_ = new PatientsFloatingToolbar({.searchInput = vm->searchInput(),
                                            .onFilter = [vm] { vm->toggleFilter(); },
                                            .onCreate = callbacks_.onCreate,
                                            .onSubmit = callbacks_.onSubmit});
    bottomColumn->addWidget(toolbar_);
    bottom_->raise();
}

QString PortraitList::emptyText() const
{
    // Asks for visibility relative to this widget, so the answer also holds while the portrait
    // list itself is hidden behind the table.
    return empty_->isVisibleTo(this) ? empty_->label()->text() : QString();
}

void PortraitList::render(const PatientsState& s, bool therapistColumn)
{
    // The column titles are fixed when a header is built, so the header is replaced when the
    // therapist column comes or goes, and kept on other renders.
    if (headerHasTherapist_ != therapistColumn) {
        if (header_) {
            tableColumn_->removeWidget(header_);
            // Deleted once control returns to the event loop, so events still under way for the
            // old header can finish.
            header_->deleteLater();
        }
        header_ = new TableHeader(portraitColumns(therapistColumn), {.titleColor = ThemeHelpers::onPrimary(),
                                                                     .dividerColor = Section::defaultBorderColor(),
                                                                     .horizontalPadding = 8});
        // Position 0 keeps the new header above the list and the placeholder, which are already in
        // the column.
        tableColumn_->insertWidget(0, header_);
        headerHasTherapist_ = therapistColumn;
    }
    filterRow_->setValues({.shown = s.showFilter,
                           .therapists = s.therapists,
                           .birthday = s.filteredBirthday,
                           .hasNextAppointment = s.filteredHasNextAppointment,
                           .selectedTherapistIds = s.selectedTherapistIds});
    if (s.filteredPatients.empty()) {
        empty_->label()->setText(s.allPatients.empty() ? u"Noch keine Patienten vorhanden."_s
                                                       : u"Keine passenden Patienten gefunden."_s);
        list_->hide();
        empty_->show();
    } else {
        empty_->hide();
        list_->show();
    }
    // The relayout can move the scroll position, so it is saved and put back. The scroll bar
    // limits the value to its range: a position of 900 in a list that now scrolls to 300 ends at
    // 300.
    const int scrolled = list_->verticalScrollBar()->value();
    relayoutSection();
    list_->verticalScrollBar()->setValue(scrolled);
    placeBottomBar();
}

void PortraitList::relayoutSection()
{
    // The section hugs short lists and places its table by hand: a new height of the list is news to it.
    list_->updateGeometry();
    // Drops the size hints the layout has cached, which would otherwise still give the old list
    // height.
    tableColumn_->invalidate();
    // Old and new size are equal because only the content changed; the event just makes the
    // section place its table again. sendEvent() delivers it at once, so the new layout is in
    // place when render() restores the scroll position.
    QResizeEvent again(section_->size(), section_->size());
    QApplication::sendEvent(section_, &again);
}

void PortraitList::placeBottomBar()
{
    const int height = bottom_->sizeHint().height();
    // Sits on the lower edge at full width: in a list 800 high, a bar of 120 starts at 680.
    bottom_->setGeometry(0, this->height() - height, width(), height);
    bottom_->raise();
    // The position above is always renewed, but the list is laid out again only for a new bar
    // height. This also ends the cycle in which a relayout brings another layout request and so
    // another call.
    if (height == bottomBarHeight_)
        return;
    bottomBarHeight_ = height;
    // The 16 pixels are a gap above the bar: a height of 120 gives a padding of 136, so the last
    // row can be scrolled clear of it.
    list_->setBottomPadding(bottomBarHeight_ + 16);
    relayoutSection();
}

bool PortraitList::event(QEvent* event)
{
    // The bottom bar is no child of a layout: a new size of it (the filter row opening) arrives here.
    if (event->type() == QEvent::LayoutRequest)
        placeBottomBar();
    // The request is passed on as well, because the column's own layout still has to handle it.
    return QWidget::event(event);
}

void PortraitList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar's top edge and width derive from this widget's size, and no layout moves it along.
    placeBottomBar();
}
