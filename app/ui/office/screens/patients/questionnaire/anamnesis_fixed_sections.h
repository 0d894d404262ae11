#pragma once

// The fixed questions of the anamnesis page, asked when the practice has no form of its own: previous
// conditions with medication, and occupation with activity and sport. They hold no answers: the owner
// passes the text controllers and the choices and hears every change.

#include <functional>
#include <memory>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/ui/shared/views/controls/chips_row.h"
class FieldSelectDropdown;
class QVBoxLayout;
class TextController;

class PreviousConditionsSection final : public QWidget {
    Q_OBJECT
public:
    // "Schwangerschaft" is offered only with `female`.
    PreviousConditionsSection(std::shared_ptr<TextController> otherConditions,
                              std::shared_ptr<TextController> medications, QStringList ticked,
                              std::function<void(const QString&)> onToggle, bool female, QWidget* parent = nullptr);

    void setTicked(const QStringList& ticked);
    ChipsRow* chips() const { return chips_; }
    // The offered conditions, in order.
    QStringList offered() const;

private:
    std::function<void(const QString&)> onToggle_;
    bool female_;
    QStringList ticked_;
    QVBoxLayout* chipsHost_ = nullptr;
    QPointer<ChipsRow> chips_;
};

class ProfessionSection final : public QWidget {
    Q_OBJECT
public:
    ProfessionSection(std::shared_ptr<TextController> occupation, std::shared_ptr<TextController> sport,
                      const QString& activityLevel, std::function<void(const QString&)> onActivity,
                      QWidget* parent = nullptr);

    void setActivityLevel(const QString& activityLevel);
    FieldSelectDropdown* activity() const { return activity_; }

private:
    std::function<void(const QString&)> onActivity_;
    FieldSelectDropdown* activity_ = nullptr;
};
