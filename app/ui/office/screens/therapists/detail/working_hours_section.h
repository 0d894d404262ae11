#pragma once

// "Arbeitszeiten" on the therapist page: the stored weekly plan, read-only, one block of day cards per
// rotation week (the running week marked), and "Bearbeiten" for users who may change the therapist.

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/entities/therapist_with_details.h"
#include "app/data/entities/time_range.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_plan.h"
#include "platform/time/clock.h"

class ButtonSecondary;
class Section;
class QVBoxLayout;

namespace therapist_detail {

// One weekday of the stored plan: its name, its hours and one pill per range, or "frei".
class WorkingHoursDayReadonlyCard final : public QWidget {
    Q_OBJECT
public:
    WorkingHoursDayReadonlyCard(const QString& dayLabel, const QList<TimeRange>& ranges, QWidget* parent = nullptr);

    // "08:00 – 12:00" per pill.
    const QStringList& pillTexts() const { return pills_; }

private:
    QStringList pills_;
};

class WorkingHoursSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::optional<TherapistWithDetails> therapist;
        bool showWeekends = false;
        bool canEdit = false;
    };
    struct Callbacks {
        // Opens the editor with the rotation, the plan as shown and the running week.
        std::function<void(int rotationWeeks, WeeklyPlan hoursByWeek, int currentWeekIndex)> onEdit;
    };

    WorkingHoursSection(Values values, Callbacks callbacks, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    void setValues(Values values);

    int rotationWeeks() const;
    const WorkingHoursPlan& plan() const { return plan_; }
    int currentWeekIndex() const;
    // "Woche 1 · läuft" per shown week block; empty with a rotation of 1.
    QStringList weekTitles() const { return weekTitles_; }
    // The day cards of each shown week.
    QList<QList<WorkingHoursDayReadonlyCard*>> dayCards() const { return cards_; }
    Section* section() const { return section_; }
    // Null without the right to edit.
    ButtonSecondary* editButton() const { return edit_; }
    void openEditor();

private:
    void rebuild();

    Values values_;
    Callbacks callbacks_;
    const Clock& clock_;
    WorkingHoursPlan plan_;
    QVBoxLayout* layout_ = nullptr;
    Section* section_ = nullptr;
    ButtonSecondary* edit_ = nullptr;
    QStringList weekTitles_;
    QList<QList<WorkingHoursDayReadonlyCard*>> cards_;
};

} // namespace therapist_detail
