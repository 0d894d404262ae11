#pragma once

// The day's note editor ("Tagesnotiz 05.03.2025"): on a holiday its name above the field, a white
// multi-line field preset to the current note, "Abbrechen" and "Speichern". Saving answers the text as
// typed (empty included); the caller trims and stores it.

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/values/date_time.h"

class ButtonPrimary;
class QPlainTextEdit;

// "Tagesnotiz " and the day as dd.MM.yyyy.
QString dayNoteDialogTitle(const DateTime& day);

class DayNoteDialogContent final : public QWidget {
    Q_OBJECT
public:
    DayNoteDialogContent(const QString& note, const std::optional<QString>& holiday, DialogClose<QString> close,
                         QWidget* parent = nullptr);

    QPlainTextEdit* noteField() const { return note_; }
    // The "Feiertag" block; null on other days.
    QWidget* holidayBlock() const { return holiday_; }
    ButtonPrimary* cancelButton() const { return cancel_; }
    ButtonPrimary* saveButton() const { return save_; }

private:
    void fitNoteHeight();

    QPlainTextEdit* note_ = nullptr;
    QWidget* holiday_ = nullptr;
    ButtonPrimary* cancel_ = nullptr;
    ButtonPrimary* save_ = nullptr;
};

QCoro::Task<std::optional<QString>> showDayNoteDialog(QWidget* context, DateTime day, QString note,
                                                      std::optional<QString> holiday);
