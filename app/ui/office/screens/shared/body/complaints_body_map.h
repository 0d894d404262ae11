#pragma once

// The read-only map of a patient's current complaints: every open complaint drawn together on the body
// picture, the complaints under the mouse as a tooltip, the complaints at a place in a dialog on a long
// press, and the complaints page on a click.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/data/entities/complaint.h"
#include "app/data/entities/pain_area.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class BodyWidget;

// The hover tooltip: one summary line per complaint on a red card.
class ComplaintTooltipCard final : public QWidget {
    Q_OBJECT
public:
    explicit ComplaintTooltipCard(const std::vector<Complaint>& complaints, QWidget* parent = nullptr);

    QStringList lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
};

// "Rückenschmerz · seit 3 Wochen"; "Ohne Beschreibung" without a description.
QString complaintSummaryLine(const Complaint& complaint);

class ComplaintsBodyMap final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMapHeight = 500;
    static constexpr qreal kHitDistance = 22.0;
    // A press held this long, without moving further than kLongPressSlop, is a long press.
    static constexpr std::chrono::milliseconds kLongPressDelay{500};
    static constexpr qreal kLongPressSlop = 18.0;

    ComplaintsBodyMap(std::vector<Complaint> complaints, std::vector<PainArea> painAreas, std::optional<qint64> patientId,
                      std::function<void(qint64 patientId)> openComplaints = {},
                      Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    // "3 aktive Beschwerden · 2 abgeschlossen"; "" without any.
    static QString subtitleFor(const std::vector<Complaint>& complaints);
    // The current complaints whose strokes pass within 22 pixels of `local` on the 500-high map.
    static std::vector<Complaint> complaintsAt(const std::vector<Complaint>& complaints, const QPointF& local);
    static qreal distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b);
    // "Schmerzstärke: 7/10", "Schmerzcharakter: stechend, brennend": what is known of the complaint.
    static QStringList detailLines(const Complaint& complaint);
    // The long-press dialog's title for `count` complaints at one place.
    static QString dialogTitleFor(size_t count);

    ~ComplaintsBodyMap() override;

    BodyWidget* body() const { return body_; }
    // Null while no tooltip shows.
    ComplaintTooltipCard* tooltip() const { return tooltip_; }
    bool isEmpty() const { return body_ == nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The complaints at `local` in a dialog; nothing where there are none.
    void showComplaintsAt(const QPointF& local);
    // The tooltip for the complaints under `local` (global `at`) beside the pointer; none where there are none.
    void showTooltip(const QPointF& local, const QPointF& at);
    void removeTooltip();

    std::vector<Complaint> complaints_;
    std::optional<qint64> patientId_;
    std::function<void(qint64)> openComplaints_;
    BodyWidget* body_ = nullptr;
    Scheduler& scheduler_;
    Subscription longPress_;
    std::optional<QPointF> pressedAt_;
    bool longPressed_ = false;
    QPointer<ComplaintTooltipCard> tooltip_;
};
