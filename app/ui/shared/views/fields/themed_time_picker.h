#pragma once

// The application's time picker, a kit dialog on 24 hours: a typed entry ("HH:mm") and a dial to switch
// to (hours on two rings, then minutes in steps of five). Coloured from the theme's time picker settings.
// Answers the chosen time, or none when cancelled.

#include <optional>

#include <QCoro/QCoroTask>

#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/values/time_of_day.h"

class BaseText;
class KitButton;
class QLineEdit;
class QStackedWidget;

class ThemedTimePicker final : public DialogCard {
    Q_OBJECT
public:
    enum class Mode { input, dial };
    enum class DialStage { hour, minute };

    ThemedTimePicker(TimeOfDay initial, DialogClose<TimeOfDay> close = {}, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    DialStage dialStage() const { return stage_; }
    // The time the dial shows (the initial one until another is picked).
    TimeOfDay selectedTime() const { return selected_; }
    // Picks on the dial: an hour (0 … 23) moves on to the minutes, a minute stays.
    void pickHour(int hour);
    void pickMinute(int minute);

    QLineEdit* entry() const { return entry_; }
    // "Ungültige Uhrzeit." while the typed text is not a time; none while fine.
    std::optional<QString> entryError() const { return entryError_; }
    KitButton* modeButton() const;
    KitButton* confirmButton() const { return confirm_; }
    KitButton* cancelButton() const { return cancel_; }
    QWidget* dial() const { return dial_; }

    // "07:30" (also "7:30"); none for anything else or a time that does not exist.
    static std::optional<TimeOfDay> parseTypedTime(const QString& text);

    void confirm();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshHeader();

    TimeOfDay selected_;
    DialogClose<TimeOfDay> close_;
    Mode mode_ = Mode::input;
    DialStage stage_ = DialStage::hour;
    BaseText* headline_ = nullptr;
    KitButton* toDial_ = nullptr;
    KitButton* toInput_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLineEdit* entry_ = nullptr;
    BaseText* entryMessage_ = nullptr;
    std::optional<QString> entryError_;
    QWidget* dial_ = nullptr;
    KitButton* confirm_ = nullptr;
    KitButton* cancel_ = nullptr;
};

// Opens the picker over the window of `context` at `initial`, on the typed entry or on the dial.
QCoro::Task<std::optional<TimeOfDay>> showThemedTimePicker(QWidget* context, TimeOfDay initial,
                                                           ThemedTimePicker::Mode mode = ThemedTimePicker::Mode::input);
