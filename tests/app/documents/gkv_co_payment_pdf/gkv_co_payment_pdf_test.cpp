// The co-payment request, failed-collection form and receipt: their tables and texts read back from the
// printed PDF, what is filed, the deadline across a clock change and the letterhead on the practice's own
// stationery.

#include <gtest/gtest.h>

#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_service.h"
#include "app/utils/date_time_formatting.h"
#include "tests/app/documents/printed_documents_world.h"

using namespace Qt::StringLiterals;
using documents_test::encodedImage;
using documents_test::filledImage;
using documents_test::isNearColour;
using documents_test::sampleOffice;
using documents_test::valueBeside;
using lumrik::test::PdfProbe;

namespace {

// Prints the three co-payment documents through the service and checks the recorded PDF, its file
// name and the entry filed for the patient. A test creates this world, adjusts the practice or the
// form of address, prints once and then reads the last print back. A fresh world for each case
// keeps one case's filed documents out of the next. The last test calls the renderer directly
// instead, because it compares pixels and positions with and without the letterhead.
struct CoPaymentWorld : documents_test::PrintedDocumentsWorld {
    // Read at the moment a salutation is chosen, so a test may set it after the world is built, as
    // long as that is before printing.
    bool formal = false;
    // The salutation callback holds a pointer to this world, so the world must stay where it was
    // created: a copy's service would still read the original's flag. The service is declared
    // after the flag and uses members of the base, which are built before it.
    GkvCoPaymentPdfServiceImpl service{
        {.office = office,
         .client = client,
         .archive = archive(),
         .pickSalutation = [this](const QString& informal, const QString& formalText) {
             return formal ? formalText : informal;
         }},
        clock};

    // "Today" as the documents print it (the fake clock's day; moving it would end the signed-in session).
    QString today() const { return DateTimeFormatting::formattedDate(DateTime::now(clock)); }

    // A changed copy of the world's patient. It keeps that patient's id, which is why the tests
    // find the filed documents under `world.patient.id`.
    Patient anna()
    {
        Patient p = patient;
        p.firstName = u"Anna"_s;
        p.lastName = u"Berg"_s;
        p.street = u"Lindenweg"_s;
        p.houseNumber = u"3"_s;
        return p;
    }

    // Looks at the latest print only, so it is called after a print has succeeded.
    PdfProbe printed() const { return PdfProbe(lastPrint().bytes); }
};

// Either date may be missing. The documents prefer the issue date and fall back to the other, so
// the tests pass both, one or neither.
Prescription prescriptionOf(std::optional<DateTime> issueDate, std::optional<DateTime> date)
{
    Prescription p;
    p.id = 17;
    p.issueDate = issueDate;
    p.date = date;
    return p;
}

} // namespace

TEST(GkvCoPaymentPdf, ReminderTableTextFileAndFiling)
{
    CoPaymentWorld world;
    // The request's date is passed in and differs from the clock's day; file name, table and title
    // must all follow it. The time of day, 11:15, appears nowhere.
    ASSERT_TRUE(world.run(world.service.printReminder(4190, world.anna(),
                                                      prescriptionOf(DateTime::local(2025, 2, 20), DateTime::local(2025, 2, 18)),
                                                      DateTime::local(2025, 3, 7, 11, 15))));
    EXPECT_EQ(world.lastPrint().name, u"Zuzahlung_Aufforderung_07-03-2025.pdf"_s);
    const PdfProbe probe = world.printed();
    EXPECT_EQ(valueBeside(probe, 0, u"Datum"_s), u"07.03.2025"_s);
    EXPECT_EQ(valueBeside(probe, 0, u"Verordnung vom"_s), u"20.02.2025"_s) << "the issue date before the date";
    EXPECT_EQ(valueBeside(probe, 0, u"Offener Betrag"_s), u"41,90 EUR"_s);
    // 14 days after 7 March is 21 March. The deadline stands in the table and again in the
    // sentence checked below, and the two must agree.
    EXPECT_EQ(valueBeside(probe, 0, u"Zahlbar bis"_s), u"21.03.2025"_s);
    const QString text = probe.text(0);
    EXPECT_TRUE(text.contains(u"Wir bitten um Zahlung bis zum 21.03.2025 (14 Kalendertage)."_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"in Höhe von 41,90 EUR noch offen."_s));
    EXPECT_TRUE(text.contains(u"Hallo Anna,"_s));
    EXPECT_TRUE(text.contains(u"Zahlungsaufforderung zur gesetzlichen Zuzahlung"_s));
    EXPECT_TRUE(text.contains(u"Mit freundlichen Grüßen Physiotherapie am Markt"_s));

    const std::vector<PatientImage> filed = world.filed(*world.patient.id);
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].title, u"Zahlungsaufforderung Zuzahlung vom 07.03.2025"_s);
    EXPECT_EQ(filed[0].note, u"Automatisch abgelegt beim Erstellen der Zahlungsaufforderung."_s);
    EXPECT_EQ(filed[0].mediaType, u"document"_s);
    // A print that succeeds, filing included, shows the user no message.
    EXPECT_TRUE(world.toasts->shown.empty());
}

