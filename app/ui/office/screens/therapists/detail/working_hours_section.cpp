/*
 * Turns the stored working hours of a therapist into read-only day cards, grouped by rotation
 * week. Every call of setValues replaces the values and runs rebuild, which parses the rows into
 * plan_ and builds a new Section in place of the old one. The rotation length is read through
 * rotationWeeks, so the week blocks, the running week and the data handed to the editor agree on
 * it. Editing happens elsewhere: openEditor only passes the current plan to the callback.
 */
#include "app/ui/office/screens/therapists/detail/working_hours_section.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/services/appointmentfinder/rotation_week.h"
#include "app/ui/office/screens/shared/workinghours/plan_symbols.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_day_card.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/expanded_tile_rows.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {



} // namespace

WorkingHoursDayReadonlyCard::WorkingHoursDayReadonlyCard(const QString& dayLabel, const QList<TimeRange>& ranges,
                                                         QWidget* parent)
    : QWidget(parent)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    // The stretch of 1 goes to the day name, which pushes the hours to the right edge. A free day
    // gets a dimmed name and no hours.
    head->addWidget(new TextTitleMedium(dayLabel, {.maxLines = 1, .color = ranges.isEmpty() ? ThemeHelpers::white(0.55) : ThemeHelpers::white()}), 1);
    if (!ranges.isEmpty())
        head->addWidget(new TextBodySmall(WorkingHoursPlan::hoursLabel(ranges), {.color = ThemeHelpers::white(0.7)}));
    column->addLayout(head);
    if (ranges.isEmpty()) {
        column->addWidget(new TextBodyMedium(u"frei"_s, {}, FontOverride{.italic = true}));
    }
    for (const TimeRange& range : ranges) {
        const QString text = TimeOfDayFormatting::formattedTime(range.start) + u" – "_s +
                             TimeOfDayFormatting::formattedTime(range.end);
        pills_ << text;
        auto* pill = new RangeOutline;
        auto* row = new QHBoxLayout(pill);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        row->addWidget(new PracticeIcon(plan_symbols::clock, 14, ThemeHelpers::white()));
        row->addWidget(new TextBodySmall(text, {.maxLines = 1}), 1);
        column->addWidget(pill);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(content, {.padding = QMargins(8, 8, 8, 8)}));
}

WorkingHoursSection::WorkingHoursSection(Values values, Callbacks callbacks, const Clock& clock, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), clock_(clock)
{
    // The layout must exist before setValues, because rebuild adds the new section to it.
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    setValues(std::move(values));
}

void WorkingHoursSection::setValues(Values values)
{
    values_ = std::move(values);
    rebuild();
}

int WorkingHoursSection::rotationWeeks() const
{
    // Without a therapist, or without a stored rotation, the plan counts as one week. The clamp
    // runs on the 64-bit value before the cast, so a stored 0 becomes 1 and an oversized number
    // becomes kWeeks instead of wrapping in the int.
    if (!values_.therapist)
        return 1;
    return int(std::clamp<qint64>(values_.therapist->therapist.rotationWeeks.value_or(1), 1, WorkingHoursPlan::kWeeks));
}

int WorkingHoursSection::currentWeekIndex() const
{
    const std::optional<DateTime> anchor = values_.therapist ? values_.therapist->therapist.rotationAnchorDate : std::nullopt;
    return rotationWeekIndex(DateTime::now(clock_), anchor, rotationWeeks());
}

void WorkingHoursSection::openEditor()
{
    // The running week is worked out again from the clock at the click, while the "läuft" mark
    // keeps the state of the last rebuild.
    if (callbacks_.onEdit && values_.canEdit)
        callbacks_.onEdit(rotationWeeks(), plan_.allWeeks(), currentWeekIndex());
}

void WorkingHoursSection::rebuild()
{
    // deleteLater frees the old section only once control is back in the event loop, so it is
    // taken out of the layout and hidden at once. A rebuild started from inside the edit button's
    // click can thus finish before that button is destroyed.
    if (section_) {
        layout_->removeWidget(section_);
        section_->hide();
        section_->deleteLater();
    }
    // These point into the old section or describe it, so they are reset before the new one is
    // filled; edit_ stays null if the user may not edit.
    edit_ = nullptr;
    weekTitles_.clear();
    cards_.clear();
    const int rotation = rotationWeeks();
    plan_ = WorkingHoursPlan::fromRows(rotation, values_.therapist ? values_.therapist->workingHours
                                                                   : std::vector<TherapistWorkingHour>{});
    const int current = currentWeekIndex();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    for (int w = 0; w < rotation; ++w) {
        auto* block = new QWidget;
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(8);
        // A single week needs no heading, so weekTitles_ stays empty then. With a rotation of 2
        // and current = 1 the titles are "Woche 1" and "Woche 2 · läuft".
        if (rotation > 1) {
            QString title = u"Woche %1"_s.arg(w + 1);
            if (w == current)
                title += u" · läuft"_s;
            weekTitles_ << title;
            auto* header = new QHBoxLayout;
            header->addWidget(new TextTitleMedium(title), 1);
            header->addWidget(new TextBodySmall(WorkingHoursPlan::hoursText(plan_.weekMinutes(w)) + u" · "_s +
                                                    WorkingHoursPlan::dayCount(plan_.workingDays(w)),
                                                {.color = ThemeHelpers::white(0.7)}));
            blockColumn->addLayout(header);
        }
        QList<QWidget*> tiles;
        QList<WorkingHoursDayReadonlyCard*> weekCards;
        // The number of days is asked for each week separately; d is both the weekday index and
        // the card's position in cards_.
        for (int d = 0; d < plan_.visibleDayCount(w, values_.showWeekends); ++d) {
            auto* card = new WorkingHoursDayReadonlyCard(formattedWeekDayLong(d), plan_.ranges(w, d));
            tiles << card;
            weekCards << card;
        }
        cards_ << weekCards;
        blockColumn->addWidget(expandedTileRows(tiles));
        column->addWidget(block);
    }

    // The section gets zero padding because the content column already brings its own margin of
    // 16.
    SectionOptions options{.title = u"Arbeitszeiten"_s, .padding = QMargins(), .subtitle = WorkingHoursPlan::rotationLabel(rotation)};
    if (values_.canEdit) {
        edit_ = new ButtonSecondary(u"Bearbeiten"_s, {.onPressed = [this] { openEditor(); }, .icon = Symbols::edit});
        options.trailing = edit_;
    }
    section_ = new Section(content, options);
    layout_->addWidget(section_);
}

} // namespace therapist_detail
