#pragma once

// One complaint on the complaints page (what, since when, how strong, what kind, the drawing when there is
// one, delete and complete or reopen) and the scrolled list of such cards for one tab.

#include <functional>
#include <vector>

#include <QWidget>

#include "app/data/entities/complaint.h"

class QScrollArea;
class QVBoxLayout;

struct ComplaintCardCallbacks {
    std::function<void(const Complaint&)> toggleCompleted;
    std::function<void(const Complaint&)> deleteComplaint;
};

class ComplaintCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewHeight = 300;

    ComplaintCard(Complaint complaint, ComplaintCardCallbacks callbacks, QWidget* parent = nullptr);

    // The texts of the left column, top to bottom.
    static QStringList lines(const Complaint& complaint);

    const Complaint& complaint() const { return complaint_; }
    // Null without a drawing.
    QWidget* preview() const { return preview_; }
    QWidget* deleteButton() const { return delete_; }
    QWidget* toggleButton() const { return toggle_; }

private:
    // Asks before the complaint is deleted.
    void confirmDelete();

    Complaint complaint_;
    ComplaintCardCallbacks callbacks_;
    QWidget* preview_ = nullptr;
    QWidget* delete_ = nullptr;
    QWidget* toggle_ = nullptr;
};

class ComplaintsList final : public QWidget {
    Q_OBJECT
public:
    ComplaintsList(bool completed, ComplaintCardCallbacks callbacks, QWidget* parent = nullptr);

    // Rebuilds the cards when the complaints changed.
    void setComplaints(const std::vector<Complaint>& complaints);
    QList<ComplaintCard*> cards() const { return cards_; }
    // Null while there are cards.
    QWidget* emptyText() const { return empty_; }

private:
    bool completed_;
    ComplaintCardCallbacks callbacks_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* empty_ = nullptr;
    QList<ComplaintCard*> cards_;
    QString key_;
    bool built_ = false;
};
