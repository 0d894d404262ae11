#pragma once

// The full-page editor of a therapist's weekly working hours: the rhythm (1, 2 or 3 alternating weeks),
// free text for one week at a time, one grid of day cards per week and the weekly totals. It renders from
// a WorkingHoursPlan and hands the finished plan to the page's save; it never touches stored rows itself.
// Leaving with changes asks first (the router's pop hook).

#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/office/screens/shared/workinghours/add_time_range_dialog.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_plan.h"
#include "platform/async/life_guard.h"
#include "platform/time/clock.h"

class AiInputLogService;
class DetailScreen;
class QVBoxLayout;
class TextController;
class ToastService;

namespace therapist_detail {

// What the editor needs beyond the plan; the factory fills it.
struct WorkingHoursEditorServices {
    // Records the free texts; none records nothing.
    std::shared_ptr<AiInputLogService> aiInputLog;
    std::shared_ptr<ToastService> toasts;
    const Clock* clock = &Clock::system();
    // The kit's time picker when none.
    TimePicker timePicker;
};

struct WorkingHoursEditorInput {
    QString therapistName;
    QColor primaryColor;
    QColor secondaryColor;
    bool showWeekends = false;
    int rotationWeeks = 1;
    WeeklyPlan hoursByWeek;
    int currentWeekIndex = 0;
    // Stores the plan (reports itself, its questions over `context`, the editor); true when stored.
    std::function<QCoro::Task<bool>(WeeklyPlan hoursByWeek, int rotationWeeks, QWidget* context)> save;
};

class WorkingHoursEditorScreen final : public QWidget {
    Q_OBJECT
public:
    WorkingHoursEditorScreen(WorkingHoursEditorInput input, WorkingHoursEditorServices services,
                             QWidget* parent = nullptr);
    ~WorkingHoursEditorScreen() override;

    // Closes the page; pops the route when none is given.
    void setClose(std::function<void()> close) { close_ = std::move(close); }

    const WorkingHoursPlan& plan() const { return plan_; }
    bool hasChanges() const;
    bool isSaving() const { return saving_; }
    DetailScreen* frame() const;
    const std::shared_ptr<TextController>& freeText() const { return freeText_; }

    // What the buttons and fields of the page do.
    void setRotationWeeks(int weeks);
    void setTargetWeek(int week);
    QCoro::Task<void> addTime(int week, int day);
    void removeTime(int week, int day, int index);
    QCoro::Task<void> applyFreeText(QString text);
    QCoro::Task<void> save();
    // Whether the page may go now; with changes it asks and goes by itself after "Verwerfen".
    bool mayLeave();

    // Texts the page shows now.
    QString rhythmCaption() const;
    QString weekTitle(int week) const;
    QString weekCaption(int week) const;
    // The day labels of a week's grid.
    QStringList dayLabels() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void render();
    void renderActions();
    QWidget* rhythmSelector();
    QWidget* freeTextSection();
    QWidget* weekGrid(int week);
    QCoro::Task<void> onWillPop();
    void close();
    void warn(const QString& message);

    WorkingHoursEditorInput input_;
    WorkingHoursEditorServices services_;
    WorkingHoursPlan plan_;
    QString original_;
    bool saving_ = false;
    bool closing_ = false;
    bool popHookInstalled_ = false;
    std::function<void()> close_;
    std::shared_ptr<TextController> freeText_;
    QPointer<DetailScreen> frame_;
    QWidget* rhythmHolder_ = nullptr;
    QWidget* targetWeekHolder_ = nullptr;
    QWidget* weeksHolder_ = nullptr;
    QVBoxLayout* rhythmLayout_ = nullptr;
    QVBoxLayout* targetWeekLayout_ = nullptr;
    QVBoxLayout* weeksLayout_ = nullptr;
    LifeGuard alive_;
};

} // namespace therapist_detail
