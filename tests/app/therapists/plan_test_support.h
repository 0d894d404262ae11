#pragma once

// Shared by the tests of a therapist's working time: time ranges in short, the dialog over a window and
// its buttons, and the pictures under the build's tests/screenshots/.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include "app/data/entities/therapist_working_hour.h"
#include "app/data/entities/time_range.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/text/base_text.h"
#include "tests/app/views/kit_support.h"

namespace plan_test {

inline TimeRange range(int startHour, int startMinute, int endHour, int endMinute)
{
    return TimeRange{TimeOfDay{startHour, startMinute}, TimeOfDay{endHour, endMinute}};
}

// A stored working-hour row of week `week`, weekday `day` (0 = Monday).
inline TherapistWorkingHour workingHourRow(int week, int day, TimeRange r)
{
    TherapistWorkingHour hour;
    hour.weekIndex = week;
    hour.weekday = day;
    hour.startTime = r.start;
    hour.endTime = r.end;
    return hour;
}

inline QString picturePath(const QString& name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// The card of the dialog on top of `window`; null without one.
inline QWidget* topCard(QWidget* window)
{
    lumrik::test::KitWindow::settle();
    const QList<DialogHost*> hosts = DialogHost::openHosts(window);
    return hosts.isEmpty() ? nullptr : hosts.last()->card();
}

// The texts of that card, joined.
inline QString cardText(QWidget* window)
{
    QStringList texts;
    if (QWidget* card = topCard(window)) {
        for (BaseText* text : card->findChildren<BaseText*>())
            texts << text->text();
    }
    return texts.join(u' ');
}

// Clicks the card's shown button with that label; false when there is none.
inline bool clickInCard(QWidget* window, const QString& label)
{
    QWidget* card = topCard(window);
    if (!card)
        return false;
    for (QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
        if (button->text() == label && button->isVisible()) {
            button->click();
            lumrik::test::KitWindow::settle();
            return true;
        }
    }
    return false;
}

} // namespace plan_test
