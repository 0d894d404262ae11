/*
 * Draws one person as a card that is rebuilt whole whenever its cooldown state has to change.
 * render creates the avatar, the title and a CooldownBuilder, which calls buildStatus with the
 * time remaining to get the line below the name. When that time reaches zero on a card drawn as
 * cooling, buildStatus queues another render. renderedInCooldown_ links the two by recording which
 * form the present card has.
 */
#include "app/ui/office/screens/lock/lock_tile.h"

#include <array>

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/entities/therapist.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/images/image_network.h"
#include "app/ui/shared/views/pin/cooldown_builder.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

constexpr Symbol kPerson{0xE7FD};
constexpr int kAvatarSize = 112;
constexpr int kRingWidth = 5;

// The picture (or the fill with a person symbol) inside a ring of the tile's colour.
class LockAvatar final : public QWidget {
public:
    LockAvatar(const std::optional<QString>& imageUrl, QColor ring, QColor fill) : ring_(ring), fill_(fill)
    {
        setFixedSize(kAvatarSize, kAvatarSize);
        if (imageUrl && !imageUrl->isEmpty()) {
            // The picture fits within the ring: 112 - 2 * 5 = 102 pixels, and a corner radius of
            // 51 makes it a circle.
            const int inner = kAvatarSize - 2 * kRingWidth;
            auto* image = new ImageNetwork(*imageUrl, kPerson,
                                           {.width = inner, .height = inner, .borderRadius = inner / 2.0}, this);
            image->setGeometry(kRingWidth, kRingWidth, inner, inner);
            hasImage_ = true;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half its width is taken off each side to keep the ring
        // from being cut at the widget's edge.
        const QRectF outer = QRectF(rect()).adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0,
                                                     -kRingWidth / 2.0);
        if (!hasImage_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill_);
            painter.drawEllipse(outer);
            PracticeIcon::paint(painter, QRectF(rect()), kPerson, 56, ThemeHelpers::onPrimary());
        }
        // The ring comes last and covers the outer edge of the fill.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(ring_, kRingWidth));
        painter.drawEllipse(outer);
    }

private:
    QColor ring_;
    QColor fill_;
    bool hasImage_ = false;
};

} // namespace

// The clock and the scheduler are held by pointer and must outlive the tile.
LockTile::LockTile(Options options, const Clock& clock, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), clock_(&clock), scheduler_(&scheduler)
{
    setObjectName(QStringLiteral("LockTile"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    render();
}

QString LockTile::statusText() const
{
    return statusText_;
}

void LockTile::render()
{
    // Never called from inside the card: it can go at once, with its countdown.
    delete card_;
    card_ = nullptr;
    status_ = nullptr;
    const bool cooling = isInCooldown();
    // Set before the CooldownBuilder is created, because buildStatus reads it.
    renderedInCooldown_ = cooling;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch();
    column->addWidget(new LockAvatar(options_.imageUrl, options_.tileColor,
                                     options_.avatarFillColor.value_or(ThemeHelpers::primaryColor())),
                      0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(new TextTitleMedium(options_.title, {.textAlign = Qt::AlignHCenter,
                                                           .maxLines = 2,
                                                           .overflow = TextOverflow::ellipsis,
                                                           .color = ThemeHelpers::onPrimary()}));
    column->addSpacing(4);
    status_ = new CooldownBuilder(
        options_.attempts.cooldownUntil,
        [this](std::chrono::microseconds remaining) { return buildStatus(remaining); }, *clock_, *scheduler_);
    column->addWidget(status_, 0, Qt::AlignHCenter);
    column->addStretch();

    // A waiting person's card is more translucent than one that can be tapped.
    Section::Options card{.padding = QMargins(16, 16, 16, 16), .alpha = cooling ? 133 : 215};
    if (options_.inCharge)
        card.borderColor = ThemeHelpers::secondaryColor();
    // A cooling card gets no tap handler at all.
    if (!cooling && options_.onTap) {
        card.onTap = [this] {
            // The cooldown may have ended or begun since the tile was drawn.
            if (!isInCooldown() && options_.onTap)
                options_.onTap();
        };
    }
    card_ = new Section(content, card);
    if (cooling)
        card_->setCursor(Qt::ForbiddenCursor);
    layout()->addWidget(card_);
}

// Builds the line for the time remaining and keeps the same text in statusText_ for statusText().
// A running wait takes precedence over failed attempts, and those over the subtitle.
QWidget* LockTile::buildStatus(std::chrono::microseconds remaining)
{
    if (remaining > std::chrono::microseconds(0)) {
        // Rounds up to whole seconds: 19.2 s shows as 20, and the last microsecond still shows as
        // 1, never 0.
        const qint64 seconds = (remaining.count() + 999'999) / 1'000'000;
        statusText_ = QStringLiteral("Warte %1s").arg(seconds);
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 2, 0, 0);
        column->addWidget(new TextBodyMedium(statusText_, {.textAlign = Qt::AlignHCenter, .color = lockWarningColor()}));
        return box;
    }
    // render deletes the card that contains the CooldownBuilder now calling this function, so it
    // has to wait for the event loop. The call is dropped if the tile is destroyed first.
    if (renderedInCooldown_) {
        // The wait is over: the card becomes tappable and opaque again.
        QMetaObject::invokeMethod(this, [this] {
            // Several calls may be queued; the first render clears the flag and the others then do
            // nothing.
            if (renderedInCooldown_ && !isInCooldown())
                render();
        }, Qt::QueuedConnection);
    }
    const int failed = options_.attempts.failedAttempts;
    if (failed > 0) {
        statusText_ = failed == 1 ? QStringLiteral("1 Fehlgeschlagener Login")
                                  : QStringLiteral("%1 Fehlgeschlagene Logins").arg(failed);
        return new StatusPill(statusText_, lockWarningColor(), {}, *scheduler_);
    }
    statusText_ = options_.subtitle;
    return new TextBodyMedium(options_.subtitle,
                              {.textAlign = Qt::AlignHCenter,
                               .color = ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), qRound(255 * 0.78))});
}
