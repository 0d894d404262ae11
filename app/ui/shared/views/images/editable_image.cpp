/*
 * Shows a stored picture on a clickable surface and fades an edit symbol over it while the pointer
 * is inside. Pointer enter and leave both lead to setHovered, which starts the fade; each value
 * the fade reports is kept in editOpacity_ and repaints the edit layer, which reads it back from
 * its owner. The layer is a child outside the layout, so resizeEvent has to size it and keep it on
 * top.
 */
#include "app/ui/shared/views/images/editable_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/images/image_network.h"
#include "app/ui/shared/views/images/supabase_image.h"

namespace {

// The edit symbol over the picture; it draws at the opacity its owner asks for.
class EditLayer final : public QWidget {
public:
    EditLayer(const EditableImage& owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The layer covers the whole picture, so without this it would take the clicks and hover
        // events meant for the surface below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (owner_.editOpacity() <= 0)
            return;
        QPainter painter(this);
        painter.setOpacity(owner_.editOpacity());
        // Keeps 8 pixels from the top and right edges: at a width of 400 the symbol spans 368 to
        // 392.
        PracticeIcon::paint(painter, QRectF(width() - 8 - 24, 8, 24, 24), EditableImage::kEditSymbol, 24,
                            ThemeHelpers::white());
    }

private:
    const EditableImage& owner_;
};

} // namespace

// The base class is initialised before options_, so onTap is read before the options are moved
// away.
EditableImage::EditableImage(const QString& path, Options options, Scheduler& scheduler, QWidget* parent)
    : ClickableSurface(options.onTap, parent), options_(std::move(options)), fade_(scheduler)
{
    // Copied into locals so that the builders below hold plain values and need no access to this
    // object when they run later.
    const QColor fallback = fallbackColor();
    const Symbol icon = options_.fallbackIcon;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    image_ = new SupabaseImage(path, {.height = kHeight,
                                      .fit = ImageFit::cover,
                                      .placeholder = [fallback, &scheduler]() -> QWidget* {
                                          // Passing no symbol is what makes the box show its
                                          // progress indicator.
                                          return new ImageFallbackBox(fallback, std::nullopt, 40, kRadius, scheduler);
                                      },
                                      .errorBuilder = [fallback, icon](const QString&) -> QWidget* {
                                          return new ImageFallbackBox(fallback, icon, 40, kRadius);
                                      },
                                      .borderRadius = kRadius,
                                      .store = options_.store});
    layout->addWidget(image_);
    editLayer_ = new EditLayer(*this, this);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QColor EditableImage::fallbackColor() const
{
    return options_.fallbackColor.value_or(ThemeHelpers::grey300());
}

void EditableImage::setHovered(bool hovered)
{
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    // Starts from the present opacity, not from 0 or 1, so a pointer that leaves at 0.4 fades from
    // 0.4 to 0 without a jump.
    fade_.start(editOpacity_, hovered ? 1.0 : 0.0, std::chrono::milliseconds(200), easeInOut, [this](qreal value) {
                    editOpacity_ = value;
                    editLayer_->update();
                });
}

void EditableImage::enterEvent(QEnterEvent* event)
{
    ClickableSurface::enterEvent(event);
    setHovered(true);
}

void EditableImage::leaveEvent(QEvent* event)
{
    ClickableSurface::leaveEvent(event);
    setHovered(false);
}

void EditableImage::resizeEvent(QResizeEvent* event)
{
    ClickableSurface::resizeEvent(event);
    editLayer_->setGeometry(rect());
    editLayer_->raise();
}
