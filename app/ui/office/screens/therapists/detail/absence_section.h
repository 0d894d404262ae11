#pragma once

// "Abwesenheiten" of the therapist page: the year overview (vacation taken of the entitlement, planned,
// sickness, training, total) and the list of the year's absences and requests, from which they are edited,
// deleted, requests approved, declined or withdrawn. Nothing is counted or stored here: the figures come
// ready-made and every change goes to the page's operations. The list is a model whose delegate paints
// the rows; the delete icon shows on the row under the pointer only.

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include <QAbstractListModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QStyledItemDelegate>
#include <QWidget>

#include "app/data/entities/therapist_absence.h"
#include "app/ui/office/screens/therapists/detail/therapist_detail_state.h"
#include "platform/async/life_guard.h"
#include "platform/time/clock.h"

class QListView;
class QVBoxLayout;
class Section;

namespace therapist_detail {

struct AbsencePill {
    QString text;
    QColor color;
    QString tooltip;
};

// The calendar days from the start's day to the end's day, both included, whose weekday (0 = Monday) is
// a working weekday.
int absenceWorkingDays(const DateTime& start, const DateTime& end, const std::set<int>& workingWeekdays);
// Within one day without covering it whole (14:30–15:30 for a doctor's appointment): counted in hours.
bool absenceIsPartOfADay(const DateTime& start, const DateTime& end);
// "1 Std.", "1,5 Std.", "45 Min.".
QString absenceHoursLabel(int minutes);
// "1 Tag", "5 Tage", "1 Woche", "2 Wochen": whole days of the wall-clock span plus one, so that a clock
// change inside the absence neither adds nor removes a day; part of a day in hours ("1 Std.").
QString absenceDurationLabel(const DateTime& start, const DateTime& end);
// A count of days in the year overview: "1 Tag", "3 Tage", parts of days to a tenth ("0,5 Tage"), and never
// "0" for a few minutes away ("0,1 Tage").
QString absenceDaysLabel(double days);
// "Beantragt", "Vergangen", "Geplant" or "Aktiv" on `today` (local midnight).
AbsencePill absenceStatusPill(const TherapistAbsence& absence, const DateTime& today);
// "Mo, 03.03. – Fr, 07.03.2025 · 5 Arbeitstage"; part of a day "Mi, 18.12.2026, 14:30 – 15:30 Uhr · 1 Std.".
QString absenceSubtitle(const TherapistAbsence& absence, const std::set<int>& workingWeekdays);

class AbsenceRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        TherapistAbsence absence;
        QString title;
        QString subtitle;
        AbsencePill pill;
        QString range;
        QString duration;
        bool approvable = false;
        bool editable = false;
    };

    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<Row> rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const Row* rowAt(int row) const;

private:
    std::vector<Row> rows_;
};

class AbsenceRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;

    explicit AbsenceRowDelegate(const AbsenceRowsModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the delete icon and the "Übernehmen" button of a row lie.
    static QRect deleteRect(const QRect& row);
    static QRect approveRect(const QRect& row);

private:
    const AbsenceRowsModel* model_;
};

class AbsenceSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        // All of the therapist's, deleted ones included.
        std::vector<TherapistAbsence> absences;
        std::vector<AbsenceYearStatistics> statistics;
        std::set<int> workingWeekdays{0, 1, 2, 3, 4};
        // The user may manage this therapist (the page's add operation exists).
        bool canAdd = false;
        bool requestOnly = false;
        // The user may moderate absences (the page's approve operation exists).
        bool canApprove = false;
    };
    struct Callbacks {
        std::function<void(TherapistAbsence)> onEdit;
        std::function<void(TherapistAbsence)> onDelete;
        std::function<void(TherapistAbsence)> onApprove;
    };

    AbsenceSection(Values values, Callbacks callbacks, const Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~AbsenceSection() override;

    void setValues(Values values);
    int selectedYear() const { return year_; }
    void setSelectedYear(int year);
    // The statistics' years and the current one, newest first.
    QList<int> years() const;
    // The selected year's figures; zeros when it has none.
    AbsenceYearStatistics stats() const;
    // Label, value with unit, caption of the six tiles.
    struct Tile {
        QString label;
        QString value;
        QString caption;
    };
    std::vector<Tile> tiles() const;
    QString listSubtitle() const;

    AbsenceRowsModel* model() const { return model_; }
    QListView* list() const { return list_; }
    bool showsEmptyText() const;
    // What a tap on a row, its delete icon and its "Übernehmen" do.
    QCoro::Task<void> editRow(int row);
    QCoro::Task<void> deleteRow(int row);
    void approveRow(int row);

private:
    void render();
    bool canEditRow(const TherapistAbsence& absence) const;

    Values values_;
    Callbacks callbacks_;
    const Clock& clock_;
    int year_;
    QVBoxLayout* overviewLayout_ = nullptr;
    Section* listSection_ = nullptr;
    AbsenceRowsModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* empty_ = nullptr;
    LifeGuard alive_;
};

} // namespace therapist_detail