TEST(GkvCoPaymentPdf, SalutationAndPrescriptionDateRow)
{
    // `prescriptionRow` is the expected value beside "Verordnung vom". Nothing there means that
    // the row itself must be missing, not that it is empty.
    struct Case {
        const char* name;
        bool formal;
        std::optional<DateTime> issueDate;
        std::optional<DateTime> date;
        QString salutation;
        std::optional<QString> prescriptionRow;
    };
    // The informal greeting uses the first name alone, the formal one the full name. The form of
    // address and the dates vary together, since neither affects the other.
    const QList<Case> cases{
        {"du, issue date", false, DateTime::local(2025, 2, 20), std::nullopt, u"Hallo Anna,"_s, u"20.02.2025"_s},
        {"Sie, only the date", true, std::nullopt, DateTime::local(2025, 2, 18), u"Guten Tag Anna Berg,"_s, u"18.02.2025"_s},
        {"no date at all", true, std::nullopt, std::nullopt, u"Guten Tag Anna Berg,"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        CoPaymentWorld world;
        world.formal = c.formal;
        ASSERT_TRUE(world.run(world.service.printReminder(1000, world.anna(), prescriptionOf(c.issueDate, c.date),
                                                          DateTime::local(2025, 3, 7))));
        const PdfProbe probe = world.printed();
        EXPECT_TRUE(probe.text(0).contains(c.salutation)) << c.name;
        EXPECT_EQ(valueBeside(probe, 0, u"Verordnung vom"_s), c.prescriptionRow) << c.name;
    }
}

TEST(GkvCoPaymentPdfTz, DeadlineCountsCalendarDaysAcrossTheClockChange)
{
    CoPaymentWorld world;
    // In a zone that leaves summer time on 26 October, these two weeks are one hour longer than 14
    // × 24 hours. Adding plain hours to 00:30 on 19 October would end at 23:30 on 1 November and
    // print the wrong day; counting calendar days gives 2 November.
    ASSERT_TRUE(world.run(world.service.printReminder(1000, world.anna(), prescriptionOf(std::nullopt, std::nullopt),
                                                      DateTime::local(2025, 10, 19, 0, 30))));
    const PdfProbe probe = world.printed();
    EXPECT_EQ(valueBeside(probe, 0, u"Zahlbar bis"_s), u"02.11.2025"_s);
    EXPECT_TRUE(probe.text(0).contains(u"bis zum 02.11.2025 (14 Kalendertage)."_s));
}

TEST(GkvCoPaymentPdf, FailedCollectionFormAttemptsInsurerAndIk)
{
    // `attempts` is the stored text as it stands, readable or not. The last two fields are the
    // expected table values, and nothing there means that the row is left out.
    struct Case {
        const char* name;
        std::optional<QString> attempts;
        std::optional<QString> prescriptionInsurer;
        std::optional<QString> patientInsurer;
        std::optional<QString> ik;
        QStringList present;
        std::optional<QString> insurerRow;
        std::optional<QString> ikRow;
    };
    // The stored form of two attempts. The second has an empty note, which the form shows as a
    // dash so that the line does not simply stop after the date.
    const QString two = uR"([{"date":"2025-02-03T00:00:00.000","note":"Kein Geld dabei"},{"date":"2025-02-17T00:00:00.000","note":""}])"_s;
    // Blank text, unreadable text and an empty list all lead to the same sentence, so damaged data
    // does not stop the form from printing. The prescription's insurer goes before the patient's:
    // AOK Nordost wins over TK, and TK appears only where the prescription names none. An insurer
    // or IK of blanks counts as missing, and an IK with blanks around it is trimmed.
    const QList<Case> cases{
        {"blank attempts", u""_s, u"AOK Nordost"_s, u"TK"_s, u" 123456789 "_s,
         {u"Keine Einzugsversuche dokumentiert."_s}, u"AOK Nordost"_s, u"123456789"_s},
        {"unreadable attempts", u"x"_s, std::nullopt, u"TK"_s, std::nullopt,
         {u"Keine Einzugsversuche dokumentiert."_s}, u"TK"_s, std::nullopt},
        {"empty list", u"[]"_s, std::nullopt, u"  "_s, u" "_s, {u"Keine Einzugsversuche dokumentiert."_s}, std::nullopt,
         std::nullopt},
        {"two attempts", two, u"AOK Nordost"_s, std::nullopt, u"123456789"_s,
         {u"1. Versuch am 03.02.2025 Kein Geld dabei"_s, u"2. Versuch am 17.02.2025 —"_s}, u"AOK Nordost"_s,
         u"123456789"_s},
    };
    for (const Case& c : cases) {
        CoPaymentWorld world;
        // The IK belongs to the practice and not to the prescription, so it is changed there,
        // before the form is printed.
        world.changePractice([&](Office& o) { o.ik = c.ik; });
        Patient patient = world.anna();
        patient.insuranceCompany = c.patientInsurer;
        Prescription prescription = prescriptionOf(std::nullopt, DateTime::local(2025, 1, 8));
        prescription.insuranceCompany = c.prescriptionInsurer;
        prescription.coPaymentAttempts = c.attempts;
        ASSERT_TRUE(world.run(world.service.printFailedCollectionForm(2350, patient, prescription))) << c.name;
        EXPECT_EQ(world.lastPrint().name, u"Zuzahlung_Erfolgloser_Einzug.pdf"_s);
        const PdfProbe probe = world.printed();
        const QString text = probe.text(0);
        for (const QString& phrase : c.present)
            EXPECT_TRUE(text.contains(phrase)) << c.name << ": " << phrase.toStdString() << " in " << text.toStdString();
        // The table in reading order: label, value, next label.
        const QString table = u"Versicherter Anna Berg "_s + (c.insurerRow ? u"Krankenkasse "_s + *c.insurerRow + u" "_s : QString())
                              + u"Verordnung vom 08.01.2025 Offene Zuzahlung 23,50 EUR "_s
                              + (c.ikRow ? u"IK des Leistungserbringers "_s + *c.ikRow + u" "_s : QString())
                              + u"Erstellt am "_s + world.today() + u" Einzugsversuche"_s;
        EXPECT_TRUE(text.contains(table)) << c.name << ": " << text.toStdString();
        const std::vector<PatientImage> filed = world.filed(*world.patient.id);
        ASSERT_EQ(filed.size(), 1u) << c.name;
        EXPECT_EQ(filed[0].title, u"Erfolgloser Einzug der Zuzahlung ("_s + world.today() + u")"_s);
        EXPECT_EQ(filed[0].note, u"Automatisch abgelegt beim Drucken des Vordrucks (§ 43c SGB V)."_s);
    }
}

TEST(GkvCoPaymentPdf, ReceiptNumberFileAndIkRow)
{
    // Run once with an IK and once without. The same comparison below serves both, since the
    // lookup gives nothing when the row is missing.
    for (const std::optional<QString>& ik : {std::optional<QString>(u"260512345"_s), std::optional<QString>()}) {
        CoPaymentWorld world;
        world.changePractice([&](Office& o) { o.ik = ik; });
        // The receipt number is supplied by the caller and must appear unchanged in the file name,
        // the table and the filed title. The payment date is passed in too and does not come from
        // the clock.
        ASSERT_TRUE(world.run(world.service.printReceipt(4190, DateTime::local(2025, 3, 9), world.anna(),
                                                         prescriptionOf(std::nullopt, DateTime::local(2025, 2, 18)),
                                                         u"Z17-2"_s)));
        EXPECT_EQ(world.lastPrint().name, u"Zuzahlung_Quittung_Z17-2.pdf"_s);
        const PdfProbe probe = world.printed();
        EXPECT_EQ(valueBeside(probe, 0, u"Quittungsnummer"_s), u"Z17-2"_s);
        EXPECT_EQ(valueBeside(probe, 0, u"Zahlung erhalten am"_s), u"09.03.2025"_s);
        EXPECT_EQ(valueBeside(probe, 0, u"Betrag"_s), u"41,90 EUR"_s);
        EXPECT_EQ(valueBeside(probe, 0, u"IK der Praxis"_s), ik);
        EXPECT_TRUE(probe.text(0).contains(u"Anna Berg hat die gesetzliche Zuzahlung nach § 32 Abs. 2"_s));
        const std::vector<PatientImage> filed = world.filed(*world.patient.id);
        ASSERT_EQ(filed.size(), 1u);
        EXPECT_EQ(filed[0].title, u"Zuzahlungs-Quittung Z17-2"_s);
        EXPECT_EQ(filed[0].note, u"Automatisch abgelegt beim Kassieren der Zuzahlung."_s);
    }
}

TEST(GkvCoPaymentPdf, OwnStationeryLeavesLogoSenderAndFooterBandEmpty)
{
    // A plain red logo, a colour far from both the brand colour and white, so one pixel is enough
    // to tell whether it was drawn.
    const QByteArray logo = encodedImage(filledImage(340, 168, QColor(220, 30, 30)), "PNG");
    GkvCoPaymentPdfData data{.office = sampleOffice(),
                             .logoBytes = logo,
                             .patientName = u"Anna Berg"_s,
                             .patientStreet = u"Lindenweg 3"_s,
                             .patientCity = u"10117 Berlin"_s,
                             .amountCents = 4190,
                             .date = DateTime::local(2025, 3, 7),
                             .salutation = u"Hallo Anna,"_s};
    const GkvCoPaymentPdfRenderer renderer;
    // Logo in the band's right box, the footer box near the bottom of the 82-point band (72 dpi: 1 px = 1 pt).
    const QPoint logoPoint(478, 68);
    const QPoint footerPoint(60, 715);
    const QColor brand(0x08, 0x81, 0x77);

    // The page with letterhead comes first as a control. It proves that the two points really lie
    // on the logo and in the footer box; without that, finding white there on the other page would
    // mean nothing.
    const PdfProbe branded(renderer.buildReminder(data));
    const QImage brandedPage = branded.render(0, 72);
    EXPECT_TRUE(isNearColour(brandedPage.pixel(logoPoint), QColor(220, 30, 30), 20));
    EXPECT_TRUE(isNearColour(brandedPage.pixel(footerPoint), brand, 12));
    EXPECT_TRUE(branded.text(0).contains(u"Physiotherapie am Markt – Team Müller | Hauptstraße 12 | 10115 Berlin"_s));
    brandedPage.save(documents_test::screenshotPath(u"co-payment-reminder.png"_s));

    // Only this flag changes between the two renderings, so every difference below comes from it.
    data.office.usesOwnLetterStationery = true;
    const PdfProbe own(renderer.buildReminder(data));
    const QImage ownPage = own.render(0, 72);
    EXPECT_TRUE(isNearColour(ownPage.pixel(logoPoint), Qt::white));
    // Samples one column every 4 points, from 646 to 726, through the band that the practice's own
    // paper fills. A single point could miss a thin line or a strip left at the edge.
    for (int y = 646; y < 728; y += 4)
        EXPECT_TRUE(isNearColour(ownPage.pixel(footerPoint.x(), y), Qt::white)) << y;
    EXPECT_FALSE(own.text(0).contains(u"Hauptstraße 12 | 10115 Berlin"_s));
    const auto brandedTitle = branded.find(0, u"Zahlungsaufforderung zur gesetzlichen Zuzahlung"_s);
    const auto ownTitle = own.find(0, u"Zahlungsaufforderung zur gesetzlichen Zuzahlung"_s);
    // Both boxes are read below, so the test must stop here if either title was not found.
    ASSERT_TRUE(brandedTitle && ownTitle);
    // Positions grow downwards. Without the sender line the title moves up a little, but it must
    // stay below 26 + 84 + 16 = 126, so the space for a preprinted logo is kept although none is
    // drawn.
    EXPECT_GT(brandedTitle->box.top(), ownTitle->box.top()) << "only the sender line is missing";
    EXPECT_GT(ownTitle->box.top(), 26 + 84 + 16) << "the logo band keeps its place";

    // From here on nothing is checked; the other two documents are only rendered to pictures. The
    // flag goes back so that they show the letterhead, and the fields the reminder did not need
    // are filled in.
    data.office.usesOwnLetterStationery = false;
    data.office.ik = u"260512345"_s;
    data.attempts = {GkvCoPaymentAttempt{DateTime::local(2025, 2, 3), u"Kein Geld dabei"_s}};
    data.insurerName = u"AOK Nordost"_s;
    data.prescriptionDate = DateTime::local(2025, 1, 8);
    PdfProbe(renderer.buildFailedCollectionForm(data)).render(0, 110).save(
        documents_test::screenshotPath(u"co-payment-failed-collection.png"_s));
    // The receipt reuses the data built up so far and adds only its number.
    data.receiptNumber = u"Z17-2"_s;
    PdfProbe(renderer.buildReceipt(data)).render(0, 110).save(documents_test::screenshotPath(u"co-payment-receipt.png"_s));
}
