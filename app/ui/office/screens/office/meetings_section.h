#pragma once

// "Meetings": the practice's recurring weekly meetings, sorted by weekday and start, each row with its
// weekday badge, title ("Meeting" when empty), time range and a delete action (at once, no question); a
// tap on a row edits it, "Meeting erstellen" adds one. The editor dialog asks title, weekday and times.

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include "app/data/entities/therapist_meeting.h"
#include "platform/async/life_guard.h"

class BaseText;
class FieldText;
class QStackedLayout;
class TextController;

// Monday first; "Montag" … and "Mo" ….
QString meetingWeekdayName(qint64 weekday);
QString meetingWeekdayShort(qint64 weekday);
// By weekday, then by start time.
std::vector<TherapistMeeting> sortedMeetings(std::vector<TherapistMeeting> meetings);
// "09:00–10:00".
QString meetingTimeRange(const TherapistMeeting& meeting);

class MeetingsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setMeetings(std::vector<TherapistMeeting> meetings);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    const TherapistMeeting* meetingAt(int row) const;

private:
    std::vector<TherapistMeeting> meetings_;
};

class MeetingRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    static constexpr int kDeleteWidth = 48;

    MeetingRowDelegate(const MeetingsModel* model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a row's delete action lies.
    static QRect deleteRect(const QRect& row);
    // The badge's colour and its label's.
    static QColor badgeColor();
    static QColor badgeLabelColor();

private:
    const MeetingsModel* model_;
};

class MeetingsSection final : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<void(QString title, int weekday, TimeOfDay startTime, TimeOfDay endTime)>;
    struct Callbacks {
        Save onSave;
        std::function<void(TherapistMeeting)> onUpdate;
        std::function<void(TherapistMeeting)> onDelete;
    };
    // Opens the editor; the kit's dialog when none.
    using OpenEditor = std::function<void(std::optional<TherapistMeeting> meeting, Save save)>;

    MeetingsSection(std::vector<TherapistMeeting> meetings, Callbacks callbacks, QWidget* parent = nullptr);

    void setMeetings(std::vector<TherapistMeeting> meetings);
    void setOpenEditor(OpenEditor open) { openEditor_ = std::move(open); }

    QListView* list() const { return list_; }
    MeetingsModel* model() const { return model_; }
    bool showsEmptyText() const;
    QWidget* createButton() const { return create_; }
    // What a tap on the row does / on its delete action.
    void editRow(int row);
    void deleteRow(int row);
    void createMeeting();

private:
    void open(std::optional<TherapistMeeting> meeting);

    Callbacks callbacks_;
    OpenEditor openEditor_;
    MeetingsModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* create_ = nullptr;
};

// The editor's content: "Titel", the weekday chips and the "Von" / "Bis" fields.
class MeetingEditor final : public QWidget {
    Q_OBJECT
public:
    explicit MeetingEditor(const std::optional<TherapistMeeting>& meeting, QWidget* parent = nullptr);
    ~MeetingEditor() override;

    QString title() const;
    int weekday() const { return weekday_; }
    TimeOfDay startTime() const { return start_; }
    TimeOfDay endTime() const { return end_; }
    void setWeekday(int weekday);
    void setStartTime(TimeOfDay time);
    void setEndTime(TimeOfDay time);
    FieldText* titleField() const { return titleField_; }
    QList<QWidget*> weekdayChips() const { return chips_; }
    QWidget* startField() const { return startField_; }
    QWidget* endField() const { return endField_; }

private:
    void refresh();
    QCoro::Task<void> pick(bool start);

    std::shared_ptr<TextController> titleController_;
    int weekday_ = 0;
    TimeOfDay start_{9, 0};
    TimeOfDay end_{10, 0};
    FieldText* titleField_ = nullptr;
    QList<QWidget*> chips_;
    QWidget* startField_ = nullptr;
    QWidget* endField_ = nullptr;
    LifeGuard alive_;
};

// Opens the editor for `meeting` (none: a new one); "Erstellen" / "Speichern" hands the trimmed title, the
// weekday and both times to `save`. Completes when the dialog closes.
QCoro::Task<void> showMeetingEditorDialog(QWidget* context, std::optional<TherapistMeeting> meeting,
                                          MeetingsSection::Save save);
