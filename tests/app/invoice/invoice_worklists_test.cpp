/*
 * Checks the functions that file prescriptions, invoices and bank bookings into the invoice
 * screen's work lists, directly and without a view model or a running clock. The tests fill an
 * InvoiceWorklistData by hand with letters, assigned cents, office settings or rows, pass in the
 * moment to judge by where one is needed, and compare the resulting lists, reasons or labels. The
 * data object is both input and memory: bucketPrescriptions notes stale prescriptions in it, so
 * the filing comes before the question for a reason. The builders at the top give plain rows,
 * which the cases then bend.
 */
#include <chrono>
#include <functional>
#include <optional>

#include <QString>
#include <gtest/gtest.h>

#include "app/ui/office/screens/invoice/invoice_worklists.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Gives the appointment an end as well as a start, 30 minutes apart, and a completed status unless
// the caller passes another one.
Appointment appointmentAt(const DateTime& start, const QString& status = u"completed"_s)
{
    Appointment a;
    a.start = start;
    a.end = start.add(30min);
    a.status = status;
    return a;
}

// Builds a prescription whose last appointment starts exactly at `lastStart`, with the others a
// week apart before it, oldest first: for `booked` 3 they lie 14, 7 and 0 days back. `prescribed`
// and `booked` are independent, so 10 and 6 make an incomplete series. The private insurance keeps
// the statutory rule out of play until a case sets "law".
PrescriptionWithDetails worklistPrescription(qint64 id, qint64 prescribed, int booked, const DateTime& lastStart)
{
    PrescriptionWithDetails row;
    row.prescription.id = id;
    row.prescription.patientId = 100 + id;
    row.prescription.numberOfAppointments = prescribed;
    row.prescription.createdAt = lastStart.addCalendarDays(-60);
    row.prescription.date = lastStart.addCalendarDays(-60).dateOnly();
    row.prescription.insuredType = u"private"_s;
    for (int i = booked - 1; i >= 0; --i)
        row.appointments.push_back(appointmentAt(lastStart.addCalendarDays(-7 * i)));
    return row;
}

// The default total of 10000 cents, 100.00 €, is what the assigned amounts of 4000, 10000 and
// 10001 further down are measured against.
Invoice worklistInvoice(qint64 id, const QString& status, const DateTime& created, qint64 totalCents = 10000)
{
    Invoice i;
    i.id = id;
    i.patientId = 1;
    i.status = status;
    i.createdAt = created;
    i.totalCents = totalCents;
    // Pads the id with zeros to five digits, so 17 becomes R2503-00017.
    i.publicInvoiceNumber = u"R2503-%1"_s.arg(id, 5, 10, QChar(u'0'));
    return i;
}

// The creation date equals the sending date, so a test that clears `sentAt` still leaves a date to
// fall back on. Without the last argument the metadata is an empty object, which ties the letter
// to no invoice.
SentEmail sentEmail(const char* templateId, const DateTime& sent, Row metadata = Row::object())
{
    SentEmail e;
    e.templateIdentifier = QString::fromLatin1(templateId);
    e.sentAt = sent;
    e.createdAt = sent;
    e.metadata = std::move(metadata);
    return e;
}

// The fixed moment that the filing tests count back from: three months and a day before it is 14
// December 2024, twelve months and a day before it is 14 March 2024.
const DateTime kNow = DateTime::local(2025, 3, 15, 12, 0);

} // namespace

