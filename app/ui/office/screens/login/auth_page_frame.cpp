/*
 * Lays a page out in layers: the widget paints the gradient, a transparent scroll area covers it,
 * and in its middle stands a card holding the logo and the layout that pages fill. New content
 * there causes a layout request, which the card answers by fixing its own height; what exceeds the
 * window is then scrolled. clearBody empties just the pages' part, so logo and card stay while a
 * page rebuilds its content.
 */
#include "app/ui/office/screens/login/auth_page_frame.h"

#include <QGraphicsDropShadowEffect>
#include <QLayoutItem>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/brand.h"

namespace {

constexpr qreal kCardRadius = 32;

class AuthCard final : public QWidget {
public:
    AuthCard()
    {
        setFixedWidth(AuthPageFrame::kCardWidth);
        // As tall as its content: a short window scrolls instead of squeezing the card.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The corners outside the rounded path stay unpainted, so the gradient behind shows
        // through them.
        setAttribute(Qt::WA_TranslucentBackground);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(32);
        shadow->setOffset(0, 8);
        shadow->setColor(ThemeHelpers::black(0.35));
        setGraphicsEffect(shadow);
    }

protected:
    // The width is fixed, so the height is what the content needs at that width. Wrapped texts need more
    // than the layout's plain size hint, and without this the buttons below them were squeezed.
    bool event(QEvent* event) override
    {
        // The base class handles the event first; the height is worked out afterwards. layout() is
        // null until the frame's constructor has given the card its layout.
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest && layout()) {
            const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(AuthPageFrame::kCardWidth)
                                                             : layout()->totalSizeHint().height();
            // setFixedHeight sets both limits and can itself lead to another layout request.
            // Comparing first ends that round once the height has settled.
            if (needed != minimumHeight() || needed != maximumHeight())
                setFixedHeight(needed);
        }
        return handled;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        painter.fillPath(path, ThemeHelpers::primaryContainer());
    }
};

} // namespace

AuthPageFrame::AuthPageFrame(QWidget* parent) : QWidget(parent)
{
    auto* scroll = new QScrollArea(this);
    // The content grows with the viewport, which gives the stretches around the card room to
    // centre it. Without this it would keep its own size and not fill the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* centred = new QVBoxLayout(content);
    centred->setContentsMargins(16, 16, 16, 16);
    // This stretch and the one after the card share the spare height, and shrink to nothing when
    // the card is taller than the page.
    centred->addStretch();
    card_ = new AuthCard;
    centred->addWidget(card_, 0, Qt::AlignHCenter);
    centred->addStretch();
    scroll->setWidget(content);

    auto* cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(AuthPageFrame::kCardPadding, AuthPageFrame::kCardPadding,
                                   AuthPageFrame::kCardPadding, AuthPageFrame::kCardPadding);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(new TitleLogo(true));
    cardLayout->addSpacing(16);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    cardLayout->addLayout(body_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

void AuthPageFrame::clearBody()
{
    // takeAt hands the item to the caller but not the widget in it, so the two are deleted
    // separately.
    while (QLayoutItem* item = body_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the page at once (a button of it may still be running its click), deleted later.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

void AuthPageFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Built at every paint from the current height, so the end colour stays at the bottom edge
    // after a resize.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, ThemeHelpers::secondaryColor());
    gradient.setColorAt(1, ThemeHelpers::primaryColor());
    painter.fillRect(rect(), gradient);
}
