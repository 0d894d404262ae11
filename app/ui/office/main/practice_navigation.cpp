/*
 * Builds and paints the main tabs' navigation as a rail or a bottom bar and turns taps into index
 * requests to MainTabController. Neither form stores the selection: a pick goes to requestIndex,
 * and the controller's activeIndexChanged makes them rebuild with the new one. The widget's size
 * decides primaryCount_, which overflows(), selectedIndex() and the meaning of a destination's
 * position depend on. With an overflow, the position after the last primary tab opens a sheet
 * whose rows carry real tab indexes, so both ways end at requestIndex. Each rebuild deletes the
 * old destinations, so pointers to them must not be kept across one.
 */
#include "app/ui/office/main/practice_navigation.h"

#include <cmath>

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/main/main_tab_controller.h"
#include "app/ui/shared/theme/app_theme.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/help_buttons.h"
#include "app/ui/shared/views/buttons/navigation_badge.h"
#include "app/ui/shared/views/hints/ready_hints.h"
#include "app/ui/shared/views/icons/practice_icon.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kMoreSymbol{0xE5D3, SymbolStyle::rounded};
constexpr Symbol kLockSymbol{0xE899, SymbolStyle::rounded};
// Used for the overflow destination and for the sheet's title, so both read the same.
const QString kMoreLabel = u"Mehr"_s;

// A type without an entry in the map simply has no badge; the lookup never inserts one.
std::optional<MainNavBadge> badgeOf(const MainNavBadges& badges, MainNavItemType type)
{
    const auto found = badges.find(type);
    return found == badges.end() ? std::nullopt : std::optional<MainNavBadge>(found->second);
}

// The selected destination when the active tab lies in the overflow: "Mehr".
int selectedFor(int activeIndex, int primaryCount, bool overflowing)
{
    // A negative index means no active tab, so nothing is highlighted, not even the overflow
    // entry.
    if (activeIndex < 0)
        return -1;
    // The overflow entry sits right after the primary tabs, so its position equals primaryCount.
    // With 5 primary tabs, active tab 6 gives position 5, while active tab 3 stays 3.
    if (overflowing && activeIndex >= primaryCount)
        return primaryCount;
    return activeIndex;
}

// A tap on destination `index`: the tab itself, or for "Mehr" the sheet of the overflow (answered).
QDialog* selectDestination(QWidget* host, MainTabController* controller, int index, bool overflowing,
                           int primaryCount, const MainNavBadges& badges)
{
    // The rail and the bar hold the controller in a QPointer, so it is null here once the
    // controller has been destroyed.
    if (!controller)
        return nullptr;
    if (overflowing && index >= primaryCount) {
        // The sheet stays open after this function has returned and the controller may go in the
        // meantime, so the callback holds a guarded pointer and checks it at the moment of the
        // pick.
        QPointer<MainTabController> target = controller;
        // The first overflow index is passed along with the cut-off list so that the sheet can
        // turn its row numbers back into tab indexes; picked therefore needs no further offset.
        return showMoreNavigationSheet(
            host, controller->activeIndex(), badges,
            [target](int picked) {
                if (target)
                    target->requestIndex(picked);
            },
            primaryCount, controller->items().mid(primaryCount));
    }
    controller->requestIndex(index);
    return nullptr;
}

} // namespace

std::optional<MainNavBadge> resolveOverflowBadge(const QList<MainNavItem>& overflow, const MainNavBadges& badges)
{
    // Kept apart from the sum because a badge may carry a count of 0: such a badge still makes the
    // overflow entry show one, with the sum 0.
    bool any = false;
    int sum = 0;
    for (const MainNavItem& item : overflow) {
        const auto badge = badgeOf(badges, item.type);
        if (!badge)
            continue;
        any = true;
        // Counts of 3 and 2 and one badge without a count give 3 + 2 + 1 = 6.
        sum += badge->count.value_or(1);
    }
    if (!any)
        return std::nullopt;
    return MainNavBadge{MainNavBadgeTone::error, sum, std::nullopt};
}

int railSlotCount(int height, int topInset, int bottomInset)
{
    // At a height of 800 without insets, 800 - 165 - 32 leaves 603, and 603 / 90 rounds down to 6
    // slots. A very low rail gives a negative number, which railPrimaryCount has to cope with.
    return int(std::floor(double(height - 165 - (topInset + bottomInset + 32)) / 90.0));
}

