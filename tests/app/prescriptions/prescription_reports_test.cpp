// Which appointments of a prescription have a report and which still need one; and the status badge.
#include <chrono>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/prescription_reports.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_status_badge.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/calendar/appointment_indicators.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "platform/time/fake_scheduler.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Sunday morning, fixed, so that "over" and "still running" can be worked out by hand. The cases
// below place appointments minutes or days around this instant.
const DateTime kNow = DateTime::local(2026, 3, 15, 10);

// Builds an appointment that lasts 30 minutes from `start`. Left out, the report is absent, which
// is a different input from a blank one.
Appointment appointment(qint64 id, const DateTime& start, const QString& status, std::optional<QString> report = {},
                        bool deleted = false)
{
    Appointment appointment;
    appointment.id = id;
    appointment.start = start;
    appointment.end = start.add(30min);
    appointment.status = status;
    appointment.report = std::move(report);
    appointment.deleted = deleted;
    return appointment;
}

// Reduces a list to its ids so that membership and order are checked in one comparison. The id is
// dereferenced unchecked, which holds because appointment() sets it on every entry.
std::vector<qint64> idsOf(const std::vector<Appointment>& appointments)
{
    std::vector<qint64> ids;
    for (const Appointment& appointment : appointments)
        ids.push_back(*appointment.id);
    return ids;
}

} // namespace

// "Missing" looks at status, time and report text, while "needed" also leaves out deleted
// appointments. The last case is the one where the two differ. A report of spaces counts as no
// report.
TEST(PrescriptionReports, ReportsAreDueOnceAnAppointmentIsOver)
{
    const FakeClock clock(kNow.microsecondsSinceEpoch());
    const DateTime day = DateTime::local(2026, 3, 1, 9);
    struct Case {
        const char* name;
        Appointment appointment;
        bool missing;
        bool needed;
    };
    // With the 30-minute length, a start 31 minutes before kNow ended at 09:59 and is due, though
    // still "planned". A start 10 minutes before kNow ends at 10:20 and is not due yet.
    const Case cases[] = {
        {"completed, blank report", appointment(1, day, u"completed"_s, u"   "_s), true, true},
        {"completed, no report", appointment(2, day, u"completed"_s), true, true},
        {"completed with report", appointment(3, day, u"completed"_s, u"Gut mitgearbeitet"_s), false, false},
        {"planned and ended", appointment(4, kNow.subtract(31min), u"planned"_s), true, true},
        {"planned and running", appointment(5, kNow.subtract(10min), u"planned"_s), false, false},
        {"cancelled after its end", appointment(6, day, u"canceledByPatient"_s), false, false},
        {"did not show up", appointment(7, day, u"didNotShowUp"_s), false, false},
        {"deleted, completed without report", appointment(8, day, u"completed"_s, {}, true), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(appointmentReportMissing(c.appointment, clock), c.missing);
        EXPECT_EQ(appointmentNeedsReport(c.appointment, clock), c.needed);
        // The calendar's indicator has its own entry point and must give the same answer as the
        // service function.
        EXPECT_EQ(AppointmentIndicators::appointmentNeedsReport(c.appointment, clock), c.needed);
    }
}

// Ids are deliberately out of date order, so a result in input order can be told from one sorted
// by start.
TEST(PrescriptionReports, ListsByStart)
{
    const FakeClock clock(kNow.microsecondsSinceEpoch());
    const std::vector<Appointment> appointments{
        appointment(1, DateTime::local(2026, 3, 10, 9), u"completed"_s, u"   "_s),
        appointment(2, DateTime::local(2026, 3, 3, 9), u"completed"_s, u"Bericht B"_s),
        appointment(3, DateTime::local(2026, 3, 14, 9), u"planned"_s),
        appointment(4, DateTime::local(2026, 3, 20, 9), u"planned"_s),
        appointment(5, DateTime::local(2026, 3, 2, 9), u"canceledLate"_s),
        appointment(6, DateTime::local(2026, 3, 1, 9), u"completed"_s, {}, true),
        appointment(7, DateTime::local(2026, 3, 1, 9), u"completed"_s, u"Bericht A"_s),
        appointment(8, DateTime::local(2026, 2, 1, 9), u"completed"_s, u"gelöscht"_s, true),
    };
    // Drops only the deleted 6 and 8. The cancelled 5 and the future 4 stay, and the input order
    // is kept.
    EXPECT_EQ(idsOf(visibleReportAppointments(appointments)), (std::vector<qint64>{1, 2, 3, 4, 5, 7}));
    // 7 starts on 1 March and 2 on 3 March, so the later entry of the input comes first. The blank
    // report of 1 does not count, and 8 is deleted despite its text.
    EXPECT_EQ(idsOf(appointmentsWithReport(appointments)), (std::vector<qint64>{7, 2}));
    // 1 is completed with a blank report and 3 is planned but ended yesterday. 4 lies in the
    // future, 5 was cancelled and 6 is deleted.
    EXPECT_EQ(idsOf(appointmentsWithoutReport(appointments, clock)), (std::vector<qint64>{1, 3}));
}

TEST(PrescriptionStatusBadge, ShowsTheStatusPill)
{
    FakeClock clock;
    FakeScheduler scheduler(clock);
    struct Case {
        PrescriptionStatus status;
        bool hasUnplannedAppointments;
        QString label;
        QColor color;
        QString tooltip;
    };
    // The first two cases differ only in the flag for unplanned appointments: label and colour
    // stay, and the tooltip loses its half about new appointments.
    const Case cases[] = {
        {PrescriptionStatus::current, true, u"Aktiv"_s, QColor(0x31, 0x88, 0x43),
         u"Das aktuelle Rezept des Patienten für diesen Rezepttyp — neue Termine werden diesem Rezept zugeordnet."_s},
        {PrescriptionStatus::current, false, u"Aktiv"_s, QColor(0x31, 0x88, 0x43),
         u"Das aktuelle Rezept des Patienten für diesen Rezepttyp."_s},
        {PrescriptionStatus::awaitingPayment, false, u"Warten auf Geldeingang"_s, QColor(0x00, 0x8E, 0xA8),
         u"Die Rechnung wurde gestellt — es wird auf den Zahlungseingang gewartet."_s},
        {PrescriptionStatus::future, true, u"Zukünftig"_s, QColor(0x31, 0x88, 0x43),
         u"Noch nicht aktiv — zuerst wird ein älteres Rezept desselben Typs fertig verplant. Danach rückt dieses Rezept nach."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const PrescriptionStatusBadge badge(c.status, c.hasUnplannedAppointments, scheduler);
        EXPECT_EQ(badge.pill()->label(), c.label);
        EXPECT_EQ(badge.pill()->color(), c.color);
        EXPECT_EQ(badge.pill()->foreground(), ThemeHelpers::white()) << "filled";
        // Stops here when there is no tooltip, as the next line dereferences it.
        ASSERT_NE(badge.pill()->tooltip(), nullptr);
        EXPECT_EQ(badge.pill()->tooltip()->message(), c.tooltip);
    }
}
