// The prescription record's invoice against the embedded backend: which invoice is current and locks the
// record, the payments and e-mails folded into its state, the practice's dunning period, the state's label
// and colour, and saving the stored PDF.
#include <gtest/gtest.h>

#include "app/data/entities/bank_transaction.h"
#include "app/data/entities/sent_email.h"
#include "platform/async/detach.h"
#include "tests/app/patients/detail/prescription_detail_world.h"
#include "tests/app/patients/detail/prescription_document_fakes.h"

using namespace Qt::StringLiterals;
using namespace prescription_test;

namespace {

// Adds to the record's world what an invoice's state is made of: invoices with distinct creation
// times, bookings and sent e-mails, each stored through the backend so that it reaches the model
// as live data.
struct InvoiceWorld : DetailWorld {
    std::shared_ptr<FakeInvoicePdfs> pdfs = std::make_shared<FakeInvoicePdfs>();
    // Read by openRecord(), so it has to be set before the record is opened. False leaves the
    // dependency unset, as when no PDF service is registered.
    bool withPdfs = true;

    // Repeats what open() does, since the PDF service must be in the dependencies before the model
    // is constructed.
    std::unique_ptr<PrescriptionDetailViewModel> openRecord(PrescriptionWithDetails prescription)
    {
        PrescriptionDetailViewModel::Dependencies deps = dependencies();
        if (withPdfs)
            deps.invoicePdfs = pdfs;
        auto model = std::make_unique<PrescriptionDetailViewModel>(std::move(deps), miaWithDetails(),
                                                                   std::move(prescription));
        model->setDialogParent(&screen);
        settleAll();
        return model;
    }

    // An invoice created a minute after the previous one, so that the newest is plain.
    Invoice invoiceOf(qint64 prescriptionId, const QString& status, const QString& type = u"invoice"_s,
                      bool deleted = false)
    {
        clock.advanceMicros(60'000'000);
        Invoice invoice = addInvoice(prescriptionId, type, status);
        // Deleted by flag, through an update: the row stays in the table and the model has to
        // leave it out by itself.
        if (deleted) {
            invoice.deleted = true;
            run(entities.update<Invoice>(invoice));
        }
        return invoice;
    }

    void booking(std::optional<qint64> invoiceId, double amount, const QString& matching = u"matched"_s,
                 bool deleted = false)
    {
        // Static, so the external ids go on counting across worlds within a run: ext-1, ext-2 and
        // so on. No two bookings share an id or hash.
        static int number = 0;
        BankTransaction transaction;
        transaction.officeId = officeA;
        transaction.externalId = u"ext-"_s + QString::number(++number);
        transaction.hash = transaction.externalId;
        transaction.matchedInvoiceId = invoiceId;
        transaction.matchingStatus = matching;
        transaction.amount = amount;
        transaction.bookingDate = now();
        transaction.valueDate = now();
        transaction.deleted = deleted;
        added(transaction);
    }

    // The invoice is named in the metadata and the prescription in a column of its own, so a mail
    // can refer to either. Without sentAt the send time stays empty.
    void email(const QString& templateId, Row metadata, std::optional<qint64> prescriptionId = std::nullopt,
               std::optional<DateTime> sentAt = std::nullopt)
    {
        SentEmail mail;
        mail.officeId = officeA;
        mail.patientId = mia.id;
        mail.prescriptionId = prescriptionId;
        mail.templateIdentifier = templateId;
        mail.recipientEmail = u"mia@example.org"_s;
        mail.subject = u"Betreff"_s;
        mail.body = u"Text"_s;
        mail.metadata = std::move(metadata);
        mail.sentAt = sentAt;
        added(mail);
    }
};

} // namespace