int railPrimaryCount(int itemCount, int slotCount)
{
    if (itemCount <= slotCount)
        return itemCount;
    // One slot is given up for the overflow entry: 8 items in 6 slots show 5 tabs and "Mehr". Zero
    // or negative slots are raised to 1, so one tab remains visible. The lower bound is min(1,
    // itemCount) because std::clamp requires it not to exceed the upper one, which would happen
    // with no items.
    return std::clamp(slotCount - 1, std::min(1, itemCount), itemCount);
}

int bottomBarPrimaryCount(int width, int itemCount)
{
    // With the overflow entry the 4 tabs make 5 cells, the same number that is still shown in full
    // on a narrow bar.
    return width < 800 && itemCount > 5 ? 4 : itemCount;
}

std::optional<int> bottomBarIndexAt(qreal x, qreal width, int count)
{
    // Rules out the division by zero below and a clamp whose upper bound would be -1.
    if (width <= 0 || count <= 0)
        return std::nullopt;
    // On a bar 400 wide with 5 cells, x = 170 gives 2.125 and so cell 2. x = 400 would give 5, one
    // past the end, and an x left of the bar a negative cell; the clamp brings both back to the
    // nearest cell.
    return std::clamp(int(std::floor(x / width * count)), 0, count - 1);
}

// --- NavDestination ---

NavDestination::NavDestination(Symbol icon, const QString& label, std::optional<MainNavBadge> badge, bool selected,
                               QWidget* parent)
    : ClickableSurface(parent), label_(label), selected_(selected)
{
    setObjectName(u"NavDestination:"_s + label);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the widget when the pointer enters or leaves, which paintEvent needs to
    // show and remove the highlight.
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    // This fixed area is also what paintEvent measures the pill from, so changing its size changes
    // the indicator too.
    iconArea_ = new QWidget(this);
    iconArea_->setFixedSize(56, 32);
    auto* iconRow = new QHBoxLayout(iconArea_);
    iconRow->setContentsMargins(0, 0, 0, 0);
    badge_ = new NavigationBadge(badge, new IconL(icon, ThemeHelpers::onPrimary()));
    iconRow->addWidget(badge_, 0, Qt::AlignCenter);
    column->addWidget(iconArea_, 0, Qt::AlignHCenter);
    auto* text = new QLabel(label, this);
    TextStyle style = ThemeHelpers::bodyMediumOnPrimary();
    // The weight is fixed at construction; a change of selection reaches the label because the
    // owner builds new destinations.
    if (selected)
        style.font.setWeight(QFont::DemiBold);
    style.applyTo(*text);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
}

void NavDestination::paintEvent(QPaintEvent*)
{
    if (!selected_ && !isHighlighted())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The icon area is a direct child, so its geometry is already in this widget's coordinates.
    // The radius of 16 is half its height of 32, which makes the ends fully round.
    const QRectF pill = QRectF(iconArea_->geometry());
    if (selected_) {
        painter.setBrush(ThemeHelpers::theme().navigationRail.indicator);
        painter.drawRoundedRect(pill, 16, 16);
    }
    // Drawn after the indicator and translucent, so a selected destination under the pointer shows
    // both.
    if (isHighlighted()) {
        painter.setBrush(ThemeHelpers::white(0.08));
        painter.drawRoundedRect(pill, 16, 16);
    }
}

// --- LockRailButton ---

LockRailButton::LockRailButton(std::function<void()> onTap, QWidget* parent)
    : ClickableSurface(std::move(onTap), parent)
{
    setObjectName(u"LockRailButton"_s);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedWidth(80);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 16, 8, 16);
    column->setSpacing(4);
    column->addWidget(new PracticeIcon(kLockSymbol, 26, ThemeHelpers::onPrimary()), 0, Qt::AlignHCenter);
    auto* text = new QLabel(u"Sperren"_s, this);
    TextStyle style = ThemeHelpers::bodySmall().withColor(ThemeHelpers::onPrimary());
    style.font.setWeight(QFont::DemiBold);
    style.applyTo(*text);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
}

// Lets code trigger the button by the same path as a real click.
void LockRailButton::tap()
{
    click();
}

void LockRailButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = ThemeHelpers::onPrimary();
    border.setAlphaF(0.22);
    painter.setPen(QPen(border, 1));
    painter.setBrush(isHighlighted() ? ThemeHelpers::black(0.12) : QColor(Qt::transparent));
    // Moving the edges in by half a pixel keeps the 1 wide pen wholly inside the widget; on the
    // bare rectangle its outer half would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

// --- PracticeNavigationRail ---

