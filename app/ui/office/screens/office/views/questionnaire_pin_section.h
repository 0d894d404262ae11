#pragma once

// The questionnaire PIN card of the settings tab: whether a PIN exists, and the button that sets it
// (inactive, with a hint, for anyone who may not).

#include <functional>
#include <optional>

#include <QWidget>

class QVBoxLayout;

class QuestionnairePinSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        bool hasPin = false;
        bool canSet = false;
        bool operator==(const Values&) const = default;
    };

    explicit QuestionnairePinSection(std::function<void()> onSetPin, QWidget* parent = nullptr);
    void setValues(const Values& values);

private:
    std::function<void()> onSetPin_;
    std::optional<Values> values_;
    QVBoxLayout* controls_ = nullptr;
};
