/*
 * Covers what an invoice tells its payer: the SEPA payment QR code, the payment term, the
 * recipient's address and the extra lines for an accident insurer. Payload building and validity
 * are separate steps: the builder formats whatever it gets, even a negative amount, and the
 * validity check decides whether banking apps can use the values. The rendered code is decoded
 * again from its image, so text, symbol and drawing are tested as one chain.
 */
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The text accessors as UTF-8 strings, the library's coming form; only the raw bytes are read here.
#define ZX_USE_UTF8

#include "app/data/billing/invoice_payment_qr_utils.h"
#include "app/data/billing/invoice_payment_term_utils.h"
#include "app/data/billing/invoice_recipient.h"
#include "app/data/billing/qr_code.h"
#include "tests/support/qt_printers.h"
#include "tests/support/qr_decode.h"

using namespace Qt::StringLiterals;

namespace {

// Name and spaces around it are deliberate input: the recipient test expects "BG Bau" without
// them.
AccidentInsurer insurer(std::optional<QString> ik)
{
    AccidentInsurer insurer;
    insurer.name = u" BG Bau "_s;
    insurer.ik = std::move(ik);
    insurer.street = u"Hildegardstraße"_s;
    insurer.houseNumber = u"29"_s;
    insurer.zip = u"10715"_s;
    insurer.city = u"Berlin"_s;
    return insurer;
}

} // namespace

TEST(InvoicePaymentQr, PayloadLines)
{
    // An empty name becomes "Praxis" and an empty reference "Rechnung". The BIC is put in capitals
    // and the IBAN loses its spaces. The two empty lines before the reference must stay, as
    // readers identify the fields by line position.
    EXPECT_EQ(buildSepaPaymentQrPayload(12340, u"genodef1"_s, u"DE02 1203 0000 0000 2020 51"_s, u""_s, u""_s),
              QStringList({u"BCD"_s, u"002"_s, u"1"_s, u"SCT"_s, u"GENODEF1"_s, u"Praxis"_s,
                           u"DE02120300000000202051"_s, u"EUR123.40"_s, u""_s, u""_s, u"Rechnung"_s})
                  .join(u'\n'));
    const QStringList lines
        = buildSepaPaymentQrPayload(-500, u" "_s, u" de02 1203 "_s, u" Praxis Müller "_s, u" RE-7 "_s).split(u'\n');
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[4], u""_s);
    EXPECT_EQ(lines[5], u"Praxis Müller"_s);
    EXPECT_EQ(lines[6], u"de021203"_s) << "the case of the IBAN stays";
    EXPECT_EQ(lines[7], u"EUR-5.00"_s);
    EXPECT_EQ(lines[10], u"RE-7"_s);
    // Amounts are cents written with a point and two decimals, so 5 cents need the padding in
    // 0.05.
    EXPECT_EQ(buildSepaPaymentQrPayload(1200, {}, {}, {}, {}).split(u'\n')[7], u"EUR12.00"_s);
    EXPECT_EQ(buildSepaPaymentQrPayload(5, {}, {}, {}, {}).split(u'\n')[7], u"EUR0.05"_s);
}

