/*
 * Builds the locked view as a scrolling column of heading, tile grid and logout button over a
 * backdrop that the screen paints itself. Each change of state discards the tiles and creates new
 * ones, which the grid then adopts and arranges. The grid takes its column count and tile shape
 * from the screen's width but its pixel sizes from its own. Taps travel from a tile through the
 * stored callbacks to the owner; nothing is unlocked here.
 */
#include "app/ui/office/screens/lock/lock_screen.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/data/entities/user_role.h"
#include "app/ui/office/screens/lock/lock_backdrop.h"
#include "app/ui/office/screens/lock/lock_clock_overlay.h"
#include "app/ui/office/screens/lock/lock_tile.h"
#include "app/ui/office/screens/lock/lock_tile_layout.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr Symbol kLogout{0xE9BA};
constexpr int kGap = 16;
constexpr int kMaxContentWidth = 1200;

} // namespace

// The tiles in centred rows; the column count and the tile height follow the width of `screen`.
class LockTileGrid final : public QWidget {
public:
    explicit LockTileGrid(QWidget* screen) : screen_(screen)
    {
        // The layout has to ask heightForWidth, since narrower tiles are also lower and the column
        // count changes the number of rows.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Takes over the tiles as children and positions them before showing them, so none appears at
    // a default place first. The previous tiles are not deleted here; rebuildTiles has already
    // scheduled that.
    void setTiles(QList<LockTile*> tiles)
    {
        tiles_ = std::move(tiles);
        for (LockTile* tile : tiles_)
            tile->setParent(this);
        place();
        for (LockTile* tile : tiles_)
            tile->show();
        updateGeometry();
    }

    // Measured on the whole screen, not on the grid, which margins and kMaxContentWidth make
    // narrower.
    int columns() const { return lockColumnsForWidth(screen_->width()); }
    QList<int> rowCounts() const { return lockTileRowCounts(int(tiles_.size()), columns()); }

    QSize tileSize(int width) const
    {
        const int c = columns();
        // Only the gaps between columns are subtracted: 1200 wide with 4 columns gives (1200 - 48)
        // / 4 = 288, and at an aspect ratio of 0.9 a height of 320. The minimum of 1 keeps very
        // narrow widths from giving negative sizes.
        const int tileWidth = std::max(1, (width - (c - 1) * kGap) / c);
        return {tileWidth, int(tileWidth / lockTileAspectRatio(screen_->width()))};
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const qsizetype rows = rowCounts().size();
        // Without rows the gap term would be -kGap, so an empty grid returns 0.
        return rows == 0 ? 0 : int(rows * tileSize(width).height() + (rows - 1) * kGap);
    }
    QSize sizeHint() const override { return {kMaxContentWidth, heightForWidth(kMaxContentWidth)}; }

    void place()
    {
        const QSize tile = tileSize(width());
        const QList<int> rows = rowCounts();
        int index = 0;
        int y = 0;
        for (const int inRow : rows) {
            // Each row is centred by its own tile count. With 7 tiles in rows of 4 and 3 at 1200
            // wide, the second row takes 3 * 288 + 32 = 896 and starts at x = 152.
            const int rowWidth = inRow * tile.width() + (inRow - 1) * kGap;
            int x = (width() - rowWidth) / 2;
            for (int i = 0; i < inRow && index < tiles_.size(); ++i, ++index) {
                tiles_[index]->setGeometry(x, y, tile.width(), tile.height());
                x += tile.width() + kGap;
            }
            y += tile.height() + kGap;
        }
        // This may cause another resizeEvent, which calls place again. The height depends on
        // widths only, so the second run sets the same value and the chain ends.
        setFixedHeight(heightForWidth(width()));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    QWidget* screen_;
    QList<LockTile*> tiles_;
};

// The clock and the scheduler are kept as pointers and handed to every tile, so both must outlive
// the screen.
LockScreen::LockScreen(AppLockState state, QHash<QString, LockAttemptInfo> attempts, Callbacks callbacks,
                       const Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), attempts_(std::move(attempts)), callbacks_(std::move(callbacks)),
      clock_(&clock), scheduler_(&scheduler)
{
    setObjectName(QStringLiteral("LockScreen"));

    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(kGap, 0, kGap, 0);
    auto* columnWidget = new QWidget;
    columnWidget->setMaximumWidth(kMaxContentWidth);
    outer->addWidget(columnWidget);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, kGap, 0, kGap);
    column->setSpacing(0);
    // This stretch and the one at the end centre the column vertically while there is room to
    // spare; with more tiles they shrink and the area scrolls.
    column->addStretch();
    column->addWidget(new TextTitleLarge(QStringLiteral("Praxisgerät gesperrt"),
                                         {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::onPrimary()}));
    column->addSpacing(8);
    column->addWidget(new TextBodyLarge(QStringLiteral("Bitte Benutzer oder Therapeut auswählen und mit PIN entsperren."),
                                        {.textAlign = Qt::AlignHCenter,
                                         .color = ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), qRound(255 * 0.9))}));
    column->addSpacing(24);
    grid_ = new LockTileGrid(this);
    column->addWidget(grid_);
    column->addSpacing(24);
    logout_ = new ButtonOutlined(QStringLiteral("Stattdessen ausloggen"),
                                 {.onPressed =
                                      [this] {
                                          // Callbacks may be left empty, and calling an empty
                                          // std::function throws.
                                          if (callbacks_.logout)
                                              callbacks_.logout();
                                      },
                                  .icon = kLogout},
                                 scheduler);
    column->addWidget(logout_, 0, Qt::AlignHCenter);
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("LockScreenScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is what lets the grid reflow instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the content must all stay see-through, or they would hide
    // the backdrop painted by paintEvent.
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(content);
    // Has to follow setWidget, which switches the widget's automatic background fill on.
    content->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LockClockOverlay(scroll));
    // Needs grid_, so it comes after the content is built.
    rebuildTiles();
}

