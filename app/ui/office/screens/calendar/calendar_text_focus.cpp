/*
 * Asks Qt's application-wide focus and tooltip state on behalf of the calendar.
 */
#include "app/ui/office/screens/calendar/calendar_text_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolTip>

bool textFieldHasFocus()
{
    // May be null when nothing has the focus; each qobject_cast then yields null and the answer is
    // false.
    const QWidget* focus = QApplication::focusWidget();
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
           qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus);
}

void hideCalendarToolTip()
{
    QToolTip::hideText();
}
