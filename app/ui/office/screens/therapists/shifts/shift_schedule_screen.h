#pragma once

// "Dienstplan – <Name>": the days of the therapist's roster, one row per day (edit, delete), "Eintrag
// erstellen", free text and "Speichern"; and the small section on the therapist page that counts the
// coming shifts and opens it. Leaving without saving drops the edits.

#include <functional>
#include <memory>

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include "app/ui/office/screens/therapists/shifts/shift_day_dialog.h"
#include "app/ui/office/screens/therapists/shifts/shift_schedule_view_model.h"
#include "app/ui/shared/views/detail/stacked_detail_screen.h"
#include "platform/async/life_guard.h"

class ButtonPrimary;
class DetailScreen;
class QListView;
class Section;
class BaseText;

class ShiftDaysModel final : public QAbstractListModel {
    Q_OBJECT
public:
    struct Day {
        DateTime date;
        QString title;
        QStringList ranges;
    };
    using QAbstractListModel::QAbstractListModel;
    void setDays(std::vector<Day> days);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Day* dayAt(int row) const;

private:
    std::vector<Day> days_;
};

class ShiftDayRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ShiftDayRowDelegate(const ShiftDaysModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static int rowHeight(int ranges);
    static QRect editRect(const QRect& row);
    static QRect deleteRect(const QRect& row);

private:
    const ShiftDaysModel* model_;
};

// The day dialog's pickers and overlap timer.
struct ShiftScheduleScreenServices {
    therapist_detail::TimePicker timePicker;
    Scheduler* scheduler = &Scheduler::system();
    const Clock* clock = &Clock::system();
};

class ShiftScheduleScreen final : public StackedDetailScreen<ShiftScheduleViewModel> {
    Q_OBJECT
public:
    using Services = ShiftScheduleScreenServices;

    ShiftScheduleScreen(std::shared_ptr<ShiftScheduleViewModel> viewModel, Services services = {}, QWidget* parent = nullptr);
    ~ShiftScheduleScreen() override;

    // Closes the page; pops the route when none is given.
    void setClose(std::function<void()> close) { close_ = std::move(close); }

    DetailScreen* frame() const;
    ShiftDaysModel* model() const { return model_; }
    QListView* list() const { return list_; }
    bool showsEmptyText() const;
    ButtonPrimary* createButton() const { return create_; }
    // The day dialog for `date` (none: a new day).
    QCoro::Task<void> openDayDialog(std::optional<DateTime> date = std::nullopt);
    QCoro::Task<void> save();

protected:
    QWidget* detailBuilder(ShiftScheduleViewModel& viewModel) override;

private:
    void render();

    Services services_;
    std::function<void()> close_;
    QPointer<DetailScreen> frame_;
    ShiftDaysModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* empty_ = nullptr;
    ButtonPrimary* create_ = nullptr;
    bool saving_ = false;
    LifeGuard alive_;
};

// "Dienstplan" on the therapist page: the number of coming shift rows and "Dienstplan erstellen" /
// "Dienstplan öffnen".
class ShiftScheduleSection final : public QWidget {
    Q_OBJECT
public:
    ShiftScheduleSection(std::function<void()> onOpen, const Clock& clock = Clock::system(), QWidget* parent = nullptr);

    void setTherapist(const std::optional<TherapistWithDetails>& therapist);
    // Shift rows from today on (a day with two shifts counts twice).
    int comingShifts() const { return coming_; }
    QString text() const;
    QString buttonLabel() const;
    ButtonPrimary* openButton() const { return open_; }

private:
    std::function<void()> onOpen_;
    const Clock& clock_;
    int coming_ = 0;
    BaseText* text_ = nullptr;
    QWidget* buttonHolder_ = nullptr;
    ButtonPrimary* open_ = nullptr;
};
