/*
 * Builds the card of one weekday once, in the constructor, from the ranges passed in. Each range
 * becomes an outlined chip whose delete button reports the position of that range, and the add
 * button reports a plain click. The card changes no ranges itself: it forwards clicks to the
 * owner's callbacks and keeps only the chip texts and button pointers for its accessors.
 */
#include "app/ui/office/screens/shared/workinghours/working_hours_day_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/office/screens/shared/workinghours/plan_symbols.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_plan.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {


} // namespace

void RangeOutline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelpers::white(0.25), 1));
    painter.setBrush(Qt::NoBrush);
    // The one pixel pen is centred on the path, so the half pixel inset keeps the whole stroke
    // inside the widget and on pixel centres. Without it the outer half of the line would be
    // clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

QString WorkingHoursDayCard::hoursLabel(const QList<TimeRange>& ranges)
{
    return WorkingHoursPlan::hoursLabel(ranges);
}

// The ranges are read only here and there is no refresh, so a changed day needs a new card. The
// chips appear in the order given; nothing is sorted here.
WorkingHoursDayCard::WorkingHoursDayCard(const QString& dayLabel, const QList<TimeRange>& ranges,
                                         std::function<void()> onAdd, std::function<void(int)> onDelete,
                                         std::optional<QColor> background, QWidget* parent)
    : QWidget(parent)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TextTitleMedium(dayLabel, {.maxLines = 1}));
    column->addWidget(new TextBodySmall(hoursLabel(ranges), {.color = ThemeHelpers::white(0.7)}));
    column->addSpacing(8);
    for (int i = 0; i < ranges.size(); ++i) {
        const TimeRange& range = ranges[i];
        const QString text = TimeOfDayFormatting::formattedTime(range.start) + u"–"_s +
                             TimeOfDayFormatting::formattedTime(range.end);
        chips_ << text;
        auto* chip = new RangeOutline;
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(new TextBodySmall(text, {.maxLines = 1}), 1, Qt::AlignVCenter);
        // The index is captured by value and refers to the list given to the constructor. After
        // the owner removes range 0, the second chip of this same card would still report 1, not
        // 0.
        KitButton* remove = compactIconButton(plan_symbols::remove, 18, ThemeHelpers::white(0.8),
                                              QSize(32, 32), [onDelete, i] {
                                                  if (onDelete)
                                                      onDelete(i);
                                              });
        remove->setToolTip(u"Zeit löschen"_s);
        // Filled in the same pass as the chip texts, so entry i of both lists belongs to range i.
        deletes_ << remove;
        row->addWidget(remove);
        // The gap goes between chips only; the spacing above the first and below the last is added
        // outside the loop.
        if (i > 0)
            column->addSpacing(4);
        column->addWidget(chip);
    }
    column->addSpacing(8);
    // Either callback may be empty; a click then does nothing.
    add_ = new ButtonOutlined(u"Zeit"_s, {.onPressed = [onAdd] {
                                              if (onAdd)
                                                  onAdd();
                                          },
                                          .icon = Symbols::add,
                                          .small = true});
    column->addWidget(add_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(content, {.padding = QMargins(8, 8, 8, 8), .backgroundColor = background}));
}

QStringList WorkingHoursDayCard::chipTexts() const
{
    return chips_;
}

} // namespace therapist_detail
