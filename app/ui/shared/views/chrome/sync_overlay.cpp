/*
 * Lays an input-blocking layer with a progress card over a child widget while a sync is active,
 * and provides a separate logout screen. The progress service calls a listener that runs render(),
 * which reads the current state, fills the card and shows or hides the layer. render() also moves
 * the keyboard focus onto the layer and back, since the layer can stop keys only while it has the
 * focus. Child and layer share one rectangle, set by hand instead of by a layout. The logout
 * screen only paints, spins and absorbs pointer events.
 */
#include "app/ui/shared/views/chrome/sync_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/services/sync/sync_progress_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// A filled rounded card.
class Card final : public QWidget {
public:
    Card(const QColor& color, int radius, QWidget* parent) : QWidget(parent), color_(color), radius_(radius)
    {
        // Leaves the corners outside the rounded shape see-through, so the layer behind the card
        // shows there.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, color_);
    }

private:
    QColor color_;
    int radius_;
};

// A layer filled with one colour that keeps every pointer event from the widgets below, and, holding the
// focus while shown, every key and shortcut too.
class InputBarrier final : public QWidget {
public:
    InputBarrier(const QColor& color, QWidget* parent) : QWidget(parent), color_(color)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Pointer events that the card and its labels ignore travel up to this layer; the
        // attribute stops them from going on to its parent.
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool event(QEvent* event) override
    {
        // Qt sends this event to the focused widget before it matches shortcuts. Accepting it
        // turns the combination into an ordinary key press, which keyPressEvent() then swallows,
        // so Ctrl+S, for example, triggers no action below.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override { event->accept(); }
    void keyReleaseEvent(QKeyEvent* event) override { event->accept(); }
    bool focusNextPrevChild(bool) override { return true; } // Tab stays on the layer
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

private:
    QColor color_;
};

} // namespace

// Takes over the child by making itself the parent; a null child is allowed. With a null progress
// service the layer is never shown.
SyncOverlay::SyncOverlay(QWidget* child, std::shared_ptr<SyncProgressService> progress, Scheduler& scheduler,
                         QWidget* parent)
    : QWidget(parent), child_(child), progress_(std::move(progress))
{
    setObjectName(QStringLiteral("SyncOverlay"));
    if (child_)
        child_->setParent(this);

    layer_ = new InputBarrier(ThemeHelpers::withAlpha(ThemeHelpers::primaryColor(), 102), this);
    layer_->setObjectName(QStringLiteral("SyncOverlayLayer"));
    auto* outer = new QVBoxLayout(layer_);
    outer->setContentsMargins(32, 32, 32, 32);
    auto* card = new Card(ThemeHelpers::primaryColor(), 24, layer_);
    card->setMaximumWidth(520);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(0);
    title_ = new TextTitleLarge(SyncProgressState::defaultTitle(), {.textAlign = Qt::AlignHCenter}, card);
    column->addWidget(title_);
    column->addWidget(new HeightM(card));
    message_ = new TextBodyMedium(kDefaultMessage, {.textAlign = Qt::AlignHCenter}, {}, card);
    column->addWidget(message_);
    column->addWidget(new HeightL(card));
    QColor track = ThemeHelpers::onPrimary();
    track.setAlphaF(0.12f);
    // Starts without a value; render() supplies the real one before the layer is shown.
    bar_ = new LinearProgressBar(std::nullopt, track, ThemeHelpers::onPrimary(), 10, scheduler, card);
    column->addWidget(bar_);
    column->addWidget(new HeightS(card));
    counter_ = new TextBodyMedium(QString(), {.textAlign = Qt::AlignHCenter}, {}, card);
    column->addWidget(counter_);
    outer->addWidget(card, 0, Qt::AlignCenter);
    layer_->hide();

    if (progress_)
        listening_ = progress_->addListener([this] { render(); });
    // The sync may already be running, and the listener reports only later changes, so the current
    // state is drawn once here. This has to come after all card widgets exist, because render()
    // uses them without null checks.
    render();
}

SyncOverlay::~SyncOverlay() = default;

bool SyncOverlay::isActive() const
{
    return progress_ && progress_->state().isActive;
}

QString SyncOverlay::shownMessage() const
{
    return message_->text();
}

QString SyncOverlay::shownCounter() const
{
    return counter_->text();
}

void SyncOverlay::render()
{
    if (!isActive()) {
        // Must be read before hide(), because Qt takes the focus away from a widget that is being
        // hidden.
        const bool hadFocus = layer_->hasFocus();
        layer_->hide();
        // The focus goes back only if the layer still held it, so a widget that gained it in the
        // meantime keeps it.
        if (hadFocus && focusBefore_)
            focusBefore_->setFocus();
        focusBefore_ = nullptr;
        return;
    }
    // progress_ is not null here, since isActive() has just returned true.
    const SyncProgressState& state = progress_->state();
    title_->setText(state.title);
    message_->setText(state.message.value_or(kDefaultMessage));
    bar_->setValue(state.progress());
    counter_->setText(state.counterLabel());
    layer_->setGeometry(rect());
    // Remembers the focus only when the layer is about to appear. On later updates the layer
    // itself has the focus, and storing that would lose the widget to return to. Widgets outside
    // this overlay are not remembered.
    if (!layer_->isVisible()) {
        QWidget* focused = QApplication::focusWidget();
        focusBefore_ = focused && isAncestorOf(focused) ? focused : nullptr;
    }
    layer_->show();
    // Repeated on each update, so a sibling raised or a widget focused during the sync does not
    // stay above the layer or keep the keys.
    layer_->raise();
    layer_->setFocus();
}

// Without a layout nothing else resizes the two. The layer is resized even while hidden.
void SyncOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (child_)
        child_->setGeometry(rect());
    layer_->setGeometry(rect());
}

// The stretches above and below centre the text and the spinner vertically. The spinner gets the
// caller's scheduler, which drives its frames.
LogoutOverlayView::LogoutOverlayView(Scheduler& scheduler, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LogoutOverlayView"));
    setAttribute(Qt::WA_NoMousePropagation);
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(new BaseText(kText, ThemeHelpers::titleLargeOnSecondary(), ThemeHelpers::titleLargeOnSecondary(),
                                   {.textAlign = Qt::AlignHCenter}, this));
    column->addWidget(new HeightL(this));
    column->addWidget(new CircularProgressIndicator(ThemeHelpers::onSecondary(), 24, 2, scheduler, this), 0,
                      Qt::AlignHCenter);
    column->addStretch();
}

void LogoutOverlayView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ThemeHelpers::secondaryColor());
}

// Accepting the press, like the release and wheel events below, ends it here instead of letting it
// reach the parent.
void LogoutOverlayView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void LogoutOverlayView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void LogoutOverlayView::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