PracticeNavigationRail::PracticeNavigationRail(MainTabController* controller, MainNavBadges badges,
                                               int heldAppointmentMailsCount, bool currentAccessNeedsPinSetup,
                                               NavigationRailServices services, QWidget* parent)
    : QWidget(parent), controller_(controller), badges_(std::move(badges)),
      heldAppointmentMailsCount_(heldAppointmentMailsCount), currentAccessNeedsPinSetup_(currentAccessNeedsPinSetup),
      services_(std::move(services))
{
    setObjectName(u"PracticeNavigationRail"_s);
    setFixedWidth(std::max(104, ThemeHelpers::theme().navigationRail.minWidth));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);
    destinationsBox_ = new QWidget(this);
    auto* list = new QVBoxLayout(destinationsBox_);
    list->setContentsMargins(0, 0, 0, 16);
    list->setSpacing(4);
    column->addWidget(destinationsBox_);
    // The stretch takes the spare height, keeping the destinations at the top and the help and
    // lock buttons at the bottom.
    column->addStretch(1);
    auto* help = new HelpButton({.backgroundColor = ThemeHelpers::secondaryColor()}, this);
    if (services_.hints.memory && !services_.assistantAbsent) {
        helpHint_ = new KiHelpHint(help, services_.hints, this);
        helpHint_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        column->addWidget(helpHint_, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(help, 0, Qt::AlignHCenter);
    }
    // The flag can change without new figures arriving, so it triggers a rebuild of its own, in
    // which the hint at the messages entry is decided again.
    if (services_.heldMailTriggeredByUser)
        heldMailFlag_ = services_.heldMailTriggeredByUser->addListener([this] { rebuild(); });
    column->addSpacing(24);
    lock_ = new LockRailButton([this] { lockDevice(); }, this);
    auto* lockBox = new QHBoxLayout;
    lockBox->setContentsMargins(8, 0, 8, 8);
    lockBox->addWidget(lock_, 0, Qt::AlignHCenter);
    column->addLayout(lockBox);
    if (controller_)
        connect(controller_, &MainTabController::activeIndexChanged, this, [this] { rebuild(); });
    // Comes last because it fills destinationsBox_. The height is not yet the one the parent
    // layout will give, so this first count is provisional and resizeEvent corrects it.
    rebuild();
}

bool PracticeNavigationRail::overflows() const
{
    return controller_ && primaryCount_ < controller_->items().size();
}

int PracticeNavigationRail::selectedIndex() const
{
    return controller_ ? selectedFor(controller_->activeIndex(), primaryCount_, overflows()) : -1;
}

void PracticeNavigationRail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the number of primary tabs changes, not at every step of a resize. With 8
    // items, heights from 737 to 826 all give 6 slots and 5 tabs; at 827 a seventh slot fits and
    // the rail is rebuilt.
    if (controller_ && railPrimaryCount(int(controller_->items().size()), railSlotCount(height())) != primaryCount_)
        rebuild();
}

void PracticeNavigationRail::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeHelpers::primaryColor());
}

void PracticeNavigationRail::setFigures(MainNavBadges badges, int heldAppointmentMailsCount,
                                        bool currentAccessNeedsPinSetup)
{
    badges_ = std::move(badges);
    heldAppointmentMailsCount_ = heldAppointmentMailsCount;
    currentAccessNeedsPinSetup_ = currentAccessNeedsPinSetup;
    rebuild();
}

