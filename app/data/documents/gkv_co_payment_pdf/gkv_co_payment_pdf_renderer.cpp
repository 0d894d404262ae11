/*
 * Renders three co-payment documents as PDF: the payment request, the form for a failed collection
 * and the receipt. Each build method creates its own CoPaymentLayout, collects label and value
 * pairs, leaving out optional ones that are missing, and passes its content to the layout's build.
 * That method puts the address header in front, attaches the footer and saves the document. The
 * amount arrives already calculated in the data; the legal wording is fixed text, so a change in
 * the rules means changing the strings here.
 */
#include "app/data/documents/gkv_co_payment_pdf/gkv_co_payment_pdf_renderer.h"

#include <memory>
#include <utility>

#include "app/data/documents/pdf/pdf_document.h"
#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

namespace {

// The last value is the footer band of 82 plus 32, so change it together with
// kCoPaymentFooterBand.
const pdf::EdgeInsets kCoPaymentMargins{32, 26, 32, 114};
constexpr double kCoPaymentFooterBand = 82;
constexpr QRgb kCoPaymentRuleColor = 0xFFE0E0E0;

struct KeyValue {
    QString label;
    QString value;
};

QString coPaymentDate(const DateTime& value)
{
    return DateTimeFormatting::formattedDate(value);
}

pdf::NodePtr gap(double height)
{
    return pdf::sizedBox(std::nullopt, height);
}

// Shared look of the three documents. It keeps a reference to the data, so it must not outlive the
// call that was given the data.
class CoPaymentLayout {
public:
    // Fonts and logo are prepared once per document. An unset stationery flag counts as false, so
    // the letterhead is drawn.
    explicit CoPaymentLayout(const GkvCoPaymentPdfData& data)
        : data_(data), fonts_(BrandedPdfFonts::load()), logo_(pdfImageFromBytes(data.logoBytes)),
          ownStationery_(data.office.usesOwnLetterStationery.value_or(false))
    {
    }

    pdf::TextStyle body(double size = 10.5, bool bold = false) const
    {
        return fonts_.bodyStyle({.size = size, .bold = bold});
    }

    pdf::NodePtr title(const QString& text, double size) const
    {
        pdf::TextStyle style = fonts_.titleStyle();
        style.size = size;
        return pdf::text(text, style);
    }

    pdf::NodePtr paragraph(const QString& text, double size = 10.5) const { return pdf::text(text, body(size)); }

    // Labels are bold. The flex values add up to 4, so labels get 1.4 / 4 = 35 % of the width and
    // values 65 %. Pairs appear in the given order, and an empty value still makes a row; callers
    // leave out what should not show.
    pdf::NodePtr keyValueTable(const QList<KeyValue>& pairs) const
    {
        QList<pdf::TableRow> rows;
        for (const KeyValue& pair : pairs)
            rows << pdf::TableRow{{pdf::text(pair.label, body(10.5, true)), pdf::text(pair.value, body())}};
        const pdf::Border rule{QColor::fromRgba(kCoPaymentRuleColor), 0.5};
        return pdf::table(rows, {.columns = {{.flex = 1.4}, {.flex = 2.6}},
                                 .cellPadding = pdf::EdgeInsets::symmetric(2, 6),
                                 .insideHorizontal = rule,
                                 .bottom = rule});
    }

    QString officeName() const { return pdfFallback(data_.office.name, u"Ihre Praxis"_s); }