// A paid invoice is current even if a newer issued one exists. Deleted invoices and those of other
// prescriptions do not count at all. A storno can be current, but it neither bills nor settles the
// record.
TEST(PrescriptionInvoice, TheCurrentInvoiceAndTheLock)
{
    struct Case {
        const char* name;
        // status, type, deleted, of another prescription; oldest first
        struct Entry {
            QString status;
            QString type;
            bool deleted;
            bool foreign;
        };
        std::vector<Entry> invoices;
        bool billed;
        // Empty when no invoice qualifies. An index is used because the ids are not known until
        // the invoices are stored.
        std::optional<int> current; // index into invoices
        QString label;
    };
    // In the storno case the current invoice is the paid storno at index 0, not the newer draft,
    // and still its label is the waiting one instead of "Abgerechnet".
    const std::vector<Case> cases{
        {"older paid, newer issued", {{u"paid"_s, u"invoice"_s, false, false}, {u"issued"_s, u"invoice"_s, false, false}},
         true, 0, u"Abgerechnet"_s},
        {"only issued", {{u"issued"_s, u"invoice"_s, false, false}}, true, 0, u"Warten auf Geldeingang"_s},
        {"a paid storno is current but not settled",
         {{u"paid"_s, u"storno"_s, false, false}, {u"draft"_s, u"invoice"_s, false, false}}, false, 0,
         u"Warten auf Geldeingang"_s},
        {"deleted", {{u"issued"_s, u"invoice"_s, true, false}}, false, std::nullopt, QString()},
        {"another prescription's", {{u"paid"_s, u"invoice"_s, false, true}}, false, std::nullopt, QString()},
        {"a storno alone", {{u"issued"_s, u"storno"_s, false, false}}, false, 0, u"Warten auf Geldeingang"_s},
        {"a draft", {{u"draft"_s, u"invoice"_s, false, false}}, false, 0, u"Entwurf"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorld world;
        const PrescriptionWithDetails details = world.savedPrescription();
        // Made in every case, so the record also has to tell its own invoices from those of a
        // second prescription of the same patient.
        const PrescriptionWithDetails other = world.savedPrescription();
        std::vector<Invoice> made;
        for (const Case::Entry& entry : c.invoices)
            made.push_back(world.invoiceOf(*(entry.foreign ? other : details).prescription.id, entry.status, entry.type,
                                           entry.deleted));
        auto model = world.openRecord(details);
        EXPECT_EQ(model->isBilled(), c.billed);
        ASSERT_EQ(model->currentInvoice().has_value(), c.current.has_value());
        // Without a current invoice there is no status to show, and made[...] must not be indexed.
        if (!c.current) {
            EXPECT_FALSE(model->invoiceStatusInfo());
            continue;
        }
        EXPECT_EQ(model->currentInvoice()->id, made[std::size_t(*c.current)].id);
        EXPECT_EQ(model->invoiceStatusInfo()->label, c.label);
    }
}

// Bookings hold amounts as floating point and the model reports whole cents, or nothing when no
// money remains assigned. That a sum of zero gives an empty result and not 0 matters to callers
// that test for a payment.
TEST(PrescriptionInvoice, AssignedPaymentsAreSummedInCents)
{
    struct Booking {
        bool onInvoice;
        double amount;
        QString matching;
        bool deleted;
    };
    struct Case {
        const char* name;
        std::vector<Booking> bookings;
        std::optional<qint64> cents;
    };
    // 12.345 is 1234.5 cents and becomes 1235. 10.10 + 0.2 gives 1030, so a booking marked
    // amount_mismatch counts in full, while other_output is left out. 20 - 20 leaves nothing and
    // so yields no value.
    const std::vector<Case> cases{
        {"half a cent rounds away from zero", {{true, 12.345, u"matched"_s, false}}, 1235},
        {"two bookings", {{true, 10.10, u"matched"_s, false}, {true, 0.2, u"amount_mismatch"_s, false}}, 1030},
        {"other output", {{true, 50.0, u"other_output"_s, false}}, std::nullopt},
        {"deleted", {{true, 50.0, u"matched"_s, true}}, std::nullopt},
        {"another invoice's", {{false, 50.0, u"matched"_s, false}}, std::nullopt},
        {"summing to nothing", {{true, 20.0, u"matched"_s, false}, {true, -20.0, u"matched"_s, false}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorld world;
        const PrescriptionWithDetails details = world.savedPrescription();
        const Invoice invoice = world.invoiceOf(*details.prescription.id, u"issued"_s);
        const Invoice elsewhere = world.invoiceOf(*world.savedPrescription().prescription.id, u"issued"_s);
        // Opened before the bookings exist, so the sum has to come from the live list and not from
        // the load at opening.
        auto model = world.openRecord(details);
        for (const Booking& booking : c.bookings)
            world.booking(booking.onInvoice ? invoice.id : elsewhere.id, booking.amount, booking.matching, booking.deleted);
        world.settleAll();
        EXPECT_EQ(model->assignedCents(), c.cents);
    }
}

TEST(PrescriptionInvoice, PaymentsAboveTheTotalShowOverpaid)
{
    InvoiceWorld world;
    const PrescriptionWithDetails details = world.savedPrescription();
    const Invoice invoice = world.invoiceOf(*details.prescription.id, u"issued"_s);
    auto model = world.openRecord(details);
    // Derived from the invoice's own total, cents turned into the booking's unit, so it is 5.00
    // too much whatever that total is.
    world.booking(invoice.id, invoice.totalCents / 100.0 + 5.0);
    world.settleAll();
    const std::optional<PrescriptionInvoiceStatus> info = model->invoiceStatusInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->label, u"Überzahlt"_s);
    EXPECT_EQ(info->color, kInvoicePillRed);
}

TEST(PrescriptionInvoice, SentEmailsMarkRemindersAndDunning)
{
    InvoiceWorld world;
    const PrescriptionWithDetails details = world.savedPrescription();
    const qint64 prescriptionId = *details.prescription.id;
    const qint64 otherPrescriptionId = *world.savedPrescription().prescription.id;
    const Invoice invoice = world.invoiceOf(prescriptionId, u"issued"_s);
    const qint64 id = *invoice.id;
    auto model = world.openRecord(details);
    EXPECT_FALSE(model->reminderSent());
    EXPECT_FALSE(model->openAppointmentsReminderSent());

    // Both mails have the right template but point elsewhere, one to the next invoice id and one
    // to the other prescription. This shows that the reference is compared and not just the
    // template.
    world.email(u"invoice_reminder"_s, Row{{"invoice_id", QString::number(id + 1).toStdString()}});
    world.email(u"open_appointments_reminder"_s, Row::object(), otherPrescriptionId);
    world.settleAll();
    EXPECT_FALSE(model->reminderSent());
    EXPECT_FALSE(model->openAppointmentsReminderSent());

    // The template name is matched without regard to case or surrounding blanks, and the invoice
    // id is accepted as text here and as a number in the dunning mails below.
    world.email(u" Invoice_Reminder "_s, Row{{"invoice_id", QString::number(id).toStdString()}});
    world.email(u"open_appointments_reminder"_s, Row::object(), prescriptionId);
    world.settleAll();
    EXPECT_TRUE(model->reminderSent());
    EXPECT_TRUE(model->openAppointmentsReminderSent());
    EXPECT_EQ(model->invoiceStatusInfo()->label, u"Erinnerung gesendet"_s);

    const DateTime older = world.now().subtract(std::chrono::hours(24 * 40));
    const DateTime newer = world.now().subtract(std::chrono::hours(24 * 3));
    // The newer notice is stored first, so taking the last stored one would give the date 40 days
    // back. The send time decides.
    world.email(u"invoice_dunning"_s, Row{{"invoice_id", id}}, std::nullopt, newer);
    world.email(u"invoice_dunning"_s, Row{{"invoice_id", id}}, std::nullopt, older);
    world.settleAll();
    EXPECT_EQ(model->latestDunningSentAt(), newer);
    // The reminder from before is still there, but a dunning notice outranks it in the label.
    EXPECT_EQ(model->invoiceStatusInfo()->label, u"Mahnung gesendet"_s);
}

TEST(PrescriptionInvoice, TheDunningPeriodComesFromThePracticeOrStaysAtThirtyDays)
{
    struct Case {
        const char* name;
        std::optional<qint64> practiceDays;
        bool readFails;
        int expected;
    };
    // In the failing case the row does hold 3 days, so the 30 can only come from the fallback.
    const std::vector<Case> cases{
        {"practice sets 3 days", 3, false, 3},
        {"practice without a value", std::nullopt, false, 30},
        {"the read fails", 3, true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorld world;
        Office practice;
        practice.invoiceDunningAfterDays = c.practiceDays;
        // Set before openRecord(), as the model reads the practice once while it opens.
        world.practiceRow = practice;
        world.practiceReadFails = c.readFails;
        const PrescriptionWithDetails details = world.savedPrescription();
        const Invoice invoice = world.invoiceOf(*details.prescription.id, u"issued"_s);
        world.email(u"invoice_dunning"_s, Row{{"invoice_id", *invoice.id}}, std::nullopt,
                    world.now().subtract(std::chrono::hours(24 * 5)));
        auto model = world.openRecord(details);
        // The notice went out 5 days ago: 5 is past a period of 3, so the invoice is overdue, but
        // well within 30, where the label stays at the notice sent.
        EXPECT_EQ(model->dunningAfterDays(), c.expected);
        // Five days after the notice: overdue only under the short period.
        EXPECT_EQ(model->invoiceStatusInfo()->label, c.expected == 3 ? u"Überfällig"_s : u"Mahnung gesendet"_s);
    }
}

// Calls the mapping directly, without a world. The pills mostly carry a colour that differs from
// the expected one, so a mapping that merely passed the pill's colour on would be noticed.
TEST(PrescriptionInvoice, EveryPillLabelMapsToTheRecordsLabelAndColour)
{
    struct Case {
        std::optional<InvoiceStatusPill> pill;
        QString label;
        QColor color;
    };
    // A colour of no special meaning: a partial payment is the one label here that keeps the
    // pill's own colour, and this value shows that it was passed through.
    const QColor partialColour(0x12, 0x34, 0x56);
    // "Offen", "Storniert" and a missing pill all end in the waiting label, the fallback for
    // whatever has no label of its own.
    const std::vector<Case> cases{
        {InvoiceStatusPill{u"Überzahlt"_s, kInvoicePillTeal}, u"Überzahlt"_s, kInvoicePillRed},
        {InvoiceStatusPill{u"Teilzahlung"_s, partialColour}, u"Teilzahlung"_s, partialColour},
        {InvoiceStatusPill{u"Überfällig"_s, kInvoicePillTeal}, u"Überfällig"_s, kInvoicePillRed},
        {InvoiceStatusPill{u"Mahnung gesendet"_s, kInvoicePillRed}, u"Mahnung gesendet"_s, kInvoicePillTeal},
        {InvoiceStatusPill{u"Erinnerung gesendet"_s, kInvoicePillRed}, u"Erinnerung gesendet"_s, kInvoicePillTeal},
        {InvoiceStatusPill{u"Entwurf"_s, kInvoicePillRed}, u"Entwurf"_s, kInvoicePillTeal},
        {InvoiceStatusPill{u"Offen"_s, kInvoicePillGreen}, u"Warten auf Geldeingang"_s, kInvoicePillTeal},
        {InvoiceStatusPill{u"Storniert"_s, kInvoicePillGreen}, u"Warten auf Geldeingang"_s, kInvoicePillTeal},
        {std::nullopt, u"Warten auf Geldeingang"_s, kInvoicePillTeal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pill ? c.pill->label.toStdString() : std::string("no pill"));
        const PrescriptionInvoiceStatus status = prescriptionInvoiceStatusFor(c.pill);
        EXPECT_EQ(status.label, c.label);
        EXPECT_EQ(status.color, c.color);
    }
}

// Saving makes a missing copy first (the service's own concern): the page only says what came of it.
TEST(PrescriptionInvoice, DownloadTellsWhatHappenedWithTheStoredPdf)
{
    struct Case {
        const char* name;
        bool registered;
        PrintAnswer save;
        QString toast;
    };
    // Cancelling is not an error and shows no toast at all. A failure appends the exception's text
    // to the message, while a missing service gives the bare message, there being no exception to
    // quote.
    const std::vector<Case> cases{
        {"saved", true, PrintAnswer::yes, u"info: Rechnung wurde gespeichert."_s},
        {"cancelled", true, PrintAnswer::no, QString()},
        {"failed", true, PrintAnswer::fails, u"error: Rechnung konnte nicht gespeichert werden: Datei nicht schreibbar"_s},
        {"no service", false, PrintAnswer::yes, u"error: Rechnung konnte nicht gespeichert werden."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InvoiceWorld world;
        world.withPdfs = c.registered;
        world.pdfs->saveAnswer = c.save;
        const PrescriptionWithDetails details = world.savedPrescription();
        const Invoice invoice = world.invoiceOf(*details.prescription.id, u"issued"_s);
        auto model = world.openRecord(details);
        world.run(model->downloadInvoicePdf());
        const std::vector<QString> shown = world.toastsShown();
        EXPECT_EQ(shown.empty() ? QString() : shown.back(), c.toast);
        // The flag must fall on each of these ways out, the exception included, since a raised
        // flag makes the next download do nothing.
        EXPECT_FALSE(model->isDownloadingInvoice());
        // The recorded id shows that the current invoice was the one saved; without a service the
        // fake is never reached.
        EXPECT_EQ(world.pdfs->saved, c.registered ? std::vector<qint64>{*invoice.id} : std::vector<qint64>{});
    }
}

TEST(PrescriptionInvoice, ASecondDownloadWhileTheFirstRunsDoesNothing)
{
    InvoiceWorld world;
    const PrescriptionWithDetails details = world.savedPrescription();
    world.invoiceOf(*details.prescription.id, u"issued"_s);
    auto model = world.openRecord(details);
    *world.pdfs->released = false;
    // Started without waiting for it, because the held service would keep a plain run() from
    // finishing.
    detach(model->downloadInvoicePdf());
    // Waits until the first call has reached the service, so the second one below really meets a
    // download in progress.
    ASSERT_TRUE(lumrik::test::runUntil([&] { return world.pdfs->saved.size() == 1; }));
    EXPECT_TRUE(model->isDownloadingInvoice());
    detach(model->downloadInvoicePdf());
    // Gives the second call every chance to reach the service, so the count of 1 means it was
    // turned away and is not merely late.
    world.settleAll();
    EXPECT_EQ(world.pdfs->saved.size(), 1u);
    *world.pdfs->released = true;
    // The release is noticed by polling, so the end has to be waited for. The count is checked
    // again after it, in case the second call had been queued rather than dropped.
    ASSERT_TRUE(lumrik::test::runUntil([&] { return !model->isDownloadingInvoice(); }));
    EXPECT_EQ(world.pdfs->saved.size(), 1u);
    EXPECT_EQ(world.toastsShown().back(), u"info: Rechnung wurde gespeichert."_s);
}
