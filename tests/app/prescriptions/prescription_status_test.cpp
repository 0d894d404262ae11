// The lifecycle status of prescriptions and which of them are open and active, on a fixed "now".
#include <chrono>
#include <optional>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/services/prescriptions/prescription_status.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using Status = PrescriptionStatus;

// The cases count from here: yesterday is 14 March, and appointments starting within the last half
// hour are still running.
const DateTime kNow = DateTime::local(2026, 3, 15, 10);

// A prescription with the fields the status rules are tested on. `createdAt` equals the date, so a
// test that removes the date still has a defined sort key. No `units` means that no appointment
// count was prescribed, which differs from 0.
PrescriptionWithDetails prescription(std::optional<qint64> id, std::optional<qint64> units,
                                     const DateTime& date = DateTime::local(2026, 3, 1))
{
    PrescriptionWithDetails details;
    details.prescription.id = id;
    details.prescription.numberOfAppointments = units;
    details.prescription.date = date;
    details.prescription.createdAt = date;
    return details;
}

// A 30-minute appointment, completed unless told otherwise. It carries no prescription id, since
// withAppointments() puts it straight into the details.
Appointment appointment(const DateTime& start, const QString& status = u"completed"_s)
{
    Appointment appointment;
    appointment.start = start;
    appointment.end = start.add(30min);
    appointment.status = status;
    return appointment;
}

// `count` appointments, one a day, the last one starting `lastStart`.
std::vector<Appointment> dailyAppointments(int count, const DateTime& lastStart)
{
    std::vector<Appointment> appointments;
    // Counts down so that the list runs from oldest to newest. Nine appointments with the last on
    // 14 March cover 6 to 14 March.
    for (int i = count - 1; i >= 0; --i)
        appointments.push_back(appointment(lastStart.addCalendarDays(-i)));
    return appointments;
}

// Works on a copy, as changed() does, so the calls can be nested and the argument stays as it was.
PrescriptionWithDetails withAppointments(PrescriptionWithDetails details, std::vector<Appointment> appointments)
{
    details.appointments = std::move(appointments);
    return details;
}

// The defaults give an invoice that counts. The cases pass another type or the deleted flag to
// show that such invoices are ignored.
Invoice invoice(qint64 prescriptionId, const QString& status, const DateTime& createdAt,
                const QString& type = u"prescription"_s, bool deleted = false)
{
    Invoice invoice;
    invoice.prescriptionId = prescriptionId;
    invoice.status = status;
    invoice.createdAt = createdAt;
    invoice.type = type;
    invoice.deleted = deleted;
    return invoice;
}

// Applies `change` to the prescription inside a copy, so one field can be altered inline in a case
// table.
template<class Change>
PrescriptionWithDetails changed(PrescriptionWithDetails details, Change change)
{
    change(details.prescription);
    return details;
}

// Keeps the ids optional because a prescription in these tests may have none.
std::vector<std::optional<qint64>> idsOf(const std::vector<PrescriptionWithDetails>& list)
{
    std::vector<std::optional<qint64>> ids;
    for (const PrescriptionWithDetails& details : list)
        ids.push_back(details.prescription.id);
    return ids;
}

} // namespace

