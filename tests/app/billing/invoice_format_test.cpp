/*
 * Pins the German texts an invoice is shown with: its number, total, patient name, appointment
 * count and the reason given when total and items disagree. Small builders fill just the fields
 * the expectations rest on, so a result can be worked out from values visible in the test. The
 * number and mismatch cases run as tables, where a trace names the failing row and the remaining
 * rows still run. The other formatters are called one by one, also with a null prescription.
 */
#include <limits>
#include <optional>

#include <QString>
#include <gtest/gtest.h>

#include "app/data/billing/invoice_format_utils.h"
#include "tests/support/qt_printers.h"

using namespace Qt::StringLiterals;

namespace {

// Month and patient are fixed because expectations depend on them: March 2025 gives the prefix
// "R2503", and patient id 17 gives the fallback name "Patient 17".
Invoice invoice(std::optional<qint64> id, std::optional<QString> publicNumber = std::nullopt)
{
    Invoice invoice;
    invoice.id = id;
    invoice.patientId = 17;
    invoice.createdAt = DateTime::local(2025, 3, 14, 10);
    invoice.publicInvoiceNumber = std::move(publicNumber);
    return invoice;
}

// Start and end coincide, since these tests tell appointments apart by start and status alone.
Appointment appointment(const DateTime& start, const QString& status)
{
    Appointment appointment;
    appointment.start = start;
    appointment.end = start;
    appointment.status = status;
    return appointment;
}

// Names are stored as passed, blanks included, so that trimming and the fallback are left to the
// formatter under test.
PrescriptionWithDetails details(std::optional<QString> firstName, std::optional<QString> lastName,
                                std::optional<qint64> prescribed, std::vector<Appointment> appointments)
{
    PrescriptionWithDetails details;
    details.prescription.firstName = std::move(firstName);
    details.prescription.lastName = std::move(lastName);
    details.prescription.numberOfAppointments = prescribed;
    details.appointments = std::move(appointments);
    return details;
}

} // namespace

TEST(InvoiceFormat, Number)
{
    struct Case {
        const char* name;
        Invoice invoice;
        QString want;
    };
    // A generated number takes the last four digits of the id without its sign and pads them to
    // five places, so 12345 gives 02345. The lowest qint64 has no positive counterpart and plain
    // negation would overflow; its digits end in 5808. A public number that is not blank wins over
    // the id and does not need one.
    const Case cases[] = {
        {"display number", invoice(123), u"R2503-00123"_s},
        {"last four digits", invoice(12345), u"R2503-02345"_s},
        {"negative id", invoice(-7), u"R2503-00007"_s},
        {"lowest id", invoice(std::numeric_limits<qint64>::min()), u"R2503-05808"_s},
        {"blank public number falls back", invoice(123, u"   "_s), u"R2503-00123"_s},
        {"public number trimmed", invoice(123, u" RE-7 "_s), u"RE-7"_s},
        {"public number without id", invoice(std::nullopt, u"RE-8"_s), u"RE-8"_s},
        {"no id", invoice(std::nullopt), u"-"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatInvoiceNumber(c.invoice), c.want);
    }
    // The year keeps its leading zero: December 2009 prints as 0912.
    Invoice december = invoice(5);
    december.createdAt = DateTime::local(2009, 12, 1, 12);
    EXPECT_EQ(formatInvoiceNumber(december), u"R0912-00005"_s);
}

TEST(InvoiceFormat, TotalPatientAndAppointments)
{
    Invoice priced = invoice(1);
    priced.totalCents = 123456;
    EXPECT_EQ(formatInvoiceTotal(priced), u"1234,56 €"_s);

    const Invoice subject = invoice(1);
    // Each name part is trimmed before joining, and a blank part takes its separating space with
    // it. With both parts blank or absent, the patient id of the invoice steps in.
    const PrescriptionWithDetails named = details(u" Anna "_s, u"Berg"_s, 10, {});
    const PrescriptionWithDetails lastOnly = details(u"  "_s, u"Berg "_s, 10, {});
    const PrescriptionWithDetails nameless = details(std::nullopt, u""_s, 10, {});
    EXPECT_EQ(invoicePatientName(subject, &named), u"Anna Berg"_s);
    EXPECT_EQ(invoicePatientName(subject, &lastOnly), u"Berg"_s);
    EXPECT_EQ(invoicePatientName(subject, &nameless), u"Patient 17"_s);
    EXPECT_EQ(invoicePatientName(subject, nullptr), u"Patient 17"_s);

    const DateTime march3 = DateTime::local(2025, 3, 3, 9);
    const DateTime march10 = DateTime::local(2025, 3, 10, 9);
    const DateTime march17 = DateTime::local(2025, 3, 17, 9);
    // The planned appointment counts as well: it supplies the latest date, 10 March, and is one of
    // the 3 beside the completed one and the no-show.
    const PrescriptionWithDetails mixed = details(std::nullopt, std::nullopt, 10,
                                                  {appointment(march3, u"completed"_s), appointment(march10, u"planned"_s),
                                                   appointment(march17, u"canceledByPatient"_s),
                                                   appointment(march3, u"didNotShowUp"_s)});
    EXPECT_EQ(invoiceLatestAppointmentDate(&mixed), march10) << "a cancelled later one is left out";
    EXPECT_EQ(invoiceAppointmentsText(&mixed), u"3 von 10"_s) << "a no-show is not cancelled";

    // With every appointment cancelled there is no latest date, and the count is a real 0. Without
    // a prescribed number the "von" part disappears, while a null prescription gives "-" instead
    // of a count.
    const std::vector<Appointment> cancelledOnly{appointment(march3, u"canceledByOffice"_s),
                                                 appointment(march10, u"canceledLate"_s)};
    const PrescriptionWithDetails allCancelled = details(std::nullopt, std::nullopt, 10, cancelledOnly);
    const PrescriptionWithDetails unprescribed = details(std::nullopt, std::nullopt, std::nullopt, cancelledOnly);
    EXPECT_EQ(invoiceLatestAppointmentDate(&allCancelled), std::nullopt);
    EXPECT_EQ(invoiceAppointmentsText(&allCancelled), u"0 von 10"_s);
    EXPECT_EQ(invoiceAppointmentsText(&unprescribed), u"0"_s);
    EXPECT_EQ(invoiceLatestAppointmentDate(nullptr), std::nullopt);
    EXPECT_EQ(invoiceAppointmentsText(nullptr), u"-"_s);
}

TEST(InvoiceFormat, TotalMismatchReason)
{
    struct Case {
        const char* name;
        qint64 total;
        qsizetype itemCount;
        qint64 itemSum;
        std::optional<QString> want;
    };
    // The order of the checks shows in the first row: with no items, total and sum agree at 0, yet
    // the missing items are reported. Three items at 0 also add up correctly and still get a
    // reason of their own. Negative amounts are fine as long as both sides match.
    const Case cases[] = {
        {"no items before everything", 0, 0, 0, u"Die Rechnung hat keine Positionen."_s},
        {"total differs", 4190, 2, 4000,
         u"Der Rechnungsbetrag (41,90 €) passt nicht zur Summe der Positionen (40,00 €)."_s},
        {"all at zero", 0, 3, 0, u"Alle Positionen stehen auf 0,00 €. Bitte die Preise der Behandlungen ergänzen."_s},
        {"sound", 4190, 2, 4190, std::nullopt},
        {"a credit note", -4190, 1, -4190, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invoiceTotalMismatchReason(c.total, c.itemCount, c.itemSum), c.want);
    }
}