    // The header is put into the body, so it appears once at the start, while the footer is
    // supplied through a callback that takes a page context. The same title string serves as the
    // document's title and, in the callers, as the visible heading.
    QByteArray build(const QString& documentTitle, QList<pdf::NodePtr> content) const
    {
        QList<pdf::NodePtr> body{header(), gap(24)};
        body << content;
        pdf::Document document({.title = documentTitle});
        // Local copies let the footer callback own what it uses. Capturing `this` instead would
        // tie the callback to the layout's lifetime.
        const Office office = data_.office;
        const BrandedPdfFonts fonts = fonts_;
        const bool ownStationery = ownStationery_;
        document.addMultiPage(pdf::MultiPage{
            .format = {.margins = kCoPaymentMargins},
            .footer = [office, fonts, ownStationery](const pdf::PageContext&) { return footer(office, fonts, ownStationery); },
            .body = std::move(body),
            .cross = pdf::CrossAxisAlignment::stretch,
        });
        return document.save();
    }

private:
    pdf::NodePtr header() const
    {
        QList<pdf::NodePtr> children{buildBrandedPdfLogoRow(ownStationery_, logo_), gap(16)};
        // The sender line is left out on own stationery, along with its gap.
        if (!ownStationery_)
            children << pdf::text(brandedPdfSenderLine(data_.office), body(9)) << gap(8);
        // Empty address lines are skipped, so without a street the city moves up directly below
        // the name.
        for (const QString& line : {data_.patientName, data_.patientStreet, data_.patientCity}) {
            if (!line.isEmpty())
                children << pdf::text(line, body());
        }
        return pdf::column(std::move(children), {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
    }

    // Static, so the callback in build can call it without a layout object.
    static pdf::NodePtr footer(const Office& office, const BrandedPdfFonts& fonts, bool ownStationery)
    {
        // An empty band of the same height keeps the footer's space at 82 with or without own
        // stationery, so the choice does not alter the room reserved for it.
        if (ownStationery)
            return gap(kCoPaymentFooterBand);
        const QColor accent = pdfColorFromHex(office.brandColor, kPdfFallbackBrandColor);
        // The spacer takes the unused height and pushes the footer box to the bottom of the band.
        return pdf::sizedBox(std::nullopt, kCoPaymentFooterBand,
                             pdf::column({pdf::spacer(),
                                          buildBrandedPdfFooterBox(fonts, accent, onPdfColor(accent),
                                                                   brandedPdfFooterAddressLines(office),
                                                                   brandedPdfFooterContactLines(office))},
                                         {.cross = pdf::CrossAxisAlignment::stretch}));
    }

    const GkvCoPaymentPdfData& data_;
    BrandedPdfFonts fonts_;
    std::optional<QImage> logo_;
    bool ownStationery_;
};

} // namespace

// The only one of the three that uses the salutation and the payment deadline. `date` is the day
// of the request here.
QByteArray GkvCoPaymentPdfRenderer::buildReminder(const GkvCoPaymentPdfData& data) const
{
    const CoPaymentLayout layout(data);
    // The letter explains the amount as 10 % of the costs plus 10 EUR, but nothing here checks it.
    // For costs of 250.00 EUR the caller passes 25.00 + 10.00 = 35.00 EUR, that is 3500 cents.
    const QString amount = BrandedDocumentPdf::formatCents(data.amountCents);
    QList<KeyValue> rows{{u"Datum"_s, coPaymentDate(data.date)}};
    if (data.prescriptionDate)
        rows << KeyValue{u"Verordnung vom"_s, coPaymentDate(*data.prescriptionDate)};
    rows << KeyValue{u"Offener Betrag"_s, amount};
    if (data.paymentDeadline)
        rows << KeyValue{u"Zahlbar bis"_s, coPaymentDate(*data.paymentDeadline)};
    // The 14 days are fixed wording and are not counted here, so a deadline passed in has to fit
    // the request date: 05.03.2026 goes with 19.03.2026. Without a deadline the sentence names
    // just the period, and the table has no deadline row either.
    const QString deadlineText =
        data.paymentDeadline
            ? u"Wir bitten um Zahlung bis zum "_s + coPaymentDate(*data.paymentDeadline) + u" (14 Kalendertage)."_s
            : u"Wir bitten um Zahlung innerhalb von 14 Kalendertagen."_s;
    const QString title = u"Zahlungsaufforderung zur gesetzlichen Zuzahlung"_s;
    return layout.build(
        title,
        {layout.title(title, 16), gap(16), layout.keyValueTable(rows), gap(20), layout.paragraph(data.salutation), gap(10),
         layout.paragraph(u"für die oben genannte Heilmittelverordnung ist die gesetzliche Zuzahlung (10 % der "
                          u"Heilmittelkosten zuzüglich 10 EUR je Verordnung) in Höhe von "_s
                          + amount
                          + u" noch offen. Sie war am Tag der ersten Behandlung fällig (§ 8 des Vertrags nach § 125 SGB V)."_s),
         gap(10), layout.paragraph(deadlineText), gap(10),
         layout.paragraph(u"Geht die Zahlung nicht fristgerecht ein, sind wir gesetzlich verpflichtet, den Vorgang an die "
                          u"Krankenkasse abzugeben — sie zieht die Zuzahlung dann selbst ein (§ 43c Abs. 1 SGB V). Weitere "
                          u"Kosten entstehen durch dieses Schreiben nicht."_s),
         gap(16), layout.paragraph(u"Mit freundlichen Grüßen"_s), layout.paragraph(layout.officeName())});
}

// The only one of the three that uses the insurer name and the collection attempts. `date` is the
// day the form was made.
QByteArray GkvCoPaymentPdfRenderer::buildFailedCollectionForm(const GkvCoPaymentPdfData& data) const
{
    const CoPaymentLayout layout(data);
    QList<KeyValue> rows{{u"Versicherter"_s, data.patientName}};
    // A name of blanks counts as missing, so no row with an empty value appears; the IK below is
    // handled the same way.
    const QString insurer = data.insurerName.value_or(QString()).trimmed();
    if (!insurer.isEmpty())
        rows << KeyValue{u"Krankenkasse"_s, insurer};
    if (data.prescriptionDate)
        rows << KeyValue{u"Verordnung vom"_s, coPaymentDate(*data.prescriptionDate)};
    rows << KeyValue{u"Offene Zuzahlung"_s, BrandedDocumentPdf::formatCents(data.amountCents)};
    const QString ik = data.office.ik.value_or(QString()).trimmed();
    if (!ik.isEmpty())
        rows << KeyValue{u"IK des Leistungserbringers"_s, ik};
    rows << KeyValue{u"Erstellt am"_s, coPaymentDate(data.date)};

    // Both branches set this node, since it goes into the content list without a further check.
    pdf::NodePtr attempts;
    if (data.attempts.empty()) {
        attempts = layout.paragraph(u"Keine Einzugsversuche dokumentiert."_s);
    } else {
        QList<KeyValue> lines;
        // Numbers follow the order of the vector, which is not sorted here, so the caller decides
        // which attempt comes first. The increment before use starts the count at 1: "1. Versuch
        // am 05.03.2026".
        int position = 0;
        for (const GkvCoPaymentAttempt& attempt : data.attempts) {
            // The number is filled in before the date is appended, so arg() works on the fixed
            // text alone. An empty note shows a dash.
            lines << KeyValue{u"%1. Versuch am "_s.arg(++position) + coPaymentDate(attempt.date),
                              attempt.note.isEmpty() ? u"—"_s : attempt.note};
        }
        attempts = layout.keyValueTable(lines);
    }
    const QString title = u"Erfolgloser Einzug der Zuzahlung gemäß § 43c Abs. 1 SGB V"_s;
    return layout.build(
        title,
        {layout.title(title, 15), gap(4), layout.paragraph(u"Leistungsbereich Heilmittel"_s, 10), gap(16),
         layout.keyValueTable(rows), gap(20), pdf::text(u"Einzugsversuche"_s, layout.body(10.5, true)), gap(6), attempts,
         gap(20),
         layout.paragraph(u"Die Zuzahlung wurde trotz gesonderter schriftlicher Zahlungsaufforderung mit 14-tägiger "
                          u"Zahlungsfrist nicht entrichtet. Die Abrechnung erfolgt brutto mit Zuzahlungskennzeichen 2; der "
                          u"Einzug der Zuzahlung obliegt der Krankenkasse (§ 43c Abs. 1 Satz 2 SGB V)."_s)});
}

// The only one of the three that uses the receipt number. `date` is the day the money was
// received.
QByteArray GkvCoPaymentPdfRenderer::buildReceipt(const GkvCoPaymentPdfData& data) const
{
    const CoPaymentLayout layout(data);
    // The number row is kept even when no number is set and then shows an empty value, unlike the
    // prescription date and the IK, whose rows disappear.
    QList<KeyValue> rows{{u"Quittungsnummer"_s, data.receiptNumber.value_or(QString())},
                         {u"Zahlung erhalten am"_s, coPaymentDate(data.date)}};
    if (data.prescriptionDate)
        rows << KeyValue{u"Verordnung vom"_s, coPaymentDate(*data.prescriptionDate)};
    rows << KeyValue{u"Betrag"_s, BrandedDocumentPdf::formatCents(data.amountCents)};
    const QString ik = data.office.ik.value_or(QString()).trimmed();
    if (!ik.isEmpty())
        rows << KeyValue{u"IK der Praxis"_s, ik};
    const QString title = u"Quittung über die gesetzliche Zuzahlung"_s;
    // The patient's name opens the confirming sentence, so the receipt names the payer in its text
    // as well as in the address block.
    return layout.build(
        title,
        {layout.title(title, 16), gap(16), layout.keyValueTable(rows), gap(20),
         layout.paragraph(data.patientName
                          + u" hat die gesetzliche Zuzahlung nach § 32 Abs. 2 in Verbindung mit § 61 SGB V (10 % der "
                            u"Heilmittelkosten zuzüglich 10 EUR je Verordnung) für die oben genannte Verordnung geleistet."_s),
         gap(12),
         layout.paragraph(u"Hinweis: Wurde zu viel Zuzahlung entrichtet (z. B. bei vorzeitigem Behandlungsende), besteht "
                          u"ein Erstattungsanspruch gegenüber der Praxis (§ 8 Abs. 4 des Vertrags nach § 125 SGB V). Diese "
                          u"Quittung dient zugleich als Nachweis gegenüber der Krankenkasse für die Belastungsgrenze nach "
                          u"§ 62 SGB V."_s,
                          9.5)});
}
