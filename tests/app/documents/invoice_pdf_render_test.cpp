/*
 * Renders invoices and letters to PDF in memory and reads the result back: words with their boxes
 * and fonts through PdfProbe, payment codes by decoding the rendered pages. sampleData gives the
 * base invoice, and the tests derive their variants by changing a copy, so a change there reaches
 * almost all expectations. The helpers at the top turn word boxes into questions such as whether a
 * label and its value share a line. The last test only writes pictures for a person to look at.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/data/billing/invoice_payment_qr_utils.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_renderer.h"
#include "tests/app/documents/documents_world.h"
#include "tests/app/shell/program_world.h"
#include "tests/support/pdf_probe.h"
#include "tests/support/qr_decode.h"

using namespace Qt::StringLiterals;
using namespace documents_test;
using lumrik::test::PdfProbe;

namespace {

// The practice behind the sample documents. Bank details, name, phone and email reappear literally
// in the expected footer, letterhead and payment code, so a change here has to be repeated there.
Office invoiceOffice()
{
    Office office;
    office.id = 17;
    office.name = u"Physiotherapie am Markt"_s;
    office.street = u"Hauptstraße"_s;
    office.houseNumber = u"12"_s;
    office.zip = u"10115"_s;
    office.city = u"Berlin"_s;
    office.phoneNumber = u"030 1234567"_s;
    office.email = u"praxis@example.de"_s;
    office.invoiceBankName = u"Berliner Bank"_s;
    office.invoiceIban = u"DE89370400440532013000"_s;
    office.invoiceBic = u"COBADEFFXXX"_s;
    office.invoiceTaxNumber = u"27/123/45678"_s;
    office.brandColor = u"#088177"_s;
    office.patientSalutation = u"formal"_s;
    return office;
}

// Takes the line total as given instead of multiplying, so a test can build lines whose price and
// total do not match, such as a unit price of 0 with a total of 4000.
InvoiceItem line(const QString& description, qint64 quantity, qint64 unitCents, qint64 totalCents)
{
    InvoiceItem item;
    item.description = description;
    item.quantity = quantity;
    item.unitPriceCents = unitCents;
    item.totalCents = totalCents;
    return item;
}

// Invoice R2503-00042 over 100,00 EUR to Anna Berger, on a prescription of Dr. Weber with two dates.
InvoicePdfData sampleData()
{
    // No public number is set, so the printed one comes from id 42 and the creation month:
    // R2503-00042. The total of 10000 equals the two lines added below, 6000 + 4000.
    InvoicePdfData data{
        .invoice = Invoice::fromJson(Row{{"id", 42},
                                         {"office_id", 17},
                                         {"patient_id", 5},
                                         {"created_at", "2025-03-10T09:00:00.000Z"},
                                         {"status", "issued"},
                                         {"total_cents", 10000},
                                         {"service_dates", Row::array({"2025-03-03", "2025-03-05"})}}),
        .office = invoiceOffice(),
    };
    Patient patient;
    patient.id = 5;
    patient.firstName = u"Anna"_s;
    patient.lastName = u"Berger"_s;
    patient.gender = u"female"_s;
    patient.street = u"Lindenweg"_s;
    patient.houseNumber = u"3"_s;
    patient.zip = u"10117"_s;
    patient.city = u"Berlin"_s;
    data.patient = patient;
    Prescription prescription;
    prescription.doctor = u"Dr. Weber"_s;
    prescription.date = DateTime::local(2025, 2, 20);
    data.prescription = prescription;
    // The second line has a unit price of 0 on purpose; the table must then leave the price column
    // empty.
    data.items = {line(u"KG - Krankengymnastik"_s, 2, 3000, 6000), line(u"Wärmetherapie"_s, 1, 0, 4000)};
    return data;
}

// The tops of the words of page 1 that read `word`, top to bottom.
QList<double> topsOf(const PdfProbe& probe, const QString& word)
{
    QList<double> tops;
    for (const lumrik::test::PdfWord& found : probe.words(0)) {
        if (found.text == word)
            tops << found.box.top();
    }
    // Box tops grow down the page, so ascending order is top to bottom.
    std::sort(tops.begin(), tops.end());
    return tops;
}

// Where the words of `phrase` stand one after the other on the page.
QList<QRectF> occurrences(const PdfProbe& probe, int page, const QString& phrase)
{
    const QStringList parts = phrase.split(u' ', Qt::SkipEmptyParts);
    const QList<lumrik::test::PdfWord> words = probe.words(page);
    QList<QRectF> found;
    // The bound keeps i + j inside the list; a phrase longer than the page has words never enters
    // the loop.
    for (qsizetype i = 0; i + parts.size() <= words.size(); ++i) {
        QRectF box;
        bool match = true;
        for (qsizetype j = 0; j < parts.size() && match; ++j) {
            match = words[i + j].text == parts[j];
            // The box grows word by word to span the phrase. After a mismatch it is incomplete,
            // but then it is thrown away.
            box = box.isNull() ? words[i + j].box : box.united(words[i + j].box);
        }
        if (match)
            found << box;
    }
    return found;
}

// How often a label stands with its value to the right on one line, on any page.
int pairsOnOneLine(const PdfProbe& probe, const QString& label, const QString& value)
{
    int count = 0;
    for (int page = 0; page < probe.pageCount(); ++page) {
        for (const QRectF& left : occurrences(probe, page, label)) {
            for (const QRectF& right : occurrences(probe, page, value)) {
                // Centres are compared rather than tops, because label and value may differ in
                // font size. The value must start to the right of the label's end, so the same
                // text further left does not count.
                if (std::abs(left.center().y() - right.center().y()) < 4 && right.left() > left.right())
                    ++count;
            }
        }
    }
    return count;
}

// "label|value": the two on one line; otherwise the words one after the other, on any page.
bool shows(const PdfProbe& probe, const QString& phrase)
{
    // The part before the first bar is the label, everything after it the value, each of which may
    // have several words.
    if (phrase.contains(u'|'))
        return pairsOnOneLine(probe, phrase.section(u'|', 0, 0), phrase.section(u'|', 1)) > 0;
    for (int page = 0; page < probe.pageCount(); ++page) {
        if (probe.find(page, phrase))
            return true;
    }
    return false;
}

// Invoice R2503-00043 that cancels R2503-00042: the lines negated, the total -100,00 EUR.
InvoicePdfData stornoData()
{
    InvoicePdfData data = sampleData();
    // Copied before data.invoice is changed below; taken later, the copy would carry the number,
    // date and negative total of the storno itself.
    data.cancelledInvoice = data.invoice;
    data.cancelledInvoice->publicInvoiceNumber = u"R2503-00042"_s;
    data.cancelledInvoice->status = u"cancelled"_s;
    data.invoice.id = 43;
    data.invoice.publicInvoiceNumber = u"R2503-00043"_s;
    data.invoice.type = u"storno"_s;
    data.invoice.createdAt = DateTime::local(2025, 3, 20, 11);
    data.invoice.totalCents = -10000;
    // Unlike in the sample, the second line has a real unit price, -4000, so the price column can
    // be checked with a negative value. The lines add up to -6000 - 4000 = -10000, the invoice
    // total.
    data.items = {line(u"Storno: KG - Krankengymnastik"_s, 2, -3000, -6000), line(u"Storno: Wärmetherapie"_s, 1, -4000, -4000)};
    return data;
}

// Serves the checks for text that must not appear and for how often a word does. The blank between
// pages keeps the last word of one from merging with the first of the next.
QString allText(const PdfProbe& probe)
{
    QString text;
    for (int page = 0; page < probe.pageCount(); ++page)
        text += probe.text(page) + u' ';
    return text;
}

// The words on the line of `word` (page 1), left to right.
QStringList lineOf(const PdfProbe& probe, const QString& word)
{
    // The first occurrence fixes the line; if the word is missing the result is empty and the
    // caller's comparison fails.
    const QList<QRectF> at = occurrences(probe, 0, word);
    if (at.isEmpty())
        return {};
    QList<lumrik::test::PdfWord> line;
    for (const lumrik::test::PdfWord& candidate : probe.words(0)) {
        if (std::abs(candidate.box.center().y() - at.front().center().y()) < 4)
            line << candidate;
    }
    // Sorted by left edge, so the result does not depend on the order in which the probe reports
    // the words.
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.box.left() < b.box.left(); });
    QStringList texts;
    for (const auto& word : line)
        texts << word.text;
    return texts;
}

// The payment code on whichever page carries it; empty when none does.
lumrik::test::QrReading readQr(const QByteArray& pdf)
{
    // The code is not text, so each page is rendered and searched as a picture. The first page
    // with a readable code ends the search.
    const PdfProbe probe(pdf);
    for (int page = 0; page < probe.pageCount(); ++page) {
        lumrik::test::QrReading reading = lumrik::test::readQrCode(probe.render(page, 200));
        if (!reading.bytes.isEmpty())
            return reading;
    }
    return {};
}


} // namespace

TEST(InvoicePdfLayout, DocumentVariantsShowTheirTitleAmountsAndPaymentCode)
{
    const InvoicePdfRenderer renderer;
    // The fee is set at the practice only, not as a line, so the renderer has to add it: 10000 +
    // 500 = 10500.
    InvoicePdfData dunningFee = sampleData().copyWith(InvoiceDocumentType::dunningNotice, 0);
    dunningFee.office.dunningFeeCents = 500;
    // Here the fee is already a line and part of the total, while the practice still has its 500
    // set. The amount must stay 10500 and not become 11000.
    InvoicePdfData booked = dunningFee;
    booked.items.push_back(line(u"Mahngebühr"_s, 1, 500, 500));
    booked.invoice.totalCents = 10500;
    // Part payment and fee together: 10000 + 500 - 2000 leaves 8500 open.
    InvoicePdfData dunningPaid = dunningFee.copyWith(InvoiceDocumentType::dunningNotice, 2000);
    InvoicePdfData noIban = sampleData();
    noIban.office.invoiceIban.reset();
    InvoicePdfData large = sampleData();
    // The lines still add up to 10000, so this also shows that a total stored on the invoice goes
    // before their sum.
    large.invoice.totalCents = 123456;

    const struct {
        const char* name;
        InvoicePdfData data;
        QString title;
        QStringList shown;
        QStringList absent;
        // The amount the payment code must ask for, which is what is still open: 10000 - 3000 =
        // 7000 after a part payment. Empty means that no page may carry a code, as when nothing is
        // open or the IBAN is missing.
        std::optional<qint64> qrCents;
    } cases[] = {
        {"invoice", sampleData(), u"Rechnung"_s,
         {u"Zu zahlen|100,00 EUR"_s, u"Gesamtbetrag|100,00 EUR"_s, u"Grundlage:"_s, u"Bequem per QR-Code bezahlen"_s},
         {u"Bereits gezahlt"_s, u"Rechnungsbetrag"_s, u"Offener Betrag"_s},
         10000},
        {"partial payment", sampleData().copyWith(InvoiceDocumentType::partialPayment, 3000), u"Rechnung - Restzahlung"_s,
         {u"Rechnungsbetrag|100,00 EUR"_s, u"Bereits gezahlt|30,00 EUR"_s, u"Offener Betrag|70,00 EUR"_s,
          u"- 30,00 EUR"_s},
         {u"Zu zahlen"_s, u"Gesamtbetrag"_s},
         7000},
        {"paid in full", sampleData().copyWith(InvoiceDocumentType::partialPayment, 10000), u"Rechnung - Restzahlung"_s,
         {u"Offener Betrag|0,00 EUR"_s},
         {u"Bequem per QR-Code bezahlen"_s},
         std::nullopt},
        {"dunning with the practice's fee", dunningFee, u"Mahnung"_s,
         {u"Rechnungsbetrag|100,00 EUR"_s, u"Mahngebühr|5,00 EUR"_s, u"Mahngebühr|1"_s, u"Zu zahlen|105,00 EUR"_s,
          u"Gesamtbetrag|105,00 EUR"_s, u"innerhalb der nächsten 30 Tage zu begleichen."_s},
         {u"Bereits gezahlt"_s, u"Grundlage:"_s},
         10500},
        {"dunning with a booked fee", booked, u"Mahnung"_s,
         {u"Zu zahlen|105,00 EUR"_s, u"Mahngebühr|1"_s},
         {u"Rechnungsbetrag"_s},
         10500},
        {"dunning after a part payment", dunningPaid, u"Mahnung"_s,
         {u"Bereits gezahlt|20,00 EUR"_s, u"Offener Betrag|85,00 EUR"_s},
         {u"Zu zahlen"_s},
         8500},
        {"reminder", sampleData().copyWith(InvoiceDocumentType::paymentReminder, 0), u"Zahlungserinnerung"_s,
         {u"Aufmerksamkeit entgangen - wir bitten Sie, den Betrag"_s, u"Gesamtbetrag|100,00 EUR"_s},
         {u"entgangen –"_s},
         10000},
        {"no IBAN", noIban, u"Rechnung"_s, {u"Gesamtbetrag|100,00 EUR"_s}, {u"Bequem per QR-Code bezahlen"_s, u"IBAN"_s},
         std::nullopt},
        {"large amount", large, u"Rechnung"_s, {u"Gesamtbetrag|1234,56 EUR"_s}, {u"1.234,56"_s}, 123456},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = renderer.buildPdf(c.data);
        const PdfProbe probe(pdf);
        ASSERT_TRUE(probe.isValid());
        EXPECT_TRUE(probe.find(0, u"Nr. R2503-00042"_s)) << probe.text(0).toStdString();
        const std::optional<lumrik::test::PdfWord> title = probe.find(0, c.title);
        ASSERT_TRUE(title);
        // Size and font make sure that the match is the heading and not the same word in running
        // text.
        EXPECT_NEAR(title->fontSize, 20, 0.5);
        EXPECT_TRUE(title->fontName.contains(u"Newsreader"_s)) << title->fontName.toStdString();
        EXPECT_TRUE(shows(probe, u"Die Umsatzsteuer ist befreit nach § 4 Nr. 14 Buchst. a UStG."_s));
        for (const QString& phrase : c.shown)
            EXPECT_TRUE(shows(probe, phrase)) << "missing: " << phrase.toStdString() << "\n" << allText(probe).toStdString();
        // Searches for the bare text and not for whole words, so a phrase is also caught inside a
        // longer word or next to punctuation.
        for (const QString& phrase : c.absent)
            EXPECT_FALSE(allText(probe).contains(phrase)) << "printed: " << phrase.toStdString();

        const lumrik::test::QrReading reading = readQr(pdf);
        const QByteArray& decoded = reading.bytes;
        if (c.qrCents) {
            // Builds the expected payload from the amount of the case and the fixed data of
            // invoiceOffice, so recipient, bank details and invoice number are compared along with
            // the amount.
            EXPECT_EQ(QString::fromUtf8(decoded), buildSepaPaymentQrPayload(*c.qrCents, u"COBADEFFXXX"_s,
                                                                            u"DE89370400440532013000"_s,
                                                                            u"Physiotherapie am Markt"_s, u"R2503-00042"_s));
            EXPECT_EQ(reading.errorCorrection, u"M"_s) << "payment codes are drawn at level M";
        } else {
            EXPECT_TRUE(decoded.isEmpty()) << "no code on the page";
        }
    }

    // Amounts still open appear in the box and in the bar; the box lists its rows in this order.
    const PdfProbe partial(renderer.buildPdf(sampleData().copyWith(InvoiceDocumentType::partialPayment, 3000)));
    EXPECT_EQ(pairsOnOneLine(partial, u"Offener Betrag"_s, u"70,00 EUR"_s), 2);
    const PdfProbe paid(renderer.buildPdf(dunningPaid));
    // Takes the topmost place, because a word like Mahngebühr stands in the table as well as in
    // the box. The -1 replaces a missing word without reading an empty list.
    const double rechnungsbetrag = topsOf(paid, u"Rechnungsbetrag"_s).value(0, -1);
    const double mahngebuehr = topsOf(paid, u"Mahngebühr"_s).value(0, -1);
    const double bereits = topsOf(paid, u"Bereits"_s).value(0, -1);
    const double offener = topsOf(paid, u"Offener"_s).value(0, -1);
    EXPECT_LT(rechnungsbetrag, mahngebuehr);
    EXPECT_LT(mahngebuehr, bereits);
    EXPECT_LT(bereits, offener);
    // The amount before fee and payment belongs to the box alone and is not repeated further down.
    EXPECT_EQ(allText(paid).count(u"Rechnungsbetrag"_s), 1);
}

TEST(InvoicePdfLayout, LinesIntroductionAndPaymentTextFollowTheData)
{
    const InvoicePdfRenderer renderer;
    InvoicePdfData data = sampleData();
    // The extra line leaves the invoice total at 10000 although the lines now add up to 11000;
    // this test looks at texts and not at amounts.
    data.items.push_back(line(u"Eine sehr lange Leistungsbezeichnung - mit Zusatz"_s, 1, 1000, 1000));
    const PdfProbe probe(renderer.buildPdf(data));
    const std::optional<lumrik::test::PdfWord> badge = probe.find(0, u"KG"_s);
    const std::optional<lumrik::test::PdfWord> name = probe.find(0, u"Krankengymnastik"_s);
    ASSERT_TRUE(badge && name);
    EXPECT_LE(badge->box.bottom(), name->box.top()) << "the code stands above the name";
    EXPECT_NEAR(badge->fontSize, 8.5, 0.3);
    EXPECT_TRUE(probe.find(0, u"Eine sehr lange Leistungsbezeichnung - mit Zusatz"_s)) << "no badge after position 20";
    // Compares the complete line: a printed unit price would show up as one more word between the
    // quantity and 40,00.
    EXPECT_EQ(lineOf(probe, u"Wärmetherapie"_s), (QStringList{u"Wärmetherapie"_s, u"1"_s, u"40,00"_s}))
        << "no unit price of 0";
    // The sample has no appointments, so these dates can only come from service_dates on the
    // invoice.
    EXPECT_TRUE(probe.find(0, u"03.03.2025 05.03.2025"_s)) << "the stored dates";
    EXPECT_TRUE(probe.find(0, u"Grundlage: Behandlungen aufgrund des Rezepts von Dr. Weber vom 20.02.2025. Ich erlaube mir,"_s));
    EXPECT_TRUE(shows(probe, u"Scannen Sie den Code mit Ihrer Banking-App"_s)) << "formal";

    // Three things change at once, each with its own trace: the form of address switches the
    // wording of the payment text, without a prescription the sentence naming the doctor goes, and
    // without stored dates or appointments a note replaces the dates.
    InvoicePdfData informal = sampleData();
    informal.office.patientSalutation = u"informal"_s;
    informal.prescription.reset();
    informal.invoice.serviceDates.reset();
    const PdfProbe plain(renderer.buildPdf(informal));
    EXPECT_TRUE(shows(plain, u"Scanne den Code mit deiner Banking-App"_s));
    EXPECT_TRUE(plain.find(0, u"Keine abrechenbaren Termine vorhanden."_s));
    EXPECT_TRUE(plain.find(0, u"Ich erlaube mir, folgende Leistungen zu berechnen:"_s));
    EXPECT_FALSE(plain.text(0).contains(u"Grundlage"_s));
}

TEST(InvoicePdfLayout, PaymentBlockStaysWithTheTotal)
{
    const InvoicePdfRenderer renderer;
    // The page where a phrase stands, -1 where none does.
    const auto pageOf = [](const PdfProbe& probe, const QString& phrase) {
        for (int page = 0; page < probe.pageCount(); ++page) {
            if (probe.find(page, phrase))
                return page;
        }
        return -1;
    };
    // The page whose picture carries the payment code, -1 when none does.
    const auto codePage = [](const PdfProbe& probe) {
        // Renders each page in turn, which is slow compared with a text search, but the code
        // itself cannot be found as text.
        for (int page = 0; page < probe.pageCount(); ++page) {
            if (!lumrik::test::readQrCode(probe.render(page, 200)).bytes.isEmpty())
                return page;
        }
        return -1;
    };

    // Two positions: everything on one page.
    const PdfProbe two(renderer.buildPdf(sampleData()));
    EXPECT_EQ(two.pageCount(), 1);
    EXPECT_EQ(codePage(two), 0);
    EXPECT_EQ(pageOf(two, u"Bequem per QR-Code bezahlen"_s), 0);

    // Longer invoices: wherever the table breaks, the total, the tax note and the payment block share a page.
    for (int count = 3; count <= 24; count += 3) {
        SCOPED_TRACE(count);
        InvoicePdfData data = sampleData();
        data.items.clear();
        // Numbered texts let the last position be found below; the numbers end at count, so no
        // later position can be mistaken for it.
        for (int i = 0; i < count; ++i)
            data.items.push_back(line(u"KG - Krankengymnastik Termin %1"_s.arg(i + 1), 1, 2500, 2500));
        // Kept in step with the lines, for example 24 x 2500 = 60000.
        data.invoice.totalCents = 2500 * count;
        const PdfProbe probe(renderer.buildPdf(data));
        const int total = pageOf(probe, u"Gesamtbetrag"_s);
        ASSERT_GE(total, 0);
        EXPECT_EQ(pageOf(probe, u"Bequem per QR-Code bezahlen"_s), total);
        EXPECT_EQ(pageOf(probe, u"Die Umsatzsteuer ist befreit"_s), total);
        EXPECT_EQ(codePage(probe), total);
        const int lastPosition = pageOf(probe, u"Termin %1"_s.arg(count));
        // The closing block may move to the next page as a whole, leaving the last position one
        // page behind, but no page may come between them.
        EXPECT_TRUE(lastPosition == total || lastPosition == total - 1) << lastPosition << " " << total;
        // Pages count from 0, so the page with the total has to be the last one.
        EXPECT_EQ(probe.pageCount(), total + 1) << "nothing after the closing block";
    }
}

TEST(InvoicePdfLayout, StornoInvoiceTakesTheInvoiceBack)
{
    const InvoicePdfRenderer renderer;
    InvoicePdfData unlinked = stornoData();
    // A storno can lack the invoice it cancels. The document then has to drop the reference to
    // number and date and use the general sentence.
    unlinked.cancelledInvoice.reset();
    const struct {
        const char* name;
        InvoicePdfData data;
        QStringList shown;
    } cases[] = {
        {"with the cancelled invoice",
         stornoData(),
         {u"Stornierte Rechnung|R2503-00042"_s, u"vom|10.03.2025"_s,
          u"Diese Stornorechnung hebt die Rechnung Nr. R2503-00042 vom 10.03.2025 vollständig auf."_s}},
        {"without it", unlinked, {u"Diese Stornorechnung hebt die ursprüngliche Rechnung vollständig auf."_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = renderer.buildPdf(c.data);
        const PdfProbe probe(pdf);
        ASSERT_TRUE(probe.isValid());
        const std::optional<lumrik::test::PdfWord> title = probe.find(0, u"Stornorechnung"_s);
        ASSERT_TRUE(title) << probe.text(0).toStdString();
        EXPECT_NEAR(title->fontSize, 20, 0.5);
        EXPECT_TRUE(probe.find(0, u"Nr. R2503-00043"_s));
        QStringList shown = c.shown;
        // Expected in both cases, since own date, total and the note that nothing is due do not
        // depend on the cancelled invoice.
        shown << u"Gesamtbetrag|-100,00 EUR"_s << u"Datum|20.03.2025"_s << u"Es ist keine Zahlung zu leisten."_s;
        for (const QString& phrase : shown)
            EXPECT_TRUE(shows(probe, phrase)) << "missing: " << phrase.toStdString() << "\n" << allText(probe).toStdString();
        EXPECT_EQ(pairsOnOneLine(probe, u"Gesamtbetrag"_s, u"-100,00 EUR"_s), 2) << "in the box and in the bar";
        // With quantity 1, price and line total are equal, so -40,00 has to appear twice. A price
        // of 0 would be left out, a negative one must not be.
        EXPECT_EQ(lineOf(probe, u"Wärmetherapie"_s),
                  (QStringList{u"Storno:"_s, u"Wärmetherapie"_s, u"1"_s, u"-40,00"_s, u"-40,00"_s}))
            << "a storno line shows its negated price";
        // Nothing is owed on a storno, so the due date, the request to pay and the usual
        // introduction must all be gone.
        for (const QString& absent : {u"Zahlungsziel"_s, u"zahlbar"_s, u"Zu zahlen"_s, u"Bequem per QR-Code bezahlen"_s,
                                      u"Ich erlaube mir"_s}) {
            EXPECT_FALSE(allText(probe).contains(absent)) << "printed: " << absent.toStdString();
        }
        EXPECT_TRUE(readQr(pdf).bytes.isEmpty()) << "no payment code";
    }
}

TEST(InvoicePdfLayout, StationeryWindowAndScanPage)
{
    const InvoicePdfRenderer renderer;
    InvoicePdfData data = sampleData();
    // A plain coloured picture is enough, as only the extra page matters and not what the scan
    // shows.
    data.prescriptionImageBytes = encodedImage(filledImage(60, 80, QColor(200, 30, 30)), "PNG");

    const PdfProbe standard(renderer.buildPdf(data));
    const int pages = standard.pageCount();
    ASSERT_GE(pages, 2);
    EXPECT_TRUE(standard.find(pages - 1, u"REZEPT"_s)) << "the scan on a page of its own";
    // The same invoice without a scan is one page shorter, so the scan adds exactly one page and
    // does not shift the rest.
    EXPECT_EQ(PdfProbe(renderer.buildPdf(sampleData())).pageCount(), pages - 1);
    // Includes the page with the scan, which carries the footer like the others.
    for (int page = 0; page < pages; ++page) {
        EXPECT_TRUE(standard.find(page, u"BANKVERBINDUNG"_s)) << "footer on page " << page + 1;
        EXPECT_TRUE(standard.find(page, u"IBAN DE89370400440532013000"_s));
    }
    EXPECT_TRUE(standard.find(0, u"030 1234567 · praxis@example.de"_s)) << "contact line of the letterhead";

    const PdfProbe ownPaper(renderer.buildPdf(data, {.hideStationery = true}));
    // Makes sure that the loop below also covers the page with the scan and not just the first
    // one.
    ASSERT_GE(ownPaper.pageCount(), 2);
    for (int page = 0; page < ownPaper.pageCount(); ++page) {
        EXPECT_FALSE(ownPaper.text(page).contains(u"BANKVERBINDUNG"_s));
        EXPECT_FALSE(ownPaper.text(page).contains(u"030 1234567"_s));
    }

    const PdfProbe window(renderer.buildPdf(data, {.letterWindowAddress = true}));
    const std::optional<lumrik::test::PdfWord> normalName = standard.find(0, u"Anna Berger"_s);
    const std::optional<lumrik::test::PdfWord> windowName = window.find(0, u"Anna Berger"_s);
    ASSERT_TRUE(normalName && windowName);
    // Both documents hold the same data, so the shift of the name to the right can only come from
    // the window option.
    EXPECT_NEAR(windowName->box.left() - normalName->box.left(), 6.7, 0.3);
    EXPECT_TRUE(window.find(0, u"Frau"_s));
}

TEST(InvoicePdfLetter, ParagraphsRecipientAndStationery)
{
    const InvoicePdfRenderer renderer;
    // Without an address here and with no prescription passed, street and city both become a dash.
    // The title takes the place of a salutation.
    Patient patient;
    patient.id = 5;
    patient.firstName = u"Anna"_s;
    patient.lastName = u"Berger"_s;
    patient.title = u"dr med"_s;
    // Holds a separator line with just a blank and several trailing breaks, neither of which may
    // become a paragraph. The longer dash is printed as a plain hyphen, as the expected text below
    // shows.
    const QString text = u"Liebe Anna,\n\nwir wünschen dir alles Gute – und Gesundheit!\n \nDein Team\n\n\n"_s;
    const PdfProbe probe(renderer.buildLetterPdf(text, false, std::nullopt, invoiceOffice(), patient));
    EXPECT_TRUE(probe.find(0, u"Geburtstagsgruß"_s));
    EXPECT_TRUE(probe.find(0, u"Dr. med."_s));
    EXPECT_TRUE(probe.find(0, u"- -"_s)) << "street and city fall back to -";
    const QList<QString> paragraphs{u"Liebe Anna,"_s, u"wir wünschen dir alles Gute - und Gesundheit!"_s, u"Dein Team"_s};
    // Starts at the top of the page; each paragraph must then begin more than 12 units below the
    // one before, so at a font size of 11 two of them cannot share a line.
    double last = 0;
    for (const QString& paragraph : paragraphs) {
        const std::optional<lumrik::test::PdfWord> found = probe.find(0, paragraph);
        ASSERT_TRUE(found) << paragraph.toStdString() << "\n" << probe.text(0).toStdString();
        EXPECT_GT(found->box.top(), last + 12) << "a paragraph of its own";
        EXPECT_NEAR(found->fontSize, 11, 0.3);
        last = found->box.top();
    }
    EXPECT_TRUE(probe.find(0, u"BANKVERBINDUNG"_s));

    // The second argument hides the stationery: the same letter loses footer and contact line.
    const PdfProbe ownPaper(renderer.buildLetterPdf(text, true, std::nullopt, invoiceOffice(), patient));
    EXPECT_FALSE(ownPaper.text(0).contains(u"BANKVERBINDUNG"_s));
    EXPECT_FALSE(ownPaper.text(0).contains(u"030 1234567"_s));
}

// Compares nothing with stored pictures; it fails only if a page cannot be rendered or a file
// cannot be saved.
TEST(InvoicePdfLayout, ReviewPictures)
{
    const InvoicePdfRenderer renderer;
    InvoicePdfData dunning = sampleData().copyWith(InvoiceDocumentType::dunningNotice, 0);
    dunning.office.dunningFeeCents = 500;
    // Can be dereferenced without a check because sampleData sets a patient.
    Patient patient = *sampleData().patient;
    const QString letter
        = u"Liebe Anna,\n\nwir wünschen dir alles Gute zum Geburtstag!\n\nDein Team von Physiotherapie am Markt"_s;
    const struct {
        QString file;
        QByteArray pdf;
    } pictures[] = {
        {u"invoice-pdf-invoice.png"_s, renderer.buildPdf(sampleData())},
        {u"invoice-pdf-partial-payment.png"_s,
         renderer.buildPdf(sampleData().copyWith(InvoiceDocumentType::partialPayment, 3000))},
        {u"invoice-pdf-dunning.png"_s, renderer.buildPdf(dunning)},
        {u"invoice-pdf-storno.png"_s, renderer.buildPdf(stornoData())},
        {u"invoice-pdf-birthday-letter.png"_s, renderer.buildLetterPdf(letter, false, std::nullopt, invoiceOffice(), patient)},
    };
    for (const auto& picture : pictures) {
        const PdfProbe probe(picture.pdf);
        const QImage page = probe.render(0, 110);
        ASSERT_FALSE(page.isNull());
        EXPECT_TRUE(page.save(lumrik::test::programScreenshotPath(picture.file)));
        // Longer documents get a second picture of their last page. Cutting the four characters of
        // .png turns invoice-pdf-invoice.png into invoice-pdf-invoice-last.png.
        if (probe.pageCount() > 1) {
            EXPECT_TRUE(probe.render(probe.pageCount() - 1, 110)
                            .save(lumrik::test::programScreenshotPath(picture.file.chopped(4) + u"-last.png"_s)));
        }
    }
}