void PracticeNavigationRail::rebuild()
{
    // Deletes the slots, not destinations_: a slot is either the destination itself or the hint
    // wrapped around it, so deleting both lists could free a destination twice. A deleted widget
    // leaves its layout by itself, and heldMailsHint_ becomes null with its hint.
    for (QWidget* slot : std::as_const(destinationSlots_))
        delete slot;
    destinationSlots_.clear();
    destinations_.clear();
    if (!controller_)
        return;
    const QList<MainNavItem>& items = controller_->items();
    // Must be set before selectedIndex() and overflows() are called, since both read it.
    primaryCount_ = railPrimaryCount(int(items.size()), railSlotCount(height()));
    const int selected = selectedIndex();
    auto* list = static_cast<QVBoxLayout*>(destinationsBox_->layout());
    for (int i = 0; i < primaryCount_; ++i) {
        const MainNavItem& item = items[i];
        auto* destination = new NavDestination(item.icon, item.label, badgeOf(badges_, item.type), i == selected);
        destinations_ << destination;
    }
    if (overflows()) {
        destinations_ << new NavDestination(kMoreSymbol, kMoreLabel,
                                            resolveOverflowBadge(items.mid(primaryCount_), badges_),
                                            selected == primaryCount_);
    }
    // The introduction needs all of these at once: a hint memory, the raised flag and at least one
    // mail still held. Once the count falls to 0, the next rebuild leaves it out.
    const bool heldMailsIntro = services_.hints.memory && services_.heldMailTriggeredByUser
        && services_.heldMailTriggeredByUser->value() && heldAppointmentMailsCount_ > 0;
    for (int i = 0; i < destinations_.size(); ++i) {
        QWidget* slot = destinations_[i];
        // The limit to primary positions matters: at the overflow entry's position, items[i] is
        // the first hidden tab, and if that were the communication tab the hint would be put
        // around "Mehr".
        if (heldMailsIntro && i < primaryCount_ && items[i].type == MainNavItemType::communication) {
            heldMailsHint_ = new HeldMailsHint(true, destinations_[i], services_.hints);
            slot = heldMailsHint_;
        }
        destinationSlots_ << slot;
        list->addWidget(slot);
        // The click carries the position, not the tab, and select() interprets it with the current
        // primaryCount_. That holds because every change of the count replaces the destinations
        // and their callbacks.
        destinations_[i]->setOnClick([this, i] { select(i); });
    }
}

void PracticeNavigationRail::select(int index)
{
    // A direct tab pick returns null and leaves sheet_ as it was. sheet_ is a QPointer and the
    // dialog deletes itself on closing, so it becomes null without being reset here.
    if (QDialog* sheet = selectDestination(this, controller_, index, overflows(), primaryCount_, badges_))
        sheet_ = sheet;
}

void PracticeNavigationRail::lockDevice()
{
    if (!services_.appLock)
        return;
    if (currentAccessNeedsPinSetup_) {
        if (services_.toasts)
            services_.toasts->logWarning(this, services_.appLock->state().missingCurrentAccessPinMessage());
        // Returns even when there is no toast service to show the warning: without a PIN the
        // device is not locked in either case.
        return;
    }
    services_.appLock->lock();
}

// --- PracticeBottomNavigationBar ---

PracticeBottomNavigationBar::PracticeBottomNavigationBar(MainTabController* controller, MainNavBadges badges,
                                                         QWidget* parent)
    : QWidget(parent), controller_(controller), badges_(std::move(badges))
{
    setObjectName(u"PracticeBottomNavigationBar"_s);
    setFixedHeight(kHeight);
    // Set on the bar itself, because the destinations are made transparent to the mouse and the
    // pointer counts as being over the bar.
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (controller_)
        connect(controller_, &MainTabController::activeIndexChanged, this, [this] { rebuild(); });
    rebuild();
}

bool PracticeBottomNavigationBar::overflows() const
{
    return controller_ && primaryCount_ < controller_->items().size();
}

int PracticeBottomNavigationBar::selectedIndex() const
{
    return controller_ ? selectedFor(controller_->activeIndex(), primaryCount_, overflows()) : -1;
}

void PracticeBottomNavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // As in the rail, only a changed count leads to a rebuild; with more than 5 items that happens
    // on crossing a width of 800.
    if (controller_ && bottomBarPrimaryCount(width(), int(controller_->items().size())) != primaryCount_)
        rebuild();
}

void PracticeBottomNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeHelpers::primaryColor());
}

void PracticeBottomNavigationBar::rebuild()
{
    for (NavDestination* destination : std::as_const(destinations_))
        delete destination;
    destinations_.clear();
    if (!controller_)
        return;
    const QList<MainNavItem>& items = controller_->items();
    // Comes before selectedIndex() and overflows(), which read the new count.
    primaryCount_ = bottomBarPrimaryCount(width(), int(items.size()));
    const int selected = selectedIndex();
    for (int i = 0; i < primaryCount_; ++i) {
        const MainNavItem& item = items[i];
        destinations_ << new NavDestination(item.icon, item.label, badgeOf(badges_, item.type), i == selected);
    }
    if (overflows()) {
        destinations_ << new NavDestination(kMoreSymbol, kMoreLabel,
                                            resolveOverflowBadge(items.mid(primaryCount_), badges_),
                                            selected == primaryCount_);
    }
    // The overflow entry is in the list by now, so it gets its position and callback like the
    // tabs. Being transparent to the mouse, the destinations let real taps through to
    // mouseReleaseEvent.
    for (int i = 0; i < destinations_.size(); ++i) {
        // The bar's own tap layer decides between destinations; a tap on a destination's icon or label
        // reaches the destination, which answers for itself.
        destinations_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(destinations_[i]);
        destinations_[i]->setOnClick([this, i] { select(i); });
    }
}

void PracticeBottomNavigationBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The cell count includes the overflow entry, so the last cell opens the sheet when there is
    // one.
    if (const auto index = bottomBarIndexAt(event->position().x(), width(), int(destinations_.size())))
        select(*index);
}

void PracticeBottomNavigationBar::select(int index)
{
    if (QDialog* sheet = selectDestination(this, controller_, index, overflows(), primaryCount_, badges_))
        sheet_ = sheet;
}

// --- More sheet ---

QColor MoreNavigationSheet::activeRowBackground()
{
    return ThemeHelpers::white(0.08);
}

MoreNavigationSheet::MoreNavigationSheet(int activeIndex, const MainNavBadges& badges, int firstOverflowIndex,
                                         const QList<MainNavItem>& overflow, QWidget* parent)
    : QWidget(parent), firstOverflowIndex_(firstOverflowIndex)
{
    setObjectName(u"MoreNavigationSheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto* title = new QLabel(kMoreLabel, this);
    ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary()).applyTo(*title);
    title->setContentsMargins(16, 8, 16, 4);
    column->addWidget(title);
    for (int i = 0; i < overflow.size(); ++i) {
        const MainNavItem& item = overflow[i];
        const bool active = firstOverflowIndex + i == activeIndex;
        // The tab index, not the row number: with 5 primary tabs the first row stands for tab 5.
        // It is captured by value, so each row keeps its own.
        const int index = firstOverflowIndex + i;
        auto* row = new ClickableSurface([this, index] { emit picked(index); }, this);
        row->setCursor(Qt::PointingHandCursor);
        // Only the active row fills its background, using the palette's Window colour set below;
        // the others let the dialog's colour show through.
        row->setAutoFillBackground(active);
        if (active) {
            QPalette palette = row->palette();
            palette.setColor(QPalette::Window, activeRowBackground());
            row->setPalette(palette);
        }
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 16, 12);
        line->setSpacing(16);
        line->addWidget(new NavigationBadge(badgeOf(badges, item.type), new IconL(item.icon, ThemeHelpers::onPrimary())));
        auto* label = new QLabel(item.label, row);
        TextStyle style = ThemeHelpers::bodyMediumOnPrimary();
        style.font.setWeight(active ? QFont::DemiBold : QFont::Normal);
        style.applyTo(*label);
        line->addWidget(label, 1);
        column->addWidget(row);
        rows_.append({row, label, active});
    }
}

QDialog* showMoreNavigationSheet(QWidget* context, int activeIndex, const MainNavBadges& badges,
                                 std::function<void(int)> onSelected, int firstOverflowIndex,
                                 const QList<MainNavItem>& overflow)
{
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new QDialog(window, Qt::FramelessWindowHint | Qt::Dialog);
    dialog->setObjectName(u"MoreNavigationSheetDialog"_s);
    // The caller does not own the dialog and should hold it in a guarded pointer, as the rail and
    // the bar do with sheet_.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, ThemeHelpers::primaryColor());
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new MoreNavigationSheet(activeIndex, badges, firstOverflowIndex, overflow, dialog);
    layout->addWidget(sheet);
    QObject::connect(sheet, &MoreNavigationSheet::picked, dialog, [dialog, onSelected](int index) {
        // Closing first takes the sheet off the screen before the tab change runs. The deletion
        // that closing brings is deferred to the event loop, so this callback and its captured
        // onSelected are still valid on the next lines.
        dialog->close();
        if (onSelected)
            onSelected(index);
    });
    dialog->adjustSize();
    if (window) {
        const QRect area = window->geometry();
        // In a window 600 high the limit is 510: a sheet that wants 700 gets 510 and starts 90
        // below the window's top, one that wants 300 keeps it and starts at 300.
        const int height = std::min(dialog->sizeHint().height(), int(area.height() * 0.85));
        // The dialog is a frameless top-level window, so it is placed in the same screen
        // coordinates that window->geometry() gives. Without a window it keeps the size from
        // adjustSize().
        dialog->setGeometry(area.x(), area.y() + area.height() - height, area.width(), height);
    }
    // Returns at once instead of waiting for the pick, which arrives later through the picked
    // signal.
    dialog->open();
    return dialog;
}
