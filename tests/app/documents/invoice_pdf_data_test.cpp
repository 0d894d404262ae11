/*
 * Checks how invoice documents get their content before anything is drawn: the lines,
 * appointments, number and pictures behind an invoice, the text behind a birthday letter, and the
 * colours and wording derived from office and patient. The loader tests fill an InvoicePdfWorld
 * with rows and files, hand its client and clock to an InvoicePdfDataLoader and wait for the
 * result through await. The remaining tests call static rules on values built in memory and need
 * no world. Most tests walk a table of cases, so a new rule usually means a new row there rather
 * than new test code.
 */
#include <gtest/gtest.h>

#include "app/data/documents/invoice_pdf/invoice_pdf_data_loader.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_palette.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_renderer.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/data/services/communication/patient_placeholders.h"
#include "app/data/services/storage/storage_object_urls.h"
#include "tests/app/documents/invoice_pdf_world.h"

using namespace Qt::StringLiterals;
using namespace documents_test;

namespace {

// One invoice without stored lines, and the single line the loader is expected to make up for it.
// The fields up to appointmentStatuses are input, the ones after it the expected result.
struct FallbackCase {
    const char* name;
    qint64 totalCents;
    bool withPrescription;
    QStringList appointmentStatuses;
    QString description;
    qint64 quantity;
    qint64 unitCents;
    qint64 lineTotal;
    // Expected number of loaded appointments, which can differ from quantity: with only cancelled
    // or missed dates it is 0 while the line still has quantity 1.
    qsizetype tookPlace;
};

} // namespace

