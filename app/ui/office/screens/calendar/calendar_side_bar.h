#pragma once

// The wide calendar's sidebar: logo and month, the therapist filter chips, the weekend switch, the search,
// the ways into the planner, the waitlist and the AI scanner, and the practice's open appointment requests.

#include <functional>
#include <memory>
#include <vector>

#include <QList>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/therapist.h"
#include "app/data/entities/therapist_role.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class MiniCalendar;
class QLabel;
class QVBoxLayout;
class SwitchDefault;
class TextController;

namespace calendar_side_bar {

// 294 px with weekends shown, else 280.
int width(bool showWeekends);
// Requested appointments that are not deleted.
int openRequestCount(const std::vector<AppointmentWithDetails>& appointments);
// "1 offene Terminanfrage", "2 offene Terminanfragen".
QString openRequestsText(int count);
// "Physiotherapeutin — Physiotherapie & Krankengymnastik".
QString roleTooltip(TherapistRole role, bool female);

} // namespace calendar_side_bar

// A therapist's filter chip: palette colour, name and one icon per role, each with its tooltip.
class SelectableTherapist final : public ClickableSurface {
    Q_OBJECT
public:
    SelectableTherapist(const Therapist& therapist, bool selected, std::function<void(bool)> onToggled,
                        QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    // The role icons' tooltips, in role order.
    QStringList roleTooltips() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Therapist therapist_;
    bool selected_;
    std::function<void(bool)> onToggled_;
    QList<QWidget*> roleIcons_;
};

class CalendarSideBar final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        QList<Therapist> therapists;
        QList<qint64> selectedIds;
        bool showWeekends = false;
        // The practice shows weekends and a main user sits at the device.
        bool weekendSwitchShown = false;
        bool weekendFilterEnabled = true;
        DateTime selectedDate;
        int openRequests = 0;
        // Waitlist entries with a free slot: the "Warteliste" button is filled and carries the count.
        int waitlistMatches = 0;

        bool operator==(const Values& other) const;
    };
    struct Callbacks {
        std::function<void(const Therapist&, bool selected)> onTherapistToggled;
        std::function<void(bool)> onWeekendFilter;
        std::function<void(const DateTime&)> onJumpToDate;
        std::function<void(const QString&)> onSearch;
        std::function<void()> onPlanner;
        std::function<void()> onWaitlist;
        std::function<void()> onAiScanner;
        std::function<void()> onRequests;
    };

    CalendarSideBar(Callbacks callbacks, const Clock& clock, Scheduler& scheduler, QWidget* parent = nullptr);

    void setValues(const Values& values);
    const Values& values() const { return values_; }
    QList<SelectableTherapist*> chips() const;
    // The open requests row; hidden without requests.
    QWidget* requestsRow() const { return requestsRow_; }
    QString requestsText() const;
    // The filled "Warteliste" button shows while entries match; its badge holds their number.
    bool waitlistFilled() const;
    QLabel* waitlistBadge() const { return waitlistBadge_; }
    QWidget* weekendRow() const { return weekendRow_; }
    MiniCalendar* miniCalendar() const { return mini_; }

private:
    void rebuildChips();

    Callbacks callbacks_;
    Values values_;
    bool hasValues_ = false;
    MiniCalendar* mini_ = nullptr;
    QWidget* therapistsTitle_ = nullptr;
    QWidget* chipsHost_ = nullptr;
    QVBoxLayout* chipsLayout_ = nullptr;
    QWidget* weekendRow_ = nullptr;
    SwitchDefault* weekendSwitch_ = nullptr;
    QWidget* requestsRow_ = nullptr;
    QWidget* waitlistOutlined_ = nullptr;
    QWidget* waitlistFilled_ = nullptr;
    QLabel* waitlistBadge_ = nullptr;
    QLabel* requestsLabel_ = nullptr;
    std::shared_ptr<TextController> search_;
};