// Replaces every tile, even for a person who did not change, so pointers got earlier from tiles()
// or tileFor() must not be kept.
void LockScreen::setState(AppLockState state, QHash<QString, LockAttemptInfo> attempts)
{
    state_ = std::move(state);
    attempts_ = std::move(attempts);
    rebuildTiles();
}

void LockScreen::setBackdrop(QImage backdrop)
{
    backdrop_ = std::move(backdrop);
    update();
}

LockTile* LockScreen::tileFor(const QString& entityKey) const
{
    // tileKeys_ and tiles_ run in parallel: the same index means the same person.
    const qsizetype index = tileKeys_.indexOf(entityKey);
    return index < 0 ? nullptr : tiles_[index];
}

int LockScreen::columns() const
{
    return grid_->columns();
}

QList<int> LockScreen::rowCounts() const
{
    return grid_->rowCounts();
}

void LockScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // 0.35 is the least darkening; a bright page gets more.
    paintLockBackdrop(painter, rect(), backdrop_, 0.35);
}

void LockScreen::rebuildTiles()
{
    // Old tiles vanish at once but are deleted later, because a tap callback can lead to setState
    // while the tapped tile's code is still running.
    for (LockTile* tile : tiles_) {
        tile->hide();
        tile->deleteLater();
    }
    tiles_.clear();
    tileKeys_.clear();
    const QColor primary = ThemeHelpers::primaryColor();
    auto add = [this](const QString& key, LockTile::Options options) {
        // A key without recorded attempts yields a default LockAttemptInfo.
        options.attempts = attempts_.value(key);
        tiles_.append(new LockTile(std::move(options), *clock_, *scheduler_));
        tileKeys_.append(key);
    };

    if (const std::optional<UserProfile>& user = state_.authenticatedUser) {
        add(kAuthenticatedUserEntityKey, {.title = user->email,
                                          .subtitle = label(userRoleFromValue(user->role)),
                                          .imageUrl = user->imageUrl,
                                          .onTap =
                                              [this] {
                                                  if (callbacks_.unlockAuthenticatedUser)
                                                      callbacks_.unlockAuthenticatedUser();
                                              },
                                          .inCharge = state_.isAuthenticatedUserContext(),
                                          .tileColor = primary});
    }
    // The tap handler holds its own copy of the user, so it does not depend on state_, which
    // setState may replace.
    for (const UserProfile& user : state_.localUsers) {
        add(userProfileEntityKey(user.id),
            {.title = user.formattedName(),
             .subtitle = label(userRoleFromValue(user.role)),
             .imageUrl = user.imageUrl,
             .onTap =
                 [this, user] {
                     if (callbacks_.unlockLocalUser)
                         callbacks_.unlockLocalUser(user);
                 },
             .inCharge = state_.isLocalUserAccess() && state_.activeUserProfileId == user.id,
             .tileColor = primary});
    }
    for (const Therapist& therapist : state_.therapists) {
        if (!therapist.active)
            continue;
        const QColor color = lockTherapistColor(therapist.color);
        // The person in charge must have an id, since an unset id could otherwise match an unset
        // activeTherapistId.
        add(therapistEntityKey(therapist.id),
            {.title = therapist.formattedName(),
             .subtitle = QStringLiteral("Therapeut"),
             .imageUrl = therapist.imageUrl,
             .onTap =
                 [this, therapist] {
                     if (callbacks_.unlockTherapist)
                         callbacks_.unlockTherapist(therapist);
                 },
             .inCharge = therapist.id && state_.activeTherapistId == therapist.id,
             .tileColor = color,
             .avatarFillColor = ThemeHelpers::withAlpha(color, qRound(255 * 0.18))});
    }
    // Until this call the grid still lists the old tiles, so it must come before control returns
    // to the event loop, where they are deleted.
    grid_->setTiles(tiles_);
}