// The total is spread over the appointments that took place only if it divides evenly. 9000 cents
// over two completed and one planned date give 3 x 3000. 10000 over three would leave a remainder
// of 1 cent, so one line carries the full amount and the count moves into the description. Without
// such dates the text depends on whether there is a prescription.
TEST(InvoicePdfData, LinesOfAnInvoiceWithoutStoredOnesAndTheAppointmentsThatCount)
{
    const QList<FallbackCase> cases{
        {"divisible total", 9000, true, {"completed", "completed", "planned", "canceledByPatient", "didNotShowUp"},
         u"Physiotherapeutische Behandlung"_s, 3, 3000, 9000, 3},
        {"total not divisible", 10000, true, {"completed", "completed", "completed", "canceledLate"},
         u"Physiotherapeutische Behandlung (3 Termine)"_s, 1, 10000, 10000, 3},
        {"prescription without appointments that took place", 5000, true, {"canceledByOffice", "didNotShowUp"},
         u"Behandlung laut Rezept"_s, 1, 5000, 5000, 0},
        {"no prescription", 2500, false, {}, u"Rechnungsposten"_s, 1, 2500, 2500, 0},
        {"nothing at all", 0, false, {}, u"Rechnungsposten"_s, 1, 0, 0, 0},
    };
    InvoicePdfWorld world;
    const qint64 office = world.office();
    const InvoicePdfDataLoader loader(world.client, world.clock);
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new patient and prescription for each case keep the appointments of earlier cases out
        // of the count.
        const qint64 patient = world.patient(office);
        std::optional<qint64> prescription;
        if (c.withPrescription) {
            prescription = world.prescription(office, patient);
            int day = 1;
            // Pads the day to two digits, so the first status falls on 2025-03-01, the second on
            // 2025-03-02 and so on.
            for (const QString& status : c.appointmentStatuses)
                world.appointment(office, patient, *prescription, u"2025-03-%1T08:00:00.000Z"_s.arg(day++, 2, 10, QChar(u'0')), status);
        }
        const qint64 invoice = world.invoice(office, patient, prescription, Row{{"total_cents", c.totalCents}});
        const std::optional<InvoicePdfData> data = world.await(loader.loadForInvoiceId(invoice));
        ASSERT_TRUE(data);
        // Must hold before front() is called, which is undefined on an empty container.
        ASSERT_EQ(data->items.size(), 1u);
        const InvoiceItem& line = data->items.front();
        EXPECT_EQ(line.description, c.description);
        EXPECT_EQ(line.quantity, c.quantity);
        EXPECT_EQ(line.unitPriceCents, c.unitCents);
        EXPECT_EQ(line.totalCents, c.lineTotal);
        EXPECT_EQ(line.invoiceId, invoice);
        EXPECT_FALSE(line.id) << "never written";
        EXPECT_EQ(qsizetype(data->appointments.size()), c.tookPlace);
        // Looks at the entries too, since the right number alone could hide a cancelled date
        // standing in for a completed one.
        for (const Appointment& appointment : data->appointments)
            EXPECT_FALSE(didNotTakePlace(appointment.appointmentStatus()));
        EXPECT_EQ(data->documentType, InvoiceDocumentType::invoice);
        EXPECT_EQ(data->paidCents, 0);
    }
    // Has to run before the two items are inserted below; up to here no case has stored a line, so
    // each row found would come from the loader.
    EXPECT_TRUE(world.await(world.client->from(u"invoice_item"_s).select().list()).empty())
        << "fallback lines are never stored";

    // Stored lines stand as they are and make the total when the invoice has none.
    const qint64 patient = world.patient(office);
    const qint64 invoice = world.invoice(office, patient, std::nullopt, Row{{"total_cents", 0}});
    world.item(office, invoice, u"KG"_s, 1, 1500);
    world.item(office, invoice, u"MT"_s, 1, 2500);
    const std::optional<InvoicePdfData> data = world.await(loader.loadForInvoiceId(invoice));
    ASSERT_TRUE(data);
    ASSERT_EQ(data->items.size(), 2u);
    // The invoice says 0, so the lines decide: 1500 + 2500 = 4000.
    EXPECT_EQ(InvoicePdfDataLoader::resolveInvoiceTotalCents(data->invoice, data->items), 4000);

    EXPECT_EQ(world.await(loader.loadForInvoiceId(invoice + 1000)), std::nullopt) << "no such invoice";
    // The row is only flagged, not removed, so the loader itself has to skip it. This step stands
    // last because the checks above still load the invoice.
    world.await(world.client->from(u"invoice"_s).update(Row{{"deleted", true}}).eq(u"id"_s, invoice).list());
    EXPECT_EQ(world.await(loader.loadForInvoiceId(invoice)), std::nullopt) << "a deleted invoice";
}

// A stored public number wins and is trimmed. Otherwise the number is R, year and month of
// creation, a dash and digits from the id: 123456 created in January 2024 gives R2401-03456, the
// last four digits padded to five. A row with no id and no number, or only blanks for one, falls
// back to the word rechnung.
TEST(InvoicePdfData, NumberPrintedOnTheDocument)
{
    const struct {
        Row row;
        QString number;
    } cases[] = {
        {Row{{"id", 123456}, {"created_at", "2024-01-15T10:00:00.000Z"}}, u"R2401-03456"_s},
        {Row{{"id", 42}, {"created_at", "2025-03-20T10:00:00.000Z"}, {"public_invoice_number", " RE-7 "}}, u"RE-7"_s},
        {Row{{"created_at", "2025-03-20T10:00:00.000Z"}}, u"rechnung"_s},
        {Row{{"created_at", "2025-03-20T10:00:00.000Z"}, {"public_invoice_number", "  "}}, u"rechnung"_s},
    };
    for (const auto& c : cases) {
        Row row = c.row;
        // The same office and patient for each row, as the expected numbers depend on neither.
        row["office_id"] = 1;
        row["patient_id"] = 2;
        EXPECT_EQ(InvoicePdfDataLoader::resolveInvoiceNumber(Invoice::fromJson(row)), c.number) << row.dump();
    }
}

