#pragma once

#include <functional>
#include <utility>

// Holds the device in questionnaire mode while its owner lives: the app lock counts these holds, so the
// mode stays on while any page of the questionnaire exists.
class QuestionnaireModeHold {
public:
    using SetMode = std::function<void(bool)>;

    explicit QuestionnaireModeHold(SetMode setMode) : setMode_(std::move(setMode))
    {
        if (setMode_)
            setMode_(true);
    }
    ~QuestionnaireModeHold() { release(); }
    QuestionnaireModeHold(const QuestionnaireModeHold&) = delete;
    QuestionnaireModeHold& operator=(const QuestionnaireModeHold&) = delete;

    // Gives the hold back early; later calls do nothing.
    void release()
    {
        if (SetMode setMode = std::exchange(setMode_, {}))
            setMode(false);
    }

private:
    SetMode setMode_;
};