// The rules are tried in a fixed order and the first that applies decides: the first case has both
// a paid and a recent issued invoice, and the paid one wins.
TEST(PrescriptionStatus, FirstApplyingRuleDecides)
{
    const DateTime running = kNow.subtract(10min);
    // Nine appointments that ended between 6 and 14 March. The tenth started at 09:50 and ends at
    // 10:20, so all ten are planned but not all are over.
    std::vector<Appointment> oneRunning = dailyAppointments(9, kNow.addCalendarDays(-1));
    oneRunning.push_back(appointment(running, u"planned"_s));
    // Also ten entries, but the cancelled one does not count. That leaves 9 of 10, so the
    // prescription is not fully planned and stays current.
    std::vector<Appointment> oneCancelled = dailyAppointments(9, kNow.addCalendarDays(-1));
    oneCancelled.push_back(appointment(kNow.addCalendarDays(-20), u"canceledByPatient"_s));

    struct Case {
        const char* name;
        std::vector<PrescriptionWithDetails> prescriptions;
        std::vector<Invoice> invoices;
        // Empty when the prescription has no status at all, as for an orphan.
        std::optional<Status> want;
        // Which entry of `prescriptions` is asked about. The others matter too, since an older
        // open one of the same therapy type holds a newer one back.
        std::size_t index = 0;
    };
    // " Paid " shows that case and surrounding blanks of an invoice status are ignored, and its
    // date of January 2025 that a paid invoice does not expire. " Orphan " shows the same
    // tolerance for the type. Ten ended appointments are billable when the last was yesterday, but
    // count as open appointments when it was in August 2025.
    const Case cases[] = {
        {"one paid and one recent issued invoice",
         {prescription(1, 10)},
         {invoice(1, u"issued"_s, DateTime::local(2026, 3, 10)), invoice(1, u" Paid "_s, DateTime::local(2025, 1, 5))},
         Status::settled},
        {"only a storno invoice: the invoice rules do not apply",
         {prescription(1, 10)},
         {invoice(1, u"paid"_s, DateTime::local(2026, 3, 10), u"storno"_s)},
         Status::current},
        {"only a deleted invoice", {prescription(1, 10)},
         {invoice(1, u"paid"_s, DateTime::local(2026, 3, 10), u"prescription"_s, true)}, Status::current},
        {"a draft invoice closes nothing", {prescription(1, 10)},
         {invoice(1, u"draft"_s, DateTime::local(2026, 3, 10))}, Status::current},
        {"another prescription's invoice", {prescription(1, 10)},
         {invoice(2, u"paid"_s, DateTime::local(2026, 3, 10))}, Status::current},
        {"10 of 10 appointments ended",
         {withAppointments(prescription(1, 10), dailyAppointments(10, kNow.addCalendarDays(-1)))}, {},
         Status::billable},
        {"one of the 10 still running",
         {withAppointments(prescription(1, 10), oneRunning)}, {}, Status::openAppointments},
        {"a cancelled appointment does not count: not fully planned",
         {withAppointments(prescription(1, 10), oneCancelled)}, {}, Status::current},
        {"billing window passed: all ended, the last seven months back",
         {withAppointments(prescription(1, 10, DateTime::local(2025, 7, 1)),
                           dailyAppointments(10, DateTime::local(2025, 8, 15, 9)))},
         {}, Status::openAppointments},
        {"manually billable", {changed(prescription(1, std::nullopt), [](Prescription& p) { p.manuallyBillable = true; })},
         {}, Status::billable},
        {"manually billable but closed for billing",
         {changed(prescription(1, std::nullopt), [](Prescription& p) {
             // The closing date overrules the manual mark, so the result is not billable. It also
             // takes the prescription out of the open ones, so it cannot be current either and
             // falls through to future.
             p.manuallyBillable = true;
             p.billingClosedAt = DateTime::local(2026, 3, 1);
         })},
         {}, Status::future},
        {"no appointment count: the only open one is current", {prescription(1, std::nullopt)}, {}, Status::current},
        {"zero appointments wanted", {prescription(1, 0)}, {}, Status::current},
        {"1 February before 1 March: February is current",
         {prescription(1, 10, DateTime::local(2026, 3, 1)), prescription(2, 10, DateTime::local(2026, 2, 1))}, {},
         Status::current, 1},
        {"1 March waits for 1 February",
         {prescription(1, 10, DateTime::local(2026, 3, 1)), prescription(2, 10, DateTime::local(2026, 2, 1))}, {},
         Status::future, 0},
        {"each therapy type has its own active prescription",
         {prescription(1, 10, DateTime::local(2026, 2, 1)),
          changed(prescription(2, 10, DateTime::local(2026, 3, 1)),
                  [](Prescription& p) { p.therapyType = u"sporttherapie"_s; })},
         {}, Status::current, 1},
        {"orphan", {changed(prescription(1, 10), [](Prescription& p) { p.type = u" Orphan "_s; })}, {}, std::nullopt},
        {"without id never current", {prescription(std::nullopt, 10)}, {}, Status::future},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prescription asked about is taken from the same list that is passed as context.
        EXPECT_EQ(resolvePrescriptionStatus(c.prescriptions, c.invoices, c.prescriptions[c.index], kNow), c.want);
    }
}