TEST(InvoicePdfData, PicturesComeFromStorageBehindAMarkerOrNotAtAll)
{
    const QString host = u"https://praxis.example/storage/v1/object/"_s;
    // After the marker the first segment is the bucket and the rest the path, so in
    // public/public/12/logo.png the first public is the marker and the second the bucket. The
    // query is dropped and %20 becomes a blank. An address with a bucket but no path, or with
    // another word in the marker's place, yields nothing.
    const struct {
        QString url;
        std::optional<StorageObject> object;
    } addresses[] = {
        {host + u"public/public/12/logo.png"_s, StorageObject{u"public"_s, u"12/logo.png"_s}},
        {host + u"sign/images/patients/1/scan.jpg?token=abc"_s, StorageObject{u"images"_s, u"patients/1/scan.jpg"_s}},
        {host + u"authenticated/branding/a%20b.png"_s, StorageObject{u"branding"_s, u"a b.png"_s}},
        {host + u"public/logo.png"_s, std::nullopt},
        {host + u"elsewhere/branding/12/logo.png"_s, std::nullopt},
    };
    for (const auto& c : addresses) {
        const std::optional<StorageObject> object
            = storageObjectAfterMarker(c.url, {u"public"_s, u"sign"_s, u"authenticated"_s});
        EXPECT_EQ(object.has_value(), c.object.has_value()) << c.url.toStdString();
        // Fields are compared only when both sides have a value; a difference in presence has
        // already been reported one line up.
        if (object && c.object) {
            EXPECT_EQ(object->bucket, c.object->bucket);
            EXPECT_EQ(object->path, c.object->path);
        }
    }

    InvoicePdfWorld world;
    const InvoicePdfDataLoader loader(world.client, world.clock);
    const QByteArray png = encodedImage(filledImage(4, 4, Qt::red), "PNG");
    const QString url = world.store(u"branding"_s, u"12/logo.png"_s, png);
    ASSERT_TRUE(url.contains(u"/object/public/branding/12/logo.png"_s)) << url.toStdString();
    // Keeps what stands before /object/, so the cases can put another marker in front of the same
    // stored file.
    const QString base = url.left(url.indexOf(u"/object/"_s));
    // A file that is not there and a blank address both give an empty result instead of a failure
    // the caller must handle.
    const struct {
        QString url;
        bool found;
    } cases[] = {
        {url, true},
        {base + u"/object/sign/branding/12/logo.png?token=abc"_s, true},
        {base + u"/object/authenticated/branding/12/logo.png"_s, true},
        {base + u"/object/public/branding/12/missing.png"_s, false},
        {u"   "_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const std::optional<QByteArray> bytes = world.await(loader.downloadImageBytes(c.url));
        EXPECT_EQ(bytes.has_value(), c.found);
        if (bytes) {
            EXPECT_EQ(*bytes, png) << "PNG passes unchanged";
        }
    }
    // Forgets the requests made by the cases above, so that the count of 1 belongs to the next
    // download alone.
    world.backend->controls().clearRequests();
    world.await(loader.downloadImageBytes(url));
    ASSERT_EQ(world.downloads(), 1);
    // The loader asks for bucket and path taken from the address; the host is no part of the
    // request.
    EXPECT_EQ(world.backend->controls().requests().back().target, u"branding"_s);
    EXPECT_EQ(world.backend->controls().requests().back().params["path"], "12/logo.png");

    // A scan kept encrypted comes back decrypted.
    const QString scanUrl = world.store(u"images"_s, u"patients/1/2/scan.png"_s, png);
    // Reads the file directly through the client to prove that it is stored encrypted. Without
    // this the comparison below would also pass for a scan kept as plain bytes.
    ASSERT_TRUE(world.await(world.client->download(u"images"_s, u"patients/1/2/scan.png"_s)).startsWith("QVE1"));
    const std::optional<QByteArray> scan = world.await(loader.downloadImageBytes(scanUrl));
    ASSERT_TRUE(scan);
    EXPECT_EQ(*scan, png);
}

// Only a missing patient leaves the whole context empty. A template that is deleted, blank or
// absent empties just templateBody, and the patient is still delivered.
TEST(InvoicePdfData, LetterContextTakesTheOwnBirthdayTextWhenItHasOne)
{
    InvoicePdfWorld world;
    const InvoicePdfDataLoader loader(world.client, world.clock);
    const struct {
        const char* name;
        std::optional<Row> templateRow;
        std::optional<QString> body;
    } cases[] = {
        {"own text, trimmed", Row{{"body", "\n  Alles Gute!  \n"}, {"deleted", false}}, u"Alles Gute!"_s},
        {"deleted", Row{{"body", "Alles Gute!"}, {"deleted", true}}, std::nullopt},
        {"empty", Row{{"body", "   "}, {"deleted", false}}, std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Templates belong to an office, so each case gets its own; a row from an earlier case
        // would otherwise still apply.
        const qint64 office = world.office();
        const qint64 patient = world.patient(office);
        if (c.templateRow) {
            // Works on a copy because the case table is const; the case supplies only body and
            // deleted, the columns that decide the outcome.
            Row row = *c.templateRow;
            row["office_id"] = office;
            row["identifier"] = "birthday";
            row["title"] = "Geburtstagsgruß";
            world.insert(u"email_templates"_s, row);
        }
        const std::optional<LetterPdfContext> context = world.await(loader.loadLetterContext(patient));
        ASSERT_TRUE(context);
        EXPECT_EQ(context->templateBody, c.body);
        EXPECT_EQ(context->patient.firstName, u"Anna"_s);
    }
    EXPECT_EQ(world.await(loader.loadLetterContext(9999)), std::nullopt);
}

TEST(InvoicePdfPalette, ColoursFollowTheBrandColour)
{
    // An office without a brand colour gets the same palette as one that sets #088177.
    const InvoicePalette standard = InvoicePalette::forOffice(Office{});
    Office teal;
    teal.brandColor = u"#088177"_s;
    EXPECT_EQ(InvoicePalette::forOffice(teal), standard);
    // The lightness of this colour is (129 + 8) / 2 / 255, about 0.27, which is below the 0.34
    // that the light yellow is brought down to, so the accent keeps its exact value.
    EXPECT_EQ(standard.accent, QColor(0x08, 0x81, 0x77)) << "dark enough already";
    EXPECT_EQ(standard.ink, QColor(0x16, 0x30, 0x2C));

    // This yellow has a lightness of about 0.81, too light for an accent, and is darkened to 0.34.
    // The small tolerances absorb the rounding to whole colour channels.
    const InvoicePalette yellow = InvoicePalette::fromBrandColor(QColor(0xFF, 0xF5, 0x9D));
    EXPECT_NEAR(hslLightness(yellow.accent), 0.34, 0.005);
    // The text colour follows the luminance of the darkened accent, not that of the brand colour
    // passed in.
    EXPECT_EQ(yellow.onAccent, pdfRelativeLuminance(yellow.accent) > 0.45 ? QColor(Qt::black) : QColor(Qt::white));
    EXPECT_NEAR(hslLightness(yellow.tint84), 0.84, 0.005);
    EXPECT_NEAR(hslLightness(yellow.tint60), 0.60, 0.005);
    EXPECT_NEAR(yellow.tint90.hue(), QColor(0xFF, 0xF5, 0x9D).hue(), 2) << "the hue stays";

    // Grey has no hue, so its tints must keep three equal channels; a default hue slipping in
    // would show as a colour cast.
    const InvoicePalette grey = InvoicePalette::fromBrandColor(QColor(0x80, 0x80, 0x80));
    for (const QColor& tint : {grey.tint84, grey.tint90, grey.tint76, grey.tint60}) {
        EXPECT_EQ(tint.red(), tint.green());
        EXPECT_EQ(tint.green(), tint.blue());
    }
}

TEST(InvoicePdfRecipient, TitlesSalutationAndAddressFallBackInOrder)
{
    // Known titles are recognised regardless of case and get their printed form, placeholder
    // entries print nothing, and an unknown title is only trimmed.
    const struct {
        std::optional<QString> title;
        QString printed;
    } titles[] = {
        {u"dr med"_s, u"Dr. med."_s}, {u"PROF."_s, u"Prof."_s},   {u"profDr"_s, u"Prof. Dr."_s},
        {u"Keine Angaben"_s, u""_s},  {u"empty"_s, u""_s},      {u" Sheikh "_s, u"Sheikh"_s},
        {u""_s, u""_s},               {std::nullopt, u""_s},
    };
    for (const auto& c : titles)
        EXPECT_EQ(InvoicePdfRenderer::resolvePatientTitle(c.title), c.printed) << c.title.value_or(u"<none>"_s).toStdString();

    // One patient is changed step by step: a usable title comes before the gender, a placeholder
    // title counts as none, and a gender other than male or female gives no salutation.
    Patient patient;
    patient.title = u"Keine Angaben"_s;
    patient.gender = u" Weiblich "_s;
    EXPECT_EQ(InvoicePdfRenderer::patientSalutation(patient), u"Frau"_s) << "then the gender decides";
    patient.title = u"dr"_s;
    EXPECT_EQ(InvoicePdfRenderer::patientSalutation(patient), u"Dr."_s);
    patient.title.reset();
    patient.gender = u"divers"_s;
    EXPECT_EQ(InvoicePdfRenderer::patientSalutation(patient), u""_s);
    EXPECT_EQ(InvoicePdfRenderer::patientSalutation(std::nullopt), u""_s);

    Prescription prescription;
    prescription.firstName = u"Erika"_s;
    prescription.lastName = u"Muster"_s;
    prescription.patientStreet = u"Rezeptweg"_s;
    prescription.patientHouseNumber = u" 5 "_s;
    prescription.patientZipCode = u"10115"_s;
    prescription.patientCity = u"Berlin"_s;
    // Name and address are chosen separately: this patient keeps the own name while street and
    // city come from the prescription. A dash stands in when neither has an address, and the
    // number 7 is used only when neither has a name.
    Patient withoutAddress;
    withoutAddress.firstName = u"Anna"_s;
    withoutAddress.lastName = u"Berger"_s;
    EXPECT_EQ(InvoicePdfRenderer::patientName(withoutAddress, prescription, 7), u"Anna Berger"_s);
    EXPECT_EQ(InvoicePdfRenderer::patientStreetLine(withoutAddress, prescription), u"Rezeptweg 5"_s);
    EXPECT_EQ(InvoicePdfRenderer::patientCityLine(withoutAddress, prescription), u"10115 Berlin"_s);
    EXPECT_EQ(InvoicePdfRenderer::patientStreetLine(withoutAddress, std::nullopt), u"-"_s);
    EXPECT_EQ(InvoicePdfRenderer::patientCityLine(std::nullopt, std::nullopt), u"-"_s);
    EXPECT_EQ(InvoicePdfRenderer::patientName(std::nullopt, std::nullopt, 7), u"Patient 7"_s);
    EXPECT_EQ(InvoicePdfRenderer::patientName(std::nullopt, prescription, 7), u"Erika Muster"_s);
}

TEST(InvoicePdfLayoutRules, CodeBadgesAndLetterParagraphs)
{
    using Split = InvoicePdfRenderer::CodeSplit;
    // A code needs a dash with text on both sides and must be short. In the long description 36
    // characters precede the dash, so it stays whole, as do texts with an empty side. Both the
    // hyphen and the longer dash separate.
    const struct {
        QString description;
        Split split;
    } cases[] = {
        {u" KG - Krankengymnastik "_s, {u"KG"_s, u"Krankengymnastik"_s}},
        {u"MT – Manuelle Therapie"_s, {u"MT"_s, u"Manuelle Therapie"_s}},
        {u"- Krankengymnastik"_s, {u""_s, u"- Krankengymnastik"_s}},
        {u"Eine sehr lange Leistungsbezeichnung - mit Zusatz"_s, {u""_s, u"Eine sehr lange Leistungsbezeichnung - mit Zusatz"_s}},
        {u"KG -"_s, {u""_s, u"KG -"_s}},
        {u"Massage"_s, {u""_s, u"Massage"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InvoicePdfRenderer::splitCode(c.description), c.split) << c.description.toStdString();

    // Lines holding only blanks separate paragraphs just like empty ones, and trailing ones add no
    // empty paragraph.
    EXPECT_EQ(InvoicePdfRenderer::letterParagraphs(u"Liebe Anna,\n\nalles Gute!\n  \nDein Team\n\n\n \n"_s),
              (QStringList{u"Liebe Anna,"_s, u"alles Gute!"_s, u"Dein Team"_s}));
    // Cents become a decimal comma amount without thousands separator; 5 needs padding on both
    // sides of the comma to read 0,05.
    EXPECT_EQ(InvoicePdfRenderer::amount(123456), u"1234,56"_s);
    EXPECT_EQ(InvoicePdfRenderer::amount(5), u"0,05"_s);
}

TEST(PatientPlaceholders, FillNamesAndAddressBlankTheRest)
{
    Patient patient;
    patient.firstName = u" Anna "_s;
    patient.lastName = u"Berger"_s;
    patient.gender = u"female"_s;
    // Covers three kinds of placeholder: names are filled wherever they occur, the ten from
    // aufgaben to erhaltener_betrag are known but have no value here and vanish, and unknown ones
    // such as mahnfrist_tage stay as written.
    const QString text = u"{{anrede_lieb}} {{patient_vorname}}|{{anrede_formell}}|{{patient_vollname}}|"
                         "{{patient_nachname}}|{{praxis_name}}|{{aufgaben}}{{termin_datum}}{{termin_uhrzeit}}"
                         "{{terminliste}}{{therapeut_name}}{{rechnungsnummer}}{{offener_betrag}}{{rechnungsbetrag}}"
                         "{{mahngebuehr}}{{erhaltener_betrag}}|{{mahnfrist_tage}}|{{praxis_telefon}}|{{patient_vorname}}"_s;
    EXPECT_EQ(renderPatientPlaceholders(patient, u"Praxis Nord"_s, text),
              u"Liebe Anna|Sehr geehrte Frau Berger|Anna Berger|Berger|Praxis Nord||{{mahnfrist_tage}}|"
              "{{praxis_telefon}}|Anna"_s);

    // Short, German and English spellings count alike whatever their case or padding. Without a
    // clear gender the formal greeting switches to the full name.
    const struct {
        std::optional<QString> gender;
        QString lieb;
        QString formell;
    } genders[] = {
        {u"m"_s, u"Lieber"_s, u"Sehr geehrter Herr Berger"_s},
        {u" Männlich "_s, u"Lieber"_s, u"Sehr geehrter Herr Berger"_s},
        {u"WEIBLICH"_s, u"Liebe"_s, u"Sehr geehrte Frau Berger"_s},
        {u"divers"_s, u"Hallo"_s, u"Guten Tag Anna Berger"_s},
        {std::nullopt, u"Hallo"_s, u"Guten Tag Anna Berger"_s},
    };
    for (const auto& c : genders) {
        SCOPED_TRACE(c.gender.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(buildAnredeLieb(c.gender), c.lieb);
        EXPECT_EQ(buildAnredeFormell(c.gender, u"Anna"_s, u"Berger"_s), c.formell);
    }
    EXPECT_EQ(buildAnredeFormell(u"f"_s, u"Anna"_s, u""_s), u"Sehr geehrte Frau "_s) << "the blank stays";
    EXPECT_EQ(buildAnredeFormell(std::nullopt, u""_s, u""_s), u"Guten Tag "_s);
}
