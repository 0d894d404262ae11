#pragma once

// The main tabs' navigation: a vertical rail (landscape, the desktop) or a bottom bar (portrait). When
// there is not room for every tab both keep the first ones and gather the rest behind "Mehr", which opens
// a sheet listing them. Every tab icon carries its NavigationBadge. The rail also holds the help button
// and the lock button that hands the device back to the lock screen.

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QDialog>
#include <QPointer>

#include "app/ui/office/main/main_nav_item.h"
#include "app/ui/shared/main/main_nav_badge.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/hints/one_time_hint.h"
#include "platform/reactive/change_notifier.h"

class AppLockService;
class MainTabController;
class NavigationBadge;
class QLabel;
class ToastService;

using MainNavBadges = std::map<MainNavItemType, MainNavBadge>;

// The "Mehr" entry's badge: the error tone with the overflow items' counts added up (a badge without a
// count counts 1); none when no overflow item has a badge.
std::optional<MainNavBadge> resolveOverflowBadge(const QList<MainNavItem>& overflow, const MainNavBadges& badges);
// How many destinations fit a rail of `height` (each 90 high, 165 for help and lock, 32 of padding).
int railSlotCount(int height, int topInset = 0, int bottomInset = 0);
// The rail's primary items: all when they fit, else slots − 1 (at least 1, at most all) before "Mehr".
int railPrimaryCount(int itemCount, int slotCount);
// The bottom bar overflows below 800 wide with more than 5 items, and then shows the first 4.
int bottomBarPrimaryCount(int width, int itemCount);
// The destination under a tap at `x` of a bar `width` wide with `count` equal cells.
std::optional<int> bottomBarIndexAt(qreal x, qreal width, int count);

// One destination: the icon with its badge over the label; the selected one on the indicator.
class NavDestination final : public ClickableSurface {
    Q_OBJECT
public:
    NavDestination(Symbol icon, const QString& label, std::optional<MainNavBadge> badge, bool selected,
                   QWidget* parent = nullptr);

    QString label() const { return label_; }
    bool isSelected() const { return selected_; }
    NavigationBadge* badge() const { return badge_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool selected_;
    NavigationBadge* badge_;
    QWidget* iconArea_;
};

// "Sperren": the lock symbol over the label, 80 wide, in a rounded outline.
class LockRailButton final : public ClickableSurface {
    Q_OBJECT
public:
    explicit LockRailButton(std::function<void()> onTap, QWidget* parent = nullptr);

    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the rail's lock button works with; either may be null (then the button does nothing). The hints
// introduce the help button and the held appointment mails; without a hint memory none shows.
struct NavigationRailServices {
    std::shared_ptr<AppLockService> appLock;
    std::shared_ptr<ToastService> toasts;
    OneTimeHint::Services hints;
    // Raised when a user action made the backend hold an appointment mail.
    std::shared_ptr<ValueNotifier<bool>> heldMailTriggeredByUser;
    // No assistant on this installation: the hint that promises one is not placed.
    bool assistantAbsent = false;
};

class PracticeNavigationRail final : public QWidget {
    Q_OBJECT
public:
    PracticeNavigationRail(MainTabController* controller, MainNavBadges badges, int heldAppointmentMailsCount,
                           bool currentAccessNeedsPinSetup, NavigationRailServices services, QWidget* parent = nullptr);

    QList<NavDestination*> destinations() const { return destinations_; }
    // The selected destination's position (the "Mehr" entry's while the active tab is in the overflow);
    // -1 when none.
    int selectedIndex() const;
    int primaryCount() const { return primaryCount_; }
    bool overflows() const;
    LockRailButton* lockButton() const { return lock_; }
    // Picks the destination at `index` as a click would.
    void select(int index);
    // The more sheet this rail opened last, while it is open.
    QDialog* openSheet() const { return sheet_; }

    // Lock: a person without PIN is warned instead (the lock screen could not let them back in).
    void lockDevice();
    // New figures: the destinations are built again, the help button (and its hint) stays.
    void setFigures(MainNavBadges badges, int heldAppointmentMailsCount, bool currentAccessNeedsPinSetup);
    // The hint at the help button, and the one at the messages entry while it may show.
    OneTimeHint* helpHint() const { return helpHint_; }
    OneTimeHint* heldMailsHint() const { return heldMailsHint_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QPointer<MainTabController> controller_;
    OneTimeHint* helpHint_ = nullptr;
    QPointer<OneTimeHint> heldMailsHint_;
    QList<QWidget*> destinationSlots_;
    Subscription heldMailFlag_;
    MainNavBadges badges_;
    int heldAppointmentMailsCount_;
    bool currentAccessNeedsPinSetup_;
    NavigationRailServices services_;
    QWidget* destinationsBox_;
    QList<NavDestination*> destinations_;
    LockRailButton* lock_;
    int primaryCount_ = -1;
    QPointer<QDialog> sheet_;
};

class PracticeBottomNavigationBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 72;

    PracticeBottomNavigationBar(MainTabController* controller, MainNavBadges badges, QWidget* parent = nullptr);

    QList<NavDestination*> destinations() const { return destinations_; }
    int selectedIndex() const;
    int primaryCount() const { return primaryCount_; }
    bool overflows() const;
    void select(int index);
    QDialog* openSheet() const { return sheet_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The tap layer: equal-width cells, whatever each destination's own width.
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();

    QPointer<MainTabController> controller_;
    MainNavBadges badges_;
    QList<NavDestination*> destinations_;
    int primaryCount_ = -1;
    QPointer<QDialog> sheet_;
};

// The sheet's list: one row per overflow item, the active one bold on white at 8 %.
class MoreNavigationSheet final : public QWidget {
    Q_OBJECT
public:
    MoreNavigationSheet(int activeIndex, const MainNavBadges& badges, int firstOverflowIndex,
                        const QList<MainNavItem>& overflow, QWidget* parent = nullptr);

    struct SheetRow {
        QWidget* widget;
        QLabel* label;
        bool active;
    };
    const QList<SheetRow>& rows() const { return rows_; }
    static QColor activeRowBackground();

signals:
    // The tab index of the row tapped.
    void picked(int index);

private:
    QList<SheetRow> rows_;
    int firstOverflowIndex_;
};

// Opens the more sheet at the bottom of `context`'s window (at most 85 % of its height). Tapping a row
// closes it, then calls `onSelected` with that tab's index. Answers the open dialog.
QDialog* showMoreNavigationSheet(QWidget* context, int activeIndex, const MainNavBadges& badges,
                                 std::function<void(int)> onSelected, int firstOverflowIndex,
                                 const QList<MainNavItem>& overflow);