TEST(InvoicePaymentQr, ValidityForBankingApps)
{
    const QString iban = u"DE02 1203 0000 0000 2020 51"_s;
    const QString bic = u"GENODEF1XXX"_s;
    struct Case {
        const char* name;
        qint64 cents;
        QString bic;
        QString iban;
        // The underscore keeps the payee's name apart from the label of the case.
        QString name_;
        QString reference;
        bool valid;
    };
    // Limits are tested on both sides. A BIC may be empty or have 8 or 11 characters. Names end at
    // 70 and references at 140, counted in characters: 70 umlauts take 140 bytes in UTF-8 and
    // still pass. The amount runs from 1 cent to 999,999,999.99 euros.
    const Case cases[] = {
        {"complete", 12340, bic, iban, u"Praxis Müller"_s, u"RE-7"_s, true},
        {"no BIC", 12340, u""_s, iban, u"Praxis"_s, u""_s, true},
        {"BIC of 8", 12340, u"GENODEF1"_s, iban, u"Praxis"_s, u""_s, true},
        {"BIC of 9", 12340, u"GENODEF1X"_s, iban, u"Praxis"_s, u""_s, false},
        {"no IBAN", 12340, bic, u"   "_s, u"Praxis"_s, u""_s, false},
        {"empty name stands as Praxis", 12340, bic, iban, u""_s, u""_s, true},
        {"name of 70", 12340, bic, iban, QString(70, u'x'), u""_s, true},
        {"name of 71", 12340, bic, iban, QString(71, u'x'), u""_s, false},
        {"70 umlauts are 70 characters", 12340, bic, iban, QString(70, u'ü'), u""_s, true},
        {"reference of 140", 12340, bic, iban, u"Praxis"_s, QString(140, u'r'), true},
        {"reference of 141", 12340, bic, iban, u"Praxis"_s, QString(141, u'r'), false},
        {"one cent", 1, bic, iban, u"Praxis"_s, u""_s, true},
        {"nothing to pay", 0, bic, iban, u"Praxis"_s, u""_s, false},
        {"a credit", -500, bic, iban, u"Praxis"_s, u""_s, false},
        {"highest amount", 99'999'999'999, bic, iban, u"Praxis"_s, u""_s, true},
        {"beyond", 100'000'000'000, bic, iban, u"Praxis"_s, u""_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sepaPaymentQrIsValid(c.cents, c.bic, c.iban, c.name_, c.reference), c.valid);
    }
}

TEST(InvoicePaymentQr, RenderedCodeReadsBackAsThePayload)
{
    // The second name holds an umlaut, which takes two bytes in UTF-8 and shows whether the
    // encoding survives the round trip.
    for (const QString& name : {u"Praxis"_s, u"Praxis Müller"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString payload
            = buildSepaPaymentQrPayload(12340, u"GENODEF1"_s, u"DE02 1203 0000 0000 2020 51"_s, name, u"RE-2025-0042"_s);
        const std::optional<QrCode> code = encodeQrCode(payload);
        ASSERT_TRUE(code);
        EXPECT_GE(code->size, 21);
        // Version 1 has 17 + 4 = 21 modules a side, and each further version adds 4.
        EXPECT_EQ((code->size - 17) % 4, 0) << "a side of 17 + 4 × version modules";
        const QImage image = code->toImage(4);
        EXPECT_EQ(image.width(), (code->size + 2 * QrCode::kQuietZoneModules) * 4);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white)) << "the quiet zone";
        // At 4 pixels a module, (16, 16) is the first pixel after four light modules in each
        // direction.
        EXPECT_EQ(image.pixelColor(4 * 4, 4 * 4), QColor(Qt::black)) << "the finder pattern's corner";
        EXPECT_EQ(lumrik::test::decodedQrCode(image), payload.toUtf8());
    }
    // A lowercase x needs byte mode, where the largest symbol, version 40 at the lowest error
    // correction, holds 2953 bytes.
    EXPECT_FALSE(encodeQrCode(QString(3000, u'x'))) << "more than the largest version holds";
}

TEST(InvoicePaymentTermTz, CountsCalendarDays)
{
    // Half past midnight is chosen because counting in hours would slip. Where summer time ends on
    // 26 October, 14 times 24 hours from here reach 23:30 on 2 November, a day short of the
    // expected 3 November. Without a term, 7 days apply; zero and negative terms mean at once.
    const DateTime issued = DateTime::local(2025, 10, 20, 0, 30);
    EXPECT_EQ(formatInvoicePaymentTerm(issued, std::nullopt), u"zahlbar bis 27.10.2025"_s);
    EXPECT_EQ(formatInvoicePaymentTerm(issued, 14), u"zahlbar bis 03.11.2025"_s);
    EXPECT_EQ(formatInvoicePaymentTerm(issued, 0), u"sofort"_s);
    EXPECT_EQ(formatInvoicePaymentTerm(issued, -3), u"sofort"_s);
    // An instant read from a row counts from its local day.
    EXPECT_EQ(formatInvoicePaymentTerm(DateTime::local(2025, 3, 28, 23, 30).toUtc(), 2), u"zahlbar bis 30.03.2025"_s);
}

TEST(InvoiceRecipient, PatientOrAccidentInsurer)
{
    // With an insurer the patient's details are all replaced, and the third value is left empty.
    // Without one they pass through unchanged, even the leading space in the name.
    const AccidentInsurer bg = insurer(u"120390123"_s);
    EXPECT_EQ(invoiceRecipientFor(&bg, u"70173 Stuttgart"_s, u"Anna Berg"_s, u"Frau"_s, u"Weg 1"_s),
              (InvoiceRecipient{u"10715 Berlin"_s, u"BG Bau"_s, u""_s, u"Hildegardstraße 29"_s}));
    EXPECT_EQ(invoiceRecipientFor(nullptr, u"70173 Stuttgart"_s, u" Anna Berg"_s, u"Frau"_s, u"Weg 1"_s),
              (InvoiceRecipient{u"70173 Stuttgart"_s, u" Anna Berg"_s, u"Frau"_s, u"Weg 1"_s}));
}

TEST(InvoiceRecipient, AccidentInsuranceLines)
{
    const AccidentInsurer withIk = insurer(u" 120390123 "_s);
    // A blank IK counts as missing, so its line is dropped instead of being printed empty.
    const AccidentInsurer withoutIk = insurer(u"  "_s);
    EXPECT_EQ(accidentInsuranceLines(u" 03.02.2025 "_s, &withIk, u"01.01.1980"_s, u" AZ-17 "_s, u" Anna Berg "_s),
              QStringList({u"Versicherte(r): Anna Berg, geb. 01.01.1980"_s, u"Unfalltag: 03.02.2025"_s,
                           u"Aktenzeichen: AZ-17"_s, u"IK des Kostenträgers: 120390123"_s}));
    // A blank birth date removes just the ", geb." part; the line with the insured person's name
    // stays.
    EXPECT_EQ(accidentInsuranceLines(u"03.02.2025"_s, &withoutIk, u" "_s, u"AZ-17"_s, u"Anna Berg"_s),
              QStringList({u"Versicherte(r): Anna Berg"_s, u"Unfalltag: 03.02.2025"_s, u"Aktenzeichen: AZ-17"_s}));
    EXPECT_EQ(accidentInsuranceLines(std::nullopt, &withIk, std::nullopt, std::nullopt, u"Anna Berg"_s),
              QStringList({u"Versicherte(r): Anna Berg"_s, u"IK des Kostenträgers: 120390123"_s}));
    // The insurer decides whether there are any lines at all: without one the result is empty,
    // although every other value is given.
    EXPECT_TRUE(accidentInsuranceLines(u"03.02.2025"_s, nullptr, u"01.01.1980"_s, u"AZ-17"_s, u"Anna Berg"_s).isEmpty());
}
