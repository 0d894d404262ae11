#include "app/ui/shared/views/bars/bread_crumb.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// A crumb that leads back: the click cursor, and a click calls its callback.
class TappableCrumb final : public ClickableSurface {
public:
    TappableCrumb(QWidget* label, std::function<void()> onTap) : ClickableSurface(std::move(onTap))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(label);
        setCursor(Qt::PointingHandCursor);
    }
};

} // namespace

BreadCrumb::BreadCrumb(QList<BreadcrumbItem> crumbs, QWidget* parent) : QScrollArea(parent), crumbs_(std::move(crumbs))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < crumbs_.size(); ++i) {
        if (i > 0) {
            layout->addSpacing(8);
            // The bar's teal is light: only full white reads on it (4.75 : 1); the weight marks the last crumb.
            layout->addWidget(new TextBodyMedium(QStringLiteral("›"), {.color = ThemeHelpers::onPrimary()}));
            layout->addSpacing(8);
        }
        const bool last = i + 1 == crumbs_.size();
        auto* label = new TextBodyMedium(
            crumbs_[i].label,
            {.maxLines = 1, .color = ThemeHelpers::onPrimary()},
            {.weight = last ? 700 : 400});
        labels_ << label;
        if (crumbs_[i].onTap)
            layout->addWidget(new TappableCrumb(label, crumbs_[i].onTap));
        else
            layout->addWidget(label);
    }
    // Its full width (adjustSize caps a height-for-width row at part of the screen and squeezed the first crumbs).
    row->resize(row->sizeHint());
    setWidget(row);
    // The bar shows through; setWidget turned the row's own fill on.
    row->setAutoFillBackground(false);
    setFixedHeight(row->sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}