TEST(InvoiceWorklistsTz, FilesPrescriptionsByTheirState)
{
    // `setUp` changes the data and the row before the filing. An empty `want` means that the
    // prescription must not be listed at all.
    struct Case {
        const char* name;
        PrescriptionWithDetails row;
        DateTime now = kNow;
        std::function<void(InvoiceWorklistData&, PrescriptionWithDetails&)> setUp = {};
        std::optional<BillableReason> want;
    };
    const DateTime threeMonthsAndADayAgo = kNow.addMonths(-3).addCalendarDays(-1);
    const DateTime twelveMonthsAndADayAgo = kNow.addMonths(-12).addCalendarDays(-1);
    // The number of days is captured by value, because the returned function runs long after this
    // call has ended.
    const auto reminderDaysAgo = [](int days) {
        return [days](InvoiceWorklistData& d, PrescriptionWithDetails& r) {
            d.sendDates.openAppointmentReminders.insert(*r.prescription.id, kNow.addCalendarDays(-days));
        };
    };
    // A complete series is listed only once its last appointment is over. An incomplete one
    // becomes stale when its last appointment is more than three months back and the reminder at
    // least 14 days; the cases with 13 days, with no reminder and with two months each miss one of
    // these. Beyond twelve months nothing is listed, not even what was marked billable by hand.
    const Case cases[] = {
        {"10 of 10, the last ends tomorrow", worklistPrescription(1, 10, 10, kNow.addCalendarDays(1)), kNow, {}, std::nullopt},
        {"10 of 10, two days later", worklistPrescription(1, 10, 10, kNow.addCalendarDays(1)), kNow.addCalendarDays(2), {},
         BillableReason::complete},
        {"6 of 10 long ago, reminder 14 days ago", worklistPrescription(2, 10, 6, threeMonthsAndADayAgo), kNow,
         reminderDaysAgo(14), BillableReason::stale},
        {"6 of 10 long ago, reminder 13 days ago", worklistPrescription(2, 10, 6, threeMonthsAndADayAgo), kNow,
         reminderDaysAgo(13), std::nullopt},
        {"6 of 10 long ago, no reminder", worklistPrescription(2, 10, 6, threeMonthsAndADayAgo), kNow, {}, std::nullopt},
        {"6 of 10 recently, reminder 20 days ago", worklistPrescription(2, 10, 6, kNow.addMonths(-2)), kNow,
         reminderDaysAgo(20), std::nullopt},
        {"6 of 10 long ago, patient confirmed", worklistPrescription(3, 10, 6, threeMonthsAndADayAgo), kNow,
         [](InvoiceWorklistData&, PrescriptionWithDetails& r) { r.prescription.noMoreAppointmentsConfirmedAt = kNow; },
         BillableReason::patientRequest},
        {"orphan long ago, patient confirmed", worklistPrescription(4, 0, 3, threeMonthsAndADayAgo), kNow,
         [](InvoiceWorklistData&, PrescriptionWithDetails& r) {
             r.prescription.noMoreAppointmentsConfirmedAt = kNow;
             // The confirmation alone gives patientRequest, as in the case before. For an orphan
             // the type decides, and the reason becomes staleOrphan.
             r.prescription.type = u"orphan"_s;
         },
         BillableReason::staleOrphan},
        {"complete, 12 months and a day ago", worklistPrescription(5, 6, 6, twelveMonthsAndADayAgo), kNow, {}, std::nullopt},
        {"manually billable, 12 months and a day ago", worklistPrescription(5, 10, 2, twelveMonthsAndADayAgo), kNow,
         [](InvoiceWorklistData&, PrescriptionWithDetails& r) { r.prescription.manuallyBillable = true; }, std::nullopt},
        {"manually billable, incomplete", worklistPrescription(6, 10, 2, kNow.addCalendarDays(-3)), kNow,
         [](InvoiceWorklistData&, PrescriptionWithDetails& r) { r.prescription.manuallyBillable = true; },
         BillableReason::manual},
        {"manually billable orphan", worklistPrescription(6, 0, 2, kNow.addCalendarDays(-3)), kNow,
         [](InvoiceWorklistData&, PrescriptionWithDetails& r) {
             r.prescription.manuallyBillable = true;
             r.prescription.type = u"orphan"_s;
         },
         BillableReason::manualOrphan},
        {"only cancelled appointments", worklistPrescription(7, 2, 2, kNow.addCalendarDays(-3)), kNow,
         [](InvoiceWorklistData&, PrescriptionWithDetails& r) {
             // Appointments cancelled by the patient do not count towards billing, so even the
             // manual mark set below cannot bring the row into the list.
             for (Appointment& a : r.appointments)
                 a.status = u"canceledByPatient"_s;
             r.prescription.manuallyBillable = true;
         },
         std::nullopt},
        {"statutory, gkv_enabled missing", worklistPrescription(8, 2, 2, kNow.addCalendarDays(-3)), kNow,
         [](InvoiceWorklistData& d, PrescriptionWithDetails& r) {
             r.prescription.insuredType = u"law"_s;
             // An office without a gkvEnabled value is treated as one with statutory billing, so
             // the prescription stays out of this list. Only the explicit false in the next case
             // lets it in.
             d.office = Office{};
         },
         std::nullopt},
        {"statutory, gkv_enabled false", worklistPrescription(8, 2, 2, kNow.addCalendarDays(-3)), kNow,
         [](InvoiceWorklistData& d, PrescriptionWithDetails& r) {
             r.prescription.insuredType = u"law"_s;
             d.office = Office{};
             d.office->gkvEnabled = false;
         },
         BillableReason::complete},
        {"billed by an issued invoice", worklistPrescription(9, 2, 2, kNow.addCalendarDays(-3)), kNow,
         [](InvoiceWorklistData& d, PrescriptionWithDetails&) {
             Invoice i = worklistInvoice(1, u"issued"_s, kNow);
             i.prescriptionId = 9;
             d.invoices = {i};
             // Collects the billed prescriptions from the invoices just set, so it has to come
             // after them. An issued invoice counts as billing; the draft in the next case does
             // not, and its prescription stays billable.
             rebuildBilledPrescriptionIds(d);
         },
         std::nullopt},
        {"only a draft invoice", worklistPrescription(9, 2, 2, kNow.addCalendarDays(-3)), kNow,
         [](InvoiceWorklistData& d, PrescriptionWithDetails&) {
             Invoice i = worklistInvoice(1, u"draft"_s, kNow);
             i.prescriptionId = 9;
             d.invoices = {i};
             rebuildBilledPrescriptionIds(d);
         },
         BillableReason::complete},
        {"closed without invoice", worklistPrescription(10, 2, 2, kNow.addCalendarDays(-3)), kNow,
         [](InvoiceWorklistData&, PrescriptionWithDetails& r) { r.prescription.billingClosedAt = kNow; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorklistData data;
        // The table is const and `setUp` needs a row it may change, so each case works on a copy.
        PrescriptionWithDetails row = c.row;
        if (c.setUp)
            c.setUp(data, row);
        data.prescriptions = {row};
        // Runs after `setUp` and after the row is in place, so that the index is built from the
        // final data of the case.
        data.reindex();
        const std::vector<PrescriptionWithDetails> billable = bucketPrescriptions(data, c.now);
        if (!c.want) {
            EXPECT_TRUE(billable.empty());
            continue;
        }
        // Ends the case on a wrong count, because front() on an empty list is undefined. The
        // reasons are then compared as text, which makes a failure name both of them.
        ASSERT_EQ(billable.size(), 1u);
        EXPECT_EQ(toString(billableReasonFor(data, billable.front())), toString(*c.want));
    }
}

TEST(InvoiceWorklistsTz, CountsReminderDaysOnTheCalendarAcrossClockChanges)
{
    struct Case {
        const char* name;
        DateTime sent;
        DateTime now;
        int want;
    };
    // In a zone that changes its clocks on these days the autumn span lasts 337 hours and the
    // spring span 335. Dividing 335 by 24 would give 13, yet the same time of day has come round
    // for the fourteenth time and the answer is 14. One minute earlier it is still 13, and a
    // sending date after `now` gives 0 instead of a negative number.
    const Case cases[] = {
        {"across 26 October", DateTime::local(2025, 10, 20, 10, 0), DateTime::local(2025, 11, 3, 10, 0), 14},
        {"across 30 March", DateTime::local(2025, 3, 20, 10, 0), DateTime::local(2025, 4, 3, 10, 0), 14},
        {"a minute short", DateTime::local(2025, 3, 20, 10, 0), DateTime::local(2025, 4, 3, 9, 59), 13},
        {"now before sent", DateTime::local(2025, 3, 20, 10, 0), DateTime::local(2025, 3, 19, 10, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wholeCalendarDaysSince(c.sent, c.now), c.want);
    }

    // A stale prescription whose reminder went out 14 calendar days before, across the autumn change.
    const DateTime now = DateTime::local(2025, 11, 3, 10, 0);
    InvoiceWorklistData data;
    data.prescriptions = {worklistPrescription(2, 10, 6, DateTime::local(2025, 7, 1, 9, 0))};
    // The reminder is stored in UTC while `now` is local, so the 14 days only come out right when
    // they are counted on the local calendar.
    data.sendDates.openAppointmentReminders.insert(2, DateTime::local(2025, 10, 20, 10, 0).toUtc());
    ASSERT_EQ(bucketPrescriptions(data, now).size(), 1u);
    // No reindex ran in this part: bucketPrescriptions itself enters the id into `staleIds`.
    EXPECT_TRUE(data.staleIds.contains(2));
}

TEST(InvoiceWorklistsTz, FilesInvoicesIntoWaitingAndClosed)
{
    struct Case {
        const char* name;
        Invoice invoice;
        const char* want; // "open", "closed" or ""
    };
    Invoice storno = worklistInvoice(3, u"issued"_s, kNow.addCalendarDays(-2));
    // The leading blank and the capital letter must not hide the type. Otherwise this issued
    // invoice, only two days old, would land among the open ones.
    storno.type = u" Storno"_s;
    // An issued invoice moves from waiting to closed by its age: created on 16 March 2024 it is
    // still open, created on 14 March 2024 it is closed. A draft belongs to neither list.
    const Case cases[] = {
        {"issued recently", worklistInvoice(1, u"issued"_s, kNow.addCalendarDays(-2)), "open"},
        {"issued 12 months ago", worklistInvoice(1, u"issued"_s, kNow.addMonths(-12).addCalendarDays(1)), "open"},
        {"issued 12 months and a day ago", worklistInvoice(2, u"issued"_s, kNow.addMonths(-12).addCalendarDays(-1)), "closed"},
        {"cancelled", worklistInvoice(4, u"cancelled"_s, kNow), "closed"},
        {"storno", storno, "closed"},
        {"paid", worklistInvoice(5, u"paid"_s, kNow), "closed"},
        {"draft", worklistInvoice(6, u"draft"_s, kNow), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorklistData data;
        data.invoices = {c.invoice};
        const InvoiceBuckets buckets = bucketInvoices(data, kNow);
        // Both lists are checked, so an invoice filed into the two of them at once fails as well.
        // string_view compares the characters, whereas two plain char pointers would compare
        // addresses.
        EXPECT_EQ(buckets.open.size(), std::string_view(c.want) == "open" ? 1u : 0u);
        EXPECT_EQ(buckets.closed.size(), std::string_view(c.want) == "closed" ? 1u : 0u);
    }
}

TEST(InvoiceWorklistsTz, NextEscalationStepFollowsTheSentLettersAndThePracticePeriods)
{
    const DateTime created = DateTime::local(2025, 3, 1, 9, 0);
    // Expected dates add calendar days. Fourteen days after this reminder is 30 March at 8:00
    // local time, also where the clocks go forward that night and only 335 hours have passed.
    const DateTime reminder = DateTime::local(2025, 3, 16, 8, 0);
    const DateTime dunning = DateTime::local(2025, 4, 1, 8, 0);
    Office practice;
    // The three periods differ from the defaults of 14, 14 and 30 days and from one another, so a
    // mixed-up field shows in the resulting date.
    practice.paymentReminderAfterDays = 7;
    practice.dunningAfterReminderDays = 10;
    practice.invoiceDunningAfterDays = 21;
    struct Case {
        const char* name;
        std::optional<Office> office;
        bool reminderSent;
        bool dunningSent;
        std::optional<qint64> assigned;
        std::optional<EscalationStep> want;
    };
    // The furthest letter decides the step: once the dunning notice is out, the reminder's date no
    // longer matters. A sum assigned up to the exact total still leaves a step, one cent more
    // leaves none.
    const Case cases[] = {
        {"nothing sent", std::nullopt, false, false, std::nullopt, EscalationStep{u"Fällig am"_s, created.addCalendarDays(14)}},
        {"reminder sent", std::nullopt, true, false, std::nullopt,
         EscalationStep{u"Mahnung fällig am"_s, reminder.addCalendarDays(14)}},
        {"dunning sent", std::nullopt, true, true, std::nullopt,
         EscalationStep{u"Zahlungsfrist bis"_s, dunning.addCalendarDays(30)}},
        {"practice: nothing sent", practice, false, false, std::nullopt, EscalationStep{u"Fällig am"_s, created.addCalendarDays(7)}},
        {"practice: reminder sent", practice, true, false, std::nullopt,
         EscalationStep{u"Mahnung fällig am"_s, reminder.addCalendarDays(10)}},
        {"practice: dunning sent", practice, true, true, std::nullopt,
         EscalationStep{u"Zahlungsfrist bis"_s, dunning.addCalendarDays(21)}},
        {"exactly the total assigned", std::nullopt, false, false, 10000, EscalationStep{u"Fällig am"_s, created.addCalendarDays(14)}},
        {"a cent more than the total", std::nullopt, false, false, 10001, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorklistData data;
        data.office = c.office;
        // The letters and the invoice's creation go in as UTC while the expected dates are local,
        // so the step has to convert before it adds days.
        if (c.reminderSent)
            data.sendDates.paymentReminders.insert(1, reminder.toUtc());
        if (c.dunningSent)
            data.sendDates.dunningNotices.insert(1, dunning.toUtc());
        if (c.assigned)
            data.assignedCents.insert(1, *c.assigned);
        const std::optional<EscalationStep> step = nextEscalationInfo(data, worklistInvoice(1, u"issued"_s, created.toUtc()));
        // Ends the case when only one side has a value, since both are dereferenced below.
        ASSERT_EQ(step.has_value(), c.want.has_value());
        if (step) {
            EXPECT_EQ(step->label, c.want->label);
            // Compares the moment and not its form, so a step given in UTC equals the same moment
            // in local time.
            EXPECT_TRUE(step->date.isAtSameMomentAs(c.want->date)) << step->date.toString().toStdString();
        }
    }
    // The capital letter in the status changes nothing: a paid invoice has no next step.
    EXPECT_FALSE(nextEscalationInfo(InvoiceWorklistData{}, worklistInvoice(1, u"Paid"_s, created)));
}

TEST(InvoiceWorklistsTz, StatusPillHoldsTheDunningWhileTheBankDataIsStale)
{
    const DateTime now = kNow;
    // The hold depends on both settings: automatic dunning has to be on, and the connection status
    // decides whether there is an account to rely on.
    Office autoDunning;
    autoDunning.autoSendDunning = true;
    autoDunning.bankConnectionStatus = u"connected"_s;
    struct Case {
        const char* name;
        std::function<void(InvoiceWorklistData&)> setUp;
        const char* want;
    };
    // The starting point for the hold cases: the reminder is 14 days old, so a dunning is due, and
    // nothing stands in its way, with the account connected and the last fetch an hour ago. The
    // cases below call this first and then alter one or two of these facts.
    const auto reminder14 = [&](InvoiceWorklistData& d) {
        d.office = autoDunning;
        d.sendDates.paymentReminders.insert(1, now.addCalendarDays(-14));
        d.bankLastFetchedAt = now.subtract(1h);
    };
    const Case cases[] = {
        {"dunning 30 days ago", [&](InvoiceWorklistData& d) { d.sendDates.dunningNotices.insert(1, now.subtract(30 * 24h)); },
         "Überfällig"},
        {"dunning 29 days ago", [&](InvoiceWorklistData& d) { d.sendDates.dunningNotices.insert(1, now.subtract(29 * 24h)); },
         "Mahnung gesendet"},
        {"reminder, fresh bank data", reminder14, "Erinnerung gesendet"},
        {"reminder, no bank account",
         [&](InvoiceWorklistData& d) {
             // Has to come before the change: it assigns `d.office` as a whole, which would undo
             // an earlier edit, and until then the optional is empty and must not be dereferenced.
             reminder14(d);
             d.office->bankConnectionStatus.reset();
         },
         "Mahnung ausgesetzt"},
        {"reminder, last fetch failed",
         [&](InvoiceWorklistData& d) {
             reminder14(d);
             d.bankLastFetchFailed = true;
         },
         "Mahnung ausgesetzt"},
        {"reminder, never fetched",
         [&](InvoiceWorklistData& d) {
             reminder14(d);
             d.bankLastFetchedAt.reset();
         },
         "Mahnung ausgesetzt"},
        {"reminder, fetched 24 h + 1 ms ago",
         [&](InvoiceWorklistData& d) {
             reminder14(d);
             // One millisecond beyond 24 hours already counts as stale, while exactly 24 hours in
             // the next case still counts as fresh.
             d.bankLastFetchedAt = now.subtract(24h + 1ms);
         },
         "Mahnung ausgesetzt"},
        {"reminder, fetched exactly 24 h ago",
         [&](InvoiceWorklistData& d) {
             reminder14(d);
             d.bankLastFetchedAt = now.subtract(24h);
         },
         "Erinnerung gesendet"},
        {"reminder 13 days ago, no bank account",
         [&](InvoiceWorklistData& d) {
             reminder14(d);
             d.office->bankConnectionStatus.reset();
             // Replaces the 14-day date under the same key. After 13 days no dunning is due yet,
             // so there is nothing to hold back, although the account is missing.
             d.sendDates.paymentReminders.insert(1, now.addCalendarDays(-13));
         },
         "Erinnerung gesendet"},
        {"reminder, stale bank, automatic dunning off",
         [&](InvoiceWorklistData& d) {
             reminder14(d);
             d.bankLastFetchFailed = true;
             // With automatic dunning off the failed fetch has nothing to hold back, and the pill
             // keeps showing the reminder.
             d.office->autoSendDunning = false;
         },
         "Erinnerung gesendet"},
        {"part paid", [](InvoiceWorklistData& d) { d.assignedCents.insert(1, 4000); }, "Teilzahlung"},
        {"overpaid", [](InvoiceWorklistData& d) { d.assignedCents.insert(1, 10001); }, "Überzahlt"},
        {"nothing", [](InvoiceWorklistData&) {}, "Offen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorklistData data;
        c.setUp(data);
        // The invoice is 40 days old, yet the case without letters or payments reads "Offen": the
        // label follows letters and money, not age alone.
        const Invoice open = worklistInvoice(1, u"issued"_s, now.addCalendarDays(-40));
        EXPECT_EQ(invoiceStatusKeyFor(data, open, now), QString::fromUtf8(c.want));
    }
    EXPECT_EQ(invoiceStatusKeyFor(InvoiceWorklistData{}, worklistInvoice(1, u"paid"_s, now), now), QString());
}

TEST(InvoiceWorklists, SendDatesKeepTheLatestLetterPerKey)
{
    const DateTime early = DateTime::utc(2025, 3, 1, 9);
    const DateTime late = DateTime::utc(2025, 3, 5, 9);
    SentEmail unsent = sentEmail("invoice_reminder", late, Row{{"invoice_id", 7}});
    // Without a sending date the letter counts with its creation date, which the builder set to
    // the same `late`.
    unsent.sentAt.reset();
    SentEmail deleted = sentEmail("invoice_dunning", late, Row{{"invoice_id", 9}});
    deleted.deleted = true;
    // Outer blanks and capitals in the template name must not keep the letter from being
    // recognised. It is filed under prescription 4, not under an invoice.
    SentEmail reminder = sentEmail(" Open_Appointments_Reminder ", early);
    reminder.prescriptionId = 4;
    // The newer reminder for invoice 12 stands before the older one, so simply keeping the last
    // one read would give `early`. The id is written once as a number and once as text, and both
    // have to end up under one key.
    const std::vector<SentEmail> emails = {
        sentEmail("invoice_reminder", late, Row{{"invoice_id", 12}}),
        sentEmail("invoice_reminder", early, Row{{"invoice_id", "12"}}),
        sentEmail("invoice_dunning", early, Row{{"invoice_id", "12"}}),
        sentEmail("invoice_dunning", late, Row{{"invoice_id", "abc"}}),
        sentEmail("invoice_dunning", late),
        unsent,
        deleted,
        reminder,
        sentEmail("open_appointments_reminder", late), // no prescription
    };
    const InvoiceSendDates dates = sendDatesFrom(emails);
    EXPECT_EQ(dates.paymentReminders.value(12), late);
    EXPECT_EQ(dates.paymentReminders.value(7), late); // counted with its creation
    // Comparing the whole list of keys also proves what was left out: the deleted letter for
    // invoice 9, the id that is no number and the letter without an id.
    EXPECT_EQ(dates.dunningNotices.keys(), QList<qint64>{12});
    EXPECT_EQ(dates.dunningNotices.value(12), early);
    EXPECT_EQ(dates.openAppointmentReminders.keys(), QList<qint64>{4});
}

TEST(InvoiceWorklists, SortsKeepMissingDatesLastAndCompareTextsByCodeUnits)
{
    InvoiceWorklistData data;
    std::vector<PrescriptionWithDetails> rows = {worklistPrescription(1, 2, 2, kNow), worklistPrescription(2, 2, 2, kNow),
                                                 worklistPrescription(3, 2, 2, kNow)};
    // Code units put capitals before small letters, Z being 0x5A and a being 0x61, so this name
    // sorts behind the other two.
    rows[0].prescription.firstName = u"anna"_s;
    rows[1].prescription.firstName = u"Zander"_s;
    rows[2].prescription.firstName = u"Bert"_s;
    // Row 1 gets no reminder date and ranks behind the dated rows: it is last in ascending order
    // and comes to the front when the order is turned round.
    data.sendDates.openAppointmentReminders.insert(2, kNow.addCalendarDays(-3));
    data.sendDates.openAppointmentReminders.insert(3, kNow.addCalendarDays(-5));
    const auto ids = [](const std::vector<PrescriptionWithDetails>& list) {
        QList<qint64> out;
        for (const PrescriptionWithDetails& r : list)
            out.append(*r.prescription.id);
        return out;
    };
    struct Case {
        const char* column;
        bool ascending;
        QList<qint64> want;
    };
    // A column name that is not known leaves the rows in the order they came in.
    const Case cases[] = {
        {"reminder", true, {3, 2, 1}},
        {"reminder", false, {1, 2, 3}},
        {"patient", true, {3, 2, 1}},   // "Bert" < "Zander" < "anna"
        {"unknown", true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + (c.ascending ? " up" : " down"));
        // The sort works in place, so each case starts again from a copy of the unsorted rows.
        std::vector<PrescriptionWithDetails> sorted = rows;
        sortPrescriptions(data, sorted, QString::fromLatin1(c.column), c.ascending);
        EXPECT_EQ(ids(sorted), c.want);
    }
}

TEST(InvoiceWorklists, SearchIsAPlainLowerCaseSubstring)
{
    InvoiceWorklistData data;
    std::vector<PrescriptionWithDetails> rows = {worklistPrescription(1, 2, 2, kNow), worklistPrescription(2, 2, 2, kNow)};
    rows[0].prescription.lastName = u"Müller"_s;
    rows[1].prescription.lastName = u"Schulz"_s;
    struct Case {
        const char* query;
        qsizetype want;
    };
    // Umlauts are not spelled out, so "Mueller" misses the first row, while capitals and outer
    // blanks are evened out by searchQuery. An empty query lets both rows pass, and "2 von 2"
    // matches the appointment count of each.
    const Case cases[] = {{"Mueller", 0}, {" MÜLL ", 1}, {"", 2}, {"2 von 2", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(filterPrescriptions(data, rows, {}, searchQuery(QString::fromUtf8(c.query))).size(),
                  static_cast<std::size_t>(c.want));
    }
    // The query is empty and would let both rows pass, so it is the status filter that empties the
    // list: neither row is stale.
    EXPECT_TRUE(filterPrescriptions(data, rows, {u"stale"_s}, QString()).empty());
}

TEST(InvoiceWorklists, SubstringSearchFindsWhatContainsFinds)
{
    struct Case {
        const char* text;
        const char* query;
        bool found;
    };
    // "aaab" with "aab" needs a step back: the attempt at the first character fails at its third,
    // and the match begins at the second character, inside the part already compared.
    const Case cases[] = {
        {"r2503-00017\nanna 3 müller", "anna 3", true},
        {"r2503-00017\nanna 3 müller", "müller", true},
        {"r2503-00017\nanna 3 müller", "r2503", true},
        {"anna", "anna 3", false},
        {"aaab", "aab", true},
        {"abab", "abb", false},
        {"xšay", "ša", true},
        {"xaay", "ša", false}, // š and a share their low byte
        {"š", "a", false},
        {"", "a", false},
        {"abc", "", true},
        {"abc", "c", true},
        {"Anna", "anna", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The texts in the table are UTF-8 bytes; after the conversion ü and š are one code unit
        // each, which is what the search compares.
        const QString text = QString::fromUtf8(c.text);
        const QString query = QString::fromUtf8(c.query);
        EXPECT_EQ(SubstringSearch(query).foundIn(text), c.found);
        EXPECT_EQ(text.contains(query), c.found);
    }
    // Every piece of a searched text is found; the same piece with its last or first character changed is
    // found exactly when contains finds it.
    const QString text = u"r2503-00042\nzander jonas 41\n01.02.2025\n52,50 €\nr2503-00024"_s;
    // Takes each start with each possible length: 58 characters give 58 * 59 / 2 = 1711 pieces.
    // The line breaks belong to the text, so pieces that reach across two lines are covered too.
    for (qsizetype from = 0; from < text.size(); ++from) {
        for (qsizetype length = 1; from + length <= text.size(); ++length) {
            const QString piece = text.mid(from, length);
            ASSERT_TRUE(SubstringSearch(piece).foundIn(text)) << qPrintable(piece);
            // For a piece of one character both positions are 0. The digit put in occurs several
            // times in the text, so a changed piece can still be found, as when "4" becomes "2";
            // that is why contains gives the expected answer and not a fixed false.
            for (const qsizetype at : {length - 1, qsizetype(0)}) {
                QString changed = piece;
                changed[at] = QChar(u'2');
                ASSERT_EQ(SubstringSearch(changed).foundIn(text), text.contains(changed)) << qPrintable(changed);
            }
        }
    }
}

TEST(InvoiceWorklists, BankListShowsChargebacksOnlyWhenAsked)
{
    BankTransaction incoming;
    incoming.id = 1;
    incoming.amount = 50.0;
    BankTransaction zero;
    zero.id = 2;
    zero.amount = 0.0;
    zero.invoiceId = 7;
    zero.matchingStatus = u"matched"_s;
    BankTransaction chargeback;
    chargeback.id = 3;
    chargeback.amount = -50.0;
    chargeback.invoiceId = 7;
    // The 0 € booking drops out although it is matched to an invoice; the incoming payment and the
    // chargeback remain.
    const std::vector<BankTransaction> listed = listedBankTransactions({incoming, zero, chargeback});
    ASSERT_EQ(listed.size(), 2u);

    InvoiceWorklistData data;
    // With only "unmatched" chosen the chargeback is held back, and hasHiddenChargebacks reports
    // exactly that. Adding "reversal" to the set shows both bookings.
    EXPECT_EQ(filterBankTransactions(data, listed, {u"unmatched"_s}, QString()).size(), 1u);
    EXPECT_TRUE(hasHiddenChargebacks(listed, {u"unmatched"_s}));
    EXPECT_EQ(chargebackTransactions(listed).size(), 1u);
    EXPECT_EQ(filterBankTransactions(data, listed, {u"unmatched"_s, u"reversal"_s}, QString()).size(), 2u);
    // Choosing "reversal" is enough for nothing to count as hidden, even though "unmatched" is
    // missing from the set.
    EXPECT_FALSE(hasHiddenChargebacks(listed, {u"reversal"_s}));
}

TEST(InvoiceWorklists, ReadsTheIntegerOfATextForm)
{
    struct Case {
        const char* name;
        Row value;
        std::optional<qint64> want;
    };
    // Integers and texts that spell one are read, the same two forms in which the letters above
    // carry their `invoice_id`. A fraction is refused rather than rounded, 1.0 included, and null
    // gives no value instead of 0.
    const Case cases[] = {
        {"integer", 12, 12}, {"numeric text", "12", 12}, {"fraction", 1.7, std::nullopt},
        {"whole fraction", 1.0, std::nullopt}, {"letters", "abc", std::nullopt}, {"null", Row(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(integerOfTextForm(c.value), c.want);
    }
}