// The limit is calendar months and not a number of days, and it falls on local midnight, so the
// time of day of `now` must not shift it.
TEST(PrescriptionStatusTz, IssuedInvoicesAwaitPaymentForTwelveCalendarMonths)
{
    struct Case {
        const char* name;
        DateTime now;
        DateTime cutoff; // local midnight twelve months back, the day clamped to the month
    };
    // 29 February 2028 goes back to 28 February 2027, as 2027 has no 29th. The times 23:59 and
    // 00:05 sit at the two ends of a day and still lead to that day's midnight.
    const Case cases[] = {
        {"mid-month", DateTime::local(2026, 3, 15, 10), DateTime::local(2025, 3, 15)},
        {"29 February", DateTime::local(2028, 2, 29, 23, 59), DateTime::local(2027, 2, 28)},
        {"31 May", DateTime::local(2026, 5, 31, 0, 5), DateTime::local(2025, 5, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 400 days back is before each of the invoice dates tried, which lie about 365 days back.
        const std::vector<PrescriptionWithDetails> prescriptions{prescription(1, 10, c.now.addCalendarDays(-400))};
        const FakeClock clock(c.now.microsecondsSinceEpoch());
        const auto statusWithInvoiceAt = [&](const DateTime& createdAt) {
            return resolvePrescriptionStatus(prescriptions, {invoice(1, u"issued"_s, createdAt)}, prescriptions[0],
                                             clock);
        };
        // The cutoff itself still belongs to the waiting period. One microsecond earlier is
        // closed.
        EXPECT_EQ(statusWithInvoiceAt(c.cutoff), Status::awaitingPayment);
        EXPECT_EQ(statusWithInvoiceAt(c.cutoff.subtract(1us)), Status::closed);
    }
}

// Each entry that must not be open is dated before the oldest open one, so it would head the list
// if its rule were missing.
TEST(PrescriptionStatus, OpenPrescriptionsOldestFirstAndOneActivePerTherapyType)
{
    // Leaves the therapy type at its default, which is also the type findActivePrescription()
    // looks up when none is passed.
    const auto physio = [](qint64 id, const DateTime& date) { return prescription(id, 10, date); };
    const auto sport = [](qint64 id, const DateTime& date) {
        return changed(prescription(id, 10, date), [](Prescription& p) { p.therapyType = u"sporttherapie"_s; });
    };
    PrescriptionWithDetails undated = physio(6, DateTime::local(2026, 1, 20));
    undated.prescription.date.reset(); // sorted by its creation instead
    // 2 is deleted, 4 is an orphan, 5 is marked billable and 10 is closed for billing. 7 has ten
    // appointments from 9 to 18 March: those still to come count as planned, so nothing is left to
    // plan.
    const std::vector<PrescriptionWithDetails> prescriptions{
        physio(1, DateTime::local(2026, 3, 1)),
        changed(physio(2, DateTime::local(2025, 12, 1)), [](Prescription& p) { p.deleted = true; }),
        sport(3, DateTime::local(2026, 2, 10)),
        changed(physio(4, DateTime::local(2025, 12, 2)), [](Prescription& p) { p.type = u"orphan"_s; }),
        changed(physio(5, DateTime::local(2025, 12, 3)), [](Prescription& p) { p.manuallyBillable = true; }),
        undated,
        withAppointments(physio(7, DateTime::local(2026, 1, 5)), dailyAppointments(10, kNow.addCalendarDays(3))),
        physio(8, DateTime::local(2026, 1, 6)), // billed below
        physio(9, DateTime::local(2026, 3, 1)), // same day as 1: keeps its place after it
        changed(physio(10, DateTime::local(2025, 12, 4)),
                [](Prescription& p) { p.billingClosedAt = DateTime::local(2026, 1, 1); }),
    };
    // An issued invoice is enough to take 8 out of the open ones, although none of its ten
    // appointments exists.
    const std::vector<Invoice> invoices{invoice(8, u"issued"_s, DateTime::local(2026, 2, 1))};

    // Sorted by date: 6 by its creation on 20 January, 3 on 10 February, then 1 and 9 on 1 March.
    // The tie keeps the input order, so the sort has to be stable.
    EXPECT_EQ(idsOf(findOpenPrescriptions(invoices, prescriptions, kNow)),
              (std::vector<std::optional<qint64>>{6, 3, 1, 9}));
    // The first open one of each therapy type: 6 comes before 1 and 9, and 3 is the only one for
    // sport.
    EXPECT_EQ(idsOf(findActivePrescriptions(invoices, prescriptions, kNow)), (std::vector<std::optional<qint64>>{6, 3}));
    EXPECT_EQ(findActivePrescription(invoices, prescriptions, kNow, AppointmentType::sporttherapie)->prescription.id, 3);
    EXPECT_EQ(findActivePrescription(invoices, prescriptions, kNow)->prescription.id, 6);
    // No prescription has this type, so the result is empty and does not fall back to another
    // type.
    EXPECT_FALSE(findActivePrescription(invoices, prescriptions, kNow, AppointmentType::heilpraktiker));
}

// Two statuses share the teal of "waiting for money" and the other five are green.
TEST(PrescriptionStatus, BadgeLooks)
{
    EXPECT_EQ(label(Status::awaitingPayment), u"Warten auf Geldeingang"_s);
    EXPECT_EQ(badgeColor(Status::awaitingPayment), QColor(0x00, 0x8E, 0xA8));
    EXPECT_EQ(badgeColor(Status::billable), QColor(0x00, 0x8E, 0xA8));
    for (const Status status : {Status::current, Status::openAppointments, Status::future, Status::settled, Status::closed})
        EXPECT_EQ(badgeColor(status), QColor(0x31, 0x88, 0x43)) << label(status).toStdString();
    EXPECT_EQ(badgeTooltip(Status::closed, true),
              u"Die Rechnung ist älter als ein Jahr — es wird nicht mehr auf den Zahlungseingang gewartet."_s);
}
