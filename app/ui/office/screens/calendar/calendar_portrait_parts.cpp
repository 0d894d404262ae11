#include "app/ui/office/screens/calendar/calendar_portrait_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include "app/ui/office/screens/calendar/calendar_side_bar.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"

CalendarTherapistChips::CalendarTherapistChips(std::function<void(const Therapist&, bool)> onToggled, QWidget* parent)
    : QWidget(parent), onToggled_(std::move(onToggled))
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 4);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(44);
    scroll->viewport()->setAutoFillBackground(false);
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(6);
    rowLayout_->addStretch(1);
    scroll->setWidget(row_);
    outer->addWidget(scroll);
    hide();
}

QList<SelectableTherapist*> CalendarTherapistChips::chips() const
{
    return row_->findChildren<SelectableTherapist*>();
}

void CalendarTherapistChips::setTherapists(const QList<Therapist>& therapists, const QList<qint64>& selectedIds)
{
    QList<qint64> ids;
    for (const Therapist& t : therapists)
        ids << t.id.value_or(0);
    if (ids == shownIds_ && selectedIds == shownSelected_)
        return;
    shownIds_ = ids;
    shownSelected_ = selectedIds;
    for (SelectableTherapist* chip : chips()) {
        rowLayout_->removeWidget(chip);
        chip->deleteLater();
    }
    setVisible(therapists.size() > 1);
    if (therapists.size() < 2)
        return;
    int at = 0;
    for (const Therapist& therapist : therapists) {
        auto* chip = new SelectableTherapist(therapist, selectedIds.contains(therapist.id.value_or(0)), [this, therapist](bool on) {
            if (onToggled_)
                onToggled_(therapist, on);
        });
        chip->setMinimumWidth(chip->sizeHint().width());
        rowLayout_->insertWidget(at++, chip);
    }
}

CalendarFloatingToolbar::CalendarFloatingToolbar(Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), search_(std::make_shared<TextController>())
{
    setObjectName(QStringLiteral("calendar_floating_toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* search = new FieldOutlinedSearch({.controller = search_});
    connect(search_.get(), &TextController::textChanged, this, [this](const QString& text) {
        if (callbacks_.onSearch)
            callbacks_.onSearch(text);
    });
    row->addWidget(search, 1);
    row->addWidget(new ButtonIconBack([this] {
        if (callbacks_.onPrevious)
            callbacks_.onPrevious();
    }));
    row->addWidget(new ButtonIconNext([this] {
        if (callbacks_.onNext)
            callbacks_.onNext();
    }));
    row->addWidget(new ButtonIcon(Symbol{0xE3B0}, [this] {
        if (callbacks_.onAiScanner)
            callbacks_.onAiScanner();
    }));
    Q_UNUSED(scheduler);
}

void CalendarFloatingToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 28, 28);
    p.fillPath(path, ThemeHelpers::secondaryColor());
}
