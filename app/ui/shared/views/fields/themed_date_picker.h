#pragma once

// The application's date picker, a kit dialog: a typed-entry page first ("TT.MM.JJJJ", read in German
// form) and a calendar to switch to, with a day grid (QCalendarWidget: German, Monday first, no week
// numbers) and a year grid (which QCalendarWidget lacks), the year grid first for birth dates. Coloured
// from the theme's date picker settings. Answers the chosen date, or none when cancelled. Either page can
// come first; today is marked by the clock given.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>

#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/time/clock.h"

class KitButton;
class QAbstractButton;
class QCalendarWidget;
class QLineEdit;
class QStackedWidget;
class BaseText;

struct ThemedDatePickerOptions {
    QDate firstDate = QDate(1900, 1, 1);
    QDate lastDate = QDate(2100, 1, 1);
    // Opens on the calendar instead of the typed entry.
    bool startInCalendar = false;
    // The calendar opens on the year grid.
    bool startWithYears = false;
    // Where today is marked.
    const Clock* clock = &Clock::system();
};

class ThemedDatePicker final : public DialogCard {
    Q_OBJECT
public:
    enum class Mode { input, calendar };
    enum class Grid { days, years };

    ThemedDatePicker(QDate initialDate, ThemedDatePickerOptions options, DialogClose<QDate> close = {},
                     QWidget* parent = nullptr);

    QDate initialDate() const { return initial_; }
    const ThemedDatePickerOptions& options() const { return options_; }
    // The date chosen in the calendar (the initial one until another is chosen).
    QDate selectedDate() const { return selected_; }

    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    Grid grid() const { return grid_; }
    void setGrid(Grid grid);

    QLineEdit* entry() const { return entry_; }
    // What the entry says when it cannot read the typed text: what it expects.
    static constexpr const char* kFormatHint = "Ungültiges Format. Bitte als TT.MM.JJJJ eingeben, z. B. 12.03.1988.";
    // The entry's error: kFormatHint or "Außerhalb des Bereichs.", none while fine.
    std::optional<QString> entryError() const { return entryError_; }
    QCalendarWidget* calendar() const { return calendar_; }
    // The year grid's buttons, first year first; the selected year's is checked.
    QList<QAbstractButton*> yearButtons() const { return yearButtons_; }
    // The button that switches to the other page (calendar or typed entry).
    KitButton* modeButton() const;
    KitButton* confirmButton() const { return confirm_; }
    KitButton* cancelButton() const { return cancel_; }

    // Reads "05.03.1980" (also "5.3.1980"); none for anything else or a date that does not exist.
    static std::optional<QDate> parseTypedDate(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm();
    void pickYear(int year);
    void select(QDate date);
    void refreshHeader();

    QDate initial_;
    QDate selected_;
    ThemedDatePickerOptions options_;
    DialogClose<QDate> close_;
    Mode mode_ = Mode::input;
    Grid grid_ = Grid::days;
    BaseText* headline_ = nullptr;
    KitButton* toCalendar_ = nullptr;
    KitButton* toInput_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* inputPage_ = nullptr;
    QWidget* dayPage_ = nullptr;
    QWidget* yearPage_ = nullptr;
    QLineEdit* entry_ = nullptr;
    QWidget* entryBox_ = nullptr;
    BaseText* entryMessage_ = nullptr;
    std::optional<QString> entryError_;
    QCalendarWidget* calendar_ = nullptr;
    KitButton* monthButton_ = nullptr;
    QList<QAbstractButton*> yearButtons_;
    KitButton* confirm_ = nullptr;
    KitButton* cancel_ = nullptr;
};

// A flat text (or icon) button of the pickers' button rows, in `foreground`.
KitButton* pickerTextButton(const QString& label, std::optional<Symbol> icon, const QColor& foreground,
                            std::function<void()> onPressed);

// Opens the picker over the window of `context` at `initialDate` (kept inside the range).
QCoro::Task<std::optional<QDate>> showThemedDatePicker(QWidget* context, QDate initialDate,
                                                       ThemedDatePickerOptions options = {});
