// The body of the invoice-type documents: head grid, title, introduction, line items, totals, payment
// block and the prescription scan on a page of its own.

#include <algorithm>
#include <utility>

#include <QPainter>
#include <QPainterPath>

#include "app/data/billing/dunning_fee_utils.h"
#include "app/data/billing/invoice_cancellation_service.h"
#include "app/data/billing/invoice_payment_qr_utils.h"
#include "app/data/billing/invoice_payment_term_utils.h"
#include "app/data/billing/invoice_recipient.h"
#include "app/data/billing/invoice_status_utils.h"
#include "app/data/billing/qr_code.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_data_loader.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_frame.h"
#include "app/data/documents/invoice_pdf/invoice_pdf_renderer.h"
#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"

using namespace Qt::StringLiterals;

namespace {

// Amounts stay integer cents in qint64 up to this point, so sums are formed without rounding and
// only the finished figure becomes text.
QString money(qint64 cents)
{
    return InvoicePdfRenderer::amount(cents) + u" EUR"_s;
}

// Converts to local time before taking the date, so the printed day is the practice's calendar
// day: an instant of 23:30 UTC on 31 January prints as 01.02. on a machine at UTC+1.
QString dayText(const DateTime& value)
{
    return value.toLocal().toQDate().toString(u"dd.MM.yyyy"_s);
}

// Passes a missing date through as nullopt, so the caller picks its own substitute:
// basisParagraph() prints "-", while accidentLines() hands the gap on.
std::optional<QString> dayText(const std::optional<DateTime>& value)
{
    if (!value)
        return std::nullopt;
    return dayText(*value);
}

// Vertical space only; the width is left unset. Blocks here carry no outer margins of their own,
// so the distances between them come from these nodes.
pdf::NodePtr gap(double height)
{
    return pdf::sizedBox(std::nullopt, height);
}

// The storno flag is tested before the type because a storno document still has the type `invoice`
// and would otherwise be titled "Rechnung".
QString documentTitle(InvoiceDocumentType type, bool storno = false)
{
    if (storno)
        return u"Stornorechnung"_s;
    // There is no default label, so a compiler can warn when a new document type lacks a title.
    // The return after the switch covers values outside the enum.
    switch (type) {
    case InvoiceDocumentType::invoice:
        return u"Rechnung"_s;
    case InvoiceDocumentType::paymentReminder:
        return u"Zahlungserinnerung"_s;
    case InvoiceDocumentType::dunningNotice:
        return u"Mahnung"_s;
    case InvoiceDocumentType::partialPayment:
        return u"Rechnung - Restzahlung"_s;
    }
    return u"Rechnung"_s;
}

// The QR modules as filled squares, with the standard quiet zone of four modules inside the area so that
// scanners find the code next to the tile's frame. One path, so neighbouring modules meet without seams.
pdf::NodePtr qrModules(const QrCode& code)
{
    // The lambda keeps its own copy of the code because the painting callback can run after the
    // caller's QrCode is gone.
    return pdf::canvas(std::nullopt, std::nullopt, [code](QPainter& painter, const QRectF& area) {
        const double side = std::min(area.width(), area.height());
        const int quiet = QrCode::kQuietZoneModules;
        // The quiet zone counts on both sides. With a side of 80 and a code of 21 modules, a
        // module is 80 / (21 + 8) ≈ 2.76 wide and the first dark module can start 4 × 2.76 ≈ 11.03
        // inside the square.
        const double module = side / (code.size + 2 * quiet);
        // Centres the square in an area that isn't square itself, then steps over the quiet zone
        // to the corner of module (0, 0).
        const QPointF origin(area.x() + (area.width() - side) / 2 + quiet * module,
                             area.y() + (area.height() - side) / 2 + quiet * module);
        QPainterPath path;
        // With winding fill, rectangles that overlap by a rounding error stay filled; the default
        // odd-even rule would leave the overlap white.
        path.setFillRule(Qt::WindingFill);
        for (int y = 0; y < code.size; ++y) {
            int x = 0;
            while (x < code.size) {
                if (!code.isDark(x, y)) {
                    ++x;
                    continue;
                }
                const int start = x;
                // Joins a run of dark modules in a row into one rectangle: dark at x = 0 to 6
                // gives start 0 and a width of 7 modules. The size check comes first so that
                // isDark() is not asked beyond the last column.
                while (x < code.size && code.isDark(x, y))
                    ++x;
                path.addRect(QRectF(origin.x() + start * module, origin.y() + y * module, (x - start) * module, module));
            }
        }
        // Pen and brush are set back afterwards, so that what is painted next with the same
        // painter doesn't inherit them.
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawPath(path);
        painter.restore();
    });
}

// Builds one document. The figures are worked out once in the constructor, and the info box, the
// table, the totals and the payment code all read them from there, so a change to an amount
// belongs in InvoicePdfFigures::of() and not in a single block.
class InvoiceLayout {
public:
    InvoiceLayout(const InvoicePdfData& data, InvoicePdfRenderOptions options)
        : data_(data)
        , options_(options)
        , frame_(data.office, data.logoBytes)
        , figures_(InvoicePdfFigures::of(data))
    {
    }

    // Collects the nodes from top to bottom, hands them to the frame for paging and serialises the
    // result. The order of the appends is the order on paper.
    QByteArray build() const
    {
        QList<pdf::NodePtr> body;
        // Hidden stationery wins over the window layout for the head: a blank strip of 64 replaces
        // the letterhead. In the window layout the letterhead sits in a fixed height of 46, so the
        // address below starts at the same place whatever the letterhead contains.
        if (options_.hideStationery)
            body << gap(64);
        else if (options_.letterWindowAddress)
            body << pdf::sizedBox(std::nullopt, 46, frame_.letterhead(true));
        else
            body << frame_.letterhead(false);
        // The window option still acts here when the stationery is hidden: it sets the larger gap,
        // and headGrid() adds the indent.
        body << gap(options_.letterWindowAddress ? 22 : 12) << headGrid() << gap(26) << titleRow() << gap(16);
        body << introduction();
        const QStringList accident = accidentLines();
        if (!accident.isEmpty()) {
            for (const QString& line : accident)
                body << pdf::text(InvoicePdfFrame::sanitize(line), frame_.body(10, frame_.palette.inkSoft));
            body << gap(12);
        }
        // The total, the tax note and the payment block move to the next page together: a payment code
        // is never printed apart from the amount it pays.
        QList<pdf::NodePtr> closing{totals(), gap(14),
                                    pdf::text(u"Die Umsatzsteuer ist befreit nach § 4 Nr. 14 Buchst. a UStG."_s,
                                              frame_.body(9.5, frame_.palette.muted))};
        // Two conditions must hold for the payment block: of() has produced a payload, and the
        // payload can be encoded as a QR code. If either fails, the block and its gap are left out
        // and the closing ends with the tax note.
        if (figures_.paymentQrPayload) {
            if (std::optional<QrCode> code = encodeQrCode(*figures_.paymentQrPayload, QrErrorCorrection::medium))
                closing << gap(16) << payBlock(*code);
        }
        // The table stays outside keepTogether, so a long list of items may run over several pages
        // while the closing moves as one piece.
        body << itemsTable() << gap(16) << pdf::keepTogether(std::move(closing));

        pdf::Document document({.title = documentTitle(data_.documentType, figures_.storno) + u" "_s + figures_.invoiceNumber});
        frame_.addPages(document, std::move(body), options_.hideStationery);
        // A separate addPages() call after the body puts the scan on its own page. Without bytes
        // that yield an image, no such page is added.
        if (const std::optional<QImage> scan = pdfImageFromBytes(data_.prescriptionImageBytes))
            frame_.addPages(document, prescriptionPage(*scan), options_.hideStationery);
        return document.save();
    }

private:
    const InvoicePalette& palette() const { return frame_.palette; }
    const InvoicePdfFonts& fonts() const { return frame_.fonts; }
    // A pointer into data_, null when the invoice has no accident insurer. It is valid only as
    // long as the data is.
    const AccidentInsurer* insurer() const { return data_.accidentInsurer ? &*data_.accidentInsurer : nullptr; }

    QString patientName() const
    {
        return InvoicePdfRenderer::patientName(data_.patient, data_.prescription, data_.invoice.patientId);
    }

    // Prescription and patient are each optional, so every value taken from them is guarded and
    // passed as nullopt when its source is absent. An empty result makes build() drop the lines
    // together with their gap.
    QStringList accidentLines() const
    {
        return accidentInsuranceLines(data_.prescription ? dayText(data_.prescription->accidentDate) : std::nullopt,
                                      insurer(), data_.patient ? dayText(data_.patient->birthDate) : std::nullopt,
                                      data_.prescription ? data_.prescription->caseNumber : std::nullopt, patientName());
    }

    // The address on the left takes the width that the spacer of 30 and the info box leave over.
    // The recipient is chosen by invoiceRecipientFor() from the insurer, which may be null, and
    // the patient's own address lines.
    pdf::NodePtr headGrid() const
    {
        const InvoiceRecipient recipient = invoiceRecipientFor(
            insurer(), InvoicePdfRenderer::patientCityLine(data_.patient, data_.prescription), patientName(),
            InvoicePdfRenderer::patientSalutation(data_.patient),
            InvoicePdfRenderer::patientStreetLine(data_.patient, data_.prescription));
        const pdf::NodePtr address = frame_.addressBlock({.salutation = recipient.salutation,
                                                          .name = recipient.name,
                                                          .street = recipient.streetLine,
                                                          .city = recipient.cityLine,
                                                          .nameSize = 13,
                                                          .indent = options_.letterWindowAddress ? 6.7 : 0});
        return pdf::row({pdf::expanded(address), pdf::sizedBox(30, std::nullopt), infoBox()},
                        {.cross = pdf::CrossAxisAlignment::start});
    }

    // The label keeps its own width and the value is the flexible part, aligned right, so values
    // of different lengths end on one edge of the card.
    pdf::NodePtr metaRow(const QString& label, const QString& value) const
    {
        return pdf::padding(
            pdf::EdgeInsets::symmetric(0, 4),
            pdf::row({pdf::text(label, frame_.body(9, palette().muted)),
                      pdf::flexible(pdf::text(value, frame_.style(fonts().bold, 9.5, palette().ink),
                                              {.align = pdf::TextAlign::right}))},
                     {.main = pdf::MainAxisAlignment::spaceBetween, .gap = 12}));
    }

    // The closing row of the info box, set apart by a rule and the accent colour. Each branch of
    // infoBox() adds exactly one, as its last row.
    pdf::NodePtr metaTotalRow(const QString& label, const QString& value) const
    {
        return pdf::column(
            {gap(6), pdf::divider(1.0, palette().tint60), gap(8),
             pdf::row({pdf::text(label, frame_.body(10.5, palette().muted)),
                       pdf::flexible(pdf::text(value, frame_.style(fonts().bold, 12, palette().accent),
                                               {.align = pdf::TextAlign::right}))},
                      {.main = pdf::MainAxisAlignment::spaceBetween, .cross = pdf::CrossAxisAlignment::center, .gap = 12})},
            {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
    }

    // For a dunning notice with a total of 10000 cents, a fee of 500 and 2000 paid, the amount
    // rows read 10000, 500, 2000 and finally 8500 as the open amount. Without payments the last
    // row is the grand total of 10500.
    pdf::NodePtr infoBox() const
    {
        // A storno asks for no money, so it shows neither a payment term nor payments, only its
        // own data, the invoice it cancels and the negative total.
        if (figures_.storno) {
            QList<pdf::NodePtr> rows{metaRow(u"Datum"_s, dayText(data_.invoice.createdAt)),
                                     metaRow(u"Nummer"_s, InvoicePdfFrame::sanitize(figures_.invoiceNumber))};
            // The reference to the cancelled invoice is left out when that invoice isn't in the
            // data; the callout in introduction() has a matching wording without a number.
            if (const Invoice* cancelled = cancelledInvoice()) {
                rows << metaRow(u"Stornierte Rechnung"_s, InvoicePdfFrame::sanitize(cancelledNumber(*cancelled)))
                     << metaRow(u"vom"_s, dayText(cancelled->createdAt));
            }
            rows << metaTotalRow(u"Gesamtbetrag"_s, money(figures_.grandTotal));
            return infoCard(rows);
        }
        // The fee is 0 when it is already booked as a line item. The notice then has no separate
        // fee row, because the invoice total contains it.
        const bool dunning = data_.documentType == InvoiceDocumentType::dunningNotice && figures_.dunningFee > 0;
        QList<pdf::NodePtr> rows{
            metaRow(u"Rechnungsdatum"_s, dayText(data_.invoice.createdAt)),
            metaRow(u"Rechnungsnummer"_s, InvoicePdfFrame::sanitize(figures_.invoiceNumber)),
            metaRow(u"Zahlungsziel"_s,
                    formatInvoicePaymentTerm(data_.invoice.createdAt,
                                             data_.office.paymentReminderAfterDays
                                                 ? std::optional<int>(int(*data_.office.paymentReminderAfterDays))
                                                 : std::nullopt)),
        };
        // The plain invoice total is listed when a fee or the payments row follows, so that the
        // reader can work out the highlighted sum from the rows above it.
        if (dunning || figures_.showsPaid)
            rows << metaRow(u"Rechnungsbetrag"_s, money(figures_.total));
        if (dunning)
            rows << metaRow(u"Mahngebühr"_s, money(figures_.dunningFee));
        if (figures_.showsPaid) {
            rows << metaRow(u"Bereits gezahlt"_s, money(figures_.paid))
                 << metaTotalRow(u"Offener Betrag"_s, money(figures_.open));
        } else {
            rows << metaTotalRow(u"Zu zahlen"_s, money(figures_.grandTotal));
        }
        return infoCard(rows);
    }

    // The fixed width of 210 keeps the card the same size for every document type, and the
    // stretched column lets each row span it, which the right-aligned values depend on.
    pdf::NodePtr infoCard(const QList<pdf::NodePtr>& rows) const
    {
        return pdf::box({.width = 210,
                         .padding = pdf::EdgeInsets::symmetric(16, 12),
                         .fill = palette().tint90,
                         .border = pdf::Border{palette().tint76, 1.0},
                         .radius = 12},
                        pdf::column(rows, {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min}));
    }

    // Null when the data holds no cancelled invoice, so callers must check before use.
    const Invoice* cancelledInvoice() const
    {
        return data_.cancelledInvoice ? &*data_.cancelledInvoice : nullptr;
    }

    // Uses the same resolver as the document's own number in of(), so both numbers on a storno are
    // determined in the same way.
    static QString cancelledNumber(const Invoice& cancelled)
    {
        return InvoicePdfDataLoader::resolveInvoiceNumber(cancelled);
    }

    // Both texts are aligned at the bottom of the row. The bottom padding of 3 lifts the small
    // number towards the baseline of the much larger title.
    pdf::NodePtr titleRow() const
    {
        return pdf::row({pdf::text(documentTitle(data_.documentType, figures_.storno),
                                   frame_.style(fonts().heading, 20, palette().ink)),
                         pdf::sizedBox(10, std::nullopt),
                         pdf::padding(pdf::EdgeInsets{0, 0, 0, 3},
                                      pdf::text(u"Nr. "_s + InvoicePdfFrame::sanitize(figures_.invoiceNumber),
                                                frame_.body(10.5, palette().muted)))},
                        {.cross = pdf::CrossAxisAlignment::end});
    }

    // Dates stored with the invoice take precedence over the appointments. A missing list and an
    // empty one both fall back to the appointment starts. Order and duplicates are kept as they
    // come, so two appointments on one day give two chips.
    QStringList serviceDates() const
    {
        QStringList dates;
        if (const std::optional<QList<DateTime>> stored = data_.invoice.serviceDateList(); stored && !stored->isEmpty()) {
            for (const DateTime& day : *stored)
                dates << dayText(day);
            return dates;
        }
        for (const Appointment& appointment : data_.appointments)
            dates << dayText(appointment.start);
        return dates;
    }

    // Sanitises the whole text, so callers may pass raw numbers, and an en dash in a fixed wording
    // prints as "-" too.
    pdf::NodePtr callout(const QString& text) const
    {
        return pdf::box({.padding = pdf::EdgeInsets::symmetric(14, 11), .fill = palette().tint84, .radius = 8},
                        pdf::text(InvoicePdfFrame::sanitize(text), frame_.body(10, palette().inkSoft)));
    }

    // Service dates first, then one paragraph that depends on the document: a callout for stornos,
    // reminders and dunning notices, the basis paragraph for the others. Each path ends with a gap
    // of 18 before the table.
    QList<pdf::NodePtr> introduction() const
    {
        QList<pdf::NodePtr> nodes{frame_.blockLabel(u"Behandlungstermine"_s), gap(9)};
        const QStringList dates = serviceDates();
        // The label is printed in any case, so an empty list gets a sentence instead of leaving
        // the heading with nothing below it.
        if (dates.isEmpty()) {
            nodes << pdf::text(u"Keine abrechenbaren Termine vorhanden."_s, frame_.body(10, palette().muted));
        } else {
            QList<pdf::NodePtr> chips;
            for (const QString& date : dates) {
                chips << pdf::box({.padding = pdf::EdgeInsets::symmetric(9, 4),
                                   .fill = palette().tint90,
                                   .border = pdf::Border{palette().tint76, 1.0},
                                   .radius = 7},
                                  pdf::text(date, frame_.style(fonts().regular, 9.5, palette().inkSoft)));
            }
            nodes << pdf::wrap(chips, 7, 7);
        }
        nodes << gap(18);

        // Has to return before the switch: a storno has the type `invoice` and would otherwise
        // also get the paragraph that announces services to be charged.
        if (figures_.storno) {
            const Invoice* cancelled = cancelledInvoice();
            nodes << callout(cancelled ? u"Diese Stornorechnung hebt die Rechnung Nr. "_s + cancelledNumber(*cancelled)
                                             + u" vom "_s + dayText(cancelled->createdAt)
                                             + u" vollständig auf. Es ist keine Zahlung zu leisten."_s
                                       : u"Diese Stornorechnung hebt die ursprüngliche Rechnung vollständig auf. Es ist "
                                         "keine Zahlung zu leisten."_s);
            nodes << gap(18);
            return nodes;
        }
        switch (data_.documentType) {
        case InvoiceDocumentType::invoice:
        case InvoiceDocumentType::partialPayment:
            nodes << basisParagraph();
            break;
        case InvoiceDocumentType::paymentReminder:
            nodes << callout(u"Wir möchten Sie freundlich daran erinnern, dass die unten aufgeführte Rechnung noch "
                             "offen ist. Vermutlich ist sie Ihrer Aufmerksamkeit entgangen – wir bitten Sie, den Betrag "
                             "in den nächsten Tagen zu begleichen."_s);
            break;
        case InvoiceDocumentType::dunningNotice: {
            // The default replaces only a missing setting; a stored 0 is kept and printed as 0
            // days.
            const qint64 days = data_.office.invoiceDunningAfterDays.value_or(kDefaultInvoiceDunningAfterDays);
            nodes << callout(u"Trotz unserer Zahlungserinnerung ist die unten aufgeführte Rechnung weiterhin offen. "
                             "Wir bitten Sie, den ausstehenden Betrag inklusive Mahngebühr innerhalb der nächsten "_s
                             + QString::number(days) + u" Tage zu begleichen."_s);
            break;
        }
        }
        nodes << gap(18);
        return nodes;
    }

    // Names the prescription only if it has a doctor or a date; a blank doctor counts as none.
    // With just a date the text reads "von dem verordnenden Arzt vom 03.02.2025", with just a
    // doctor the date becomes "-". The closing sentence is printed either way.
    pdf::NodePtr basisParagraph() const
    {
        QList<pdf::TextSpan> spans;
        const std::optional<Prescription>& prescription = data_.prescription;
        const QString doctor = prescription ? prescription->doctor.value_or(QString()).trimmed() : QString();
        const bool hasBasis = prescription && (!doctor.isEmpty() || prescription->date);
        if (hasBasis) {
            spans << pdf::TextSpan{u"Grundlage: "_s, frame_.style(fonts().bold, 10, palette().ink)};
            spans << pdf::TextSpan{u"Behandlungen aufgrund des Rezepts von "_s
                                   + InvoicePdfFrame::sanitize(doctor.isEmpty() ? u"dem verordnenden Arzt"_s : doctor) + u" vom "_s
                                   + dayText(prescription->date).value_or(u"-"_s) + u". "_s};
        }
        // This span sets no style of its own, so it relies on the base style given to richText()
        // below.
        spans << pdf::TextSpan{u"Ich erlaube mir, folgende Leistungen zu berechnen:"_s};
        return pdf::richText(spans, frame_.body(10, palette().inkSoft));
    }

    // The shared cell padding. The side value of 2 matches the header cells in itemsTable(), which
    // keeps headings and contents on the same edges; change both together.
    pdf::NodePtr cell(pdf::NodePtr content) const
    {
        return pdf::padding(pdf::EdgeInsets::symmetric(2, 10), std::move(content));
    }

    // A service code split off the description becomes a badge above the text. Without a code the
    // text stands alone, so no empty badge is drawn.
    pdf::NodePtr descriptionCell(const QString& description) const
    {
        const InvoicePdfRenderer::CodeSplit split = InvoicePdfRenderer::splitCode(description);
        const pdf::NodePtr text = pdf::text(InvoicePdfFrame::sanitize(split.text), frame_.body(10, palette().ink));
        if (split.code.isEmpty())
            return cell(text);
        const pdf::NodePtr badge
            = pdf::box({.padding = pdf::EdgeInsets::symmetric(6, 2), .fill = palette().tint84, .radius = 5},
                       pdf::text(InvoicePdfFrame::sanitize(split.code), frame_.style(fonts().bold, 8.5, palette().accent, 0.3)));
        return cell(pdf::column({badge, gap(4), text},
                                {.cross = pdf::CrossAxisAlignment::start, .size = pdf::MainAxisSize::min}));
    }

    // Takes a finished description cell, so that service lines can bring a badge and the fee line
    // plain text. The line total is printed even where the unit price stays blank, so a free
    // service shows its total of 0.
    pdf::TableRow itemRow(const pdf::NodePtr& description, qint64 quantity, qint64 unitPrice, qint64 lineTotal) const
    {
        const pdf::TextStyle soft = frame_.body(10, palette().inkSoft);
        return pdf::TableRow{{description,
                              cell(pdf::text(QString::number(quantity), soft, {.align = pdf::TextAlign::center})),
                              // A storno line shows its negated price; elsewhere a price of 0 or below stays blank.
                              cell(pdf::text(unitPrice > 0 || (figures_.storno && unitPrice < 0)
                                                 ? InvoicePdfRenderer::amount(unitPrice)
                                                 : QString(),
                                             soft,
                                             {.align = pdf::TextAlign::right})),
                              cell(pdf::text(InvoicePdfRenderer::amount(lineTotal),
                                             frame_.style(fonts().bold, 10, palette().ink),
                                             {.align = pdf::TextAlign::right}))}};
    }

    pdf::NodePtr itemsTable() const
    {
        // The rule under the headings is part of each header cell; the stretched column draws it
        // over the full cell width, so the four pieces form one line.
        auto header = [this](const QString& label, pdf::TextAlign align) {
            return pdf::column({pdf::padding(pdf::EdgeInsets{2, 0, 2, 8},
                                             pdf::text(label, frame_.style(fonts().bold, 8.5, palette().muted, 0.4),
                                                       {.align = align})),
                                pdf::divider(1.2, palette().tint60)},
                               {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
        };
        QList<pdf::TableRow> rows{pdf::TableRow{{header(u"Leistung"_s, pdf::TextAlign::left),
                                                 header(u"Anzahl"_s, pdf::TextAlign::center),
                                                 header(u"Einzelpreis"_s, pdf::TextAlign::right),
                                                 header(u"Betrag"_s, pdf::TextAlign::right)}}};
        // Line totals are taken from the items as stored and not recalculated from quantity and
        // unit price.
        for (const InvoiceItem& item : data_.items)
            rows << itemRow(descriptionCell(item.description), item.quantity, item.unitPriceCents, item.totalCents);
        // The fee is added as a line of its own so that the table accounts for the grand total.
        // One already booked among the items leaves dunningFee at 0 and is therefore not listed
        // twice.
        if (figures_.dunningFee > 0) {
            rows << itemRow(cell(pdf::text(u"Mahngebühr"_s, frame_.body(10, palette().inkSoft))), 1, figures_.dunningFee,
                            figures_.dunningFee);
        }
        return pdf::table(rows, {.columns = {{3}, {1}, {1.3}, {1.3}},
                                 .insideHorizontal = pdf::Border{palette().tint76, 0.8}});
    }

    // With payments shown, the highlighted bar holds the open amount and the paid sum stands above
    // it; otherwise the bar holds the grand total. A storno takes the second path and shows its
    // negative total.
    pdf::NodePtr totals() const
    {
        QList<pdf::NodePtr> children;
        if (figures_.showsPaid) {
            // The minus sign is put in front by hand. This works because of() clamps the paid sum
            // to 0 or more, so a second sign can't appear.
            children << pdf::padding(
                pdf::EdgeInsets::symmetric(12, 5),
                pdf::row({pdf::text(u"Bereits gezahlt"_s, frame_.body(10.5, palette().inkSoft)),
                          pdf::text(u"- "_s + money(figures_.paid), frame_.body(10.5, palette().ink))},
                         {.main = pdf::MainAxisAlignment::spaceBetween}));
            children << gap(6);
        }
        const QString label = figures_.showsPaid ? u"Offener Betrag"_s : u"Gesamtbetrag"_s;
        const qint64 value = figures_.showsPaid ? figures_.open : figures_.grandTotal;
        children << pdf::box(
            {.padding = pdf::EdgeInsets::symmetric(14, 10), .fill = palette().accent, .radius = 10},
            pdf::row({pdf::text(label, frame_.style(fonts().bold, 11, palette().onAccent)),
                      pdf::text(money(value), frame_.style(fonts().bold, 12.5, palette().onAccent))},
                     {.main = pdf::MainAxisAlignment::spaceBetween, .cross = pdf::CrossAxisAlignment::center}));
        // The spacer takes up the free width and pushes the column of 250 to the right, below the
        // amounts of the table.
        return pdf::row({pdf::spacer(), pdf::sizedBox(250, std::nullopt,
                                                      pdf::column(children, {.cross = pdf::CrossAxisAlignment::stretch,
                                                                             .size = pdf::MainAxisSize::min}))});
    }

    // Called only with a code that was encoded successfully. The wording follows the salutation in
    // the data, "Sie" for formal and "du" otherwise; a change to one text usually needs the same
    // change in the other.
    pdf::NodePtr payBlock(const QrCode& code) const
    {
        const bool formal = data_.salutation() == Salutation::formal;
        const QString text = formal ? u"Scannen Sie den Code mit Ihrer Banking-App - Empfänger, IBAN und Betrag sind "
                                      "bereits hinterlegt. Zahlbar sofort ohne Abzug auf das unten genannte Konto."_s
                                    : u"Scanne den Code mit deiner Banking-App - Empfänger, IBAN und Betrag sind bereits "
                                      "hinterlegt. Zahlbar sofort ohne Abzug auf das unten genannte Konto."_s;
        // The tile is filled white although the card around it is tinted, because scanners need
        // strong contrast between the black modules and their background. The padding of 6 comes
        // on top of the quiet zone that qrModules() leaves.
        const pdf::NodePtr tile = pdf::box({.width = 92,
                                            .height = 92,
                                            .padding = pdf::EdgeInsets::all(6),
                                            .fill = QColor(Qt::white),
                                            .border = pdf::Border{palette().tint60, 1.0},
                                            .radius = 10},
                                           qrModules(code));
        return pdf::box(
            {.padding = pdf::EdgeInsets{20, 14, 20, 14},
             .fill = palette().tint90,
             .border = pdf::Border{palette().tint76, 1.0},
             .radius = 14},
            pdf::row({tile, pdf::sizedBox(20, std::nullopt),
                      pdf::expanded(pdf::column(
                          {pdf::text(u"Bequem per QR-Code bezahlen"_s, frame_.style(fonts().bold, 11.5, palette().ink)),
                           gap(4), pdf::text(text, frame_.body(9.5, palette().inkSoft))},
                          {.cross = pdf::CrossAxisAlignment::start, .size = pdf::MainAxisSize::min}))},
                     {.cross = pdf::CrossAxisAlignment::center}));
    }

    // The box has a fixed height of 640, and `contain` scales the scan into it with its
    // proportions kept, so portrait and landscape scans are both shown whole.
    QList<pdf::NodePtr> prescriptionPage(const QImage& scan) const
    {
        return {frame_.blockLabel(u"Rezept"_s), gap(10),
                pdf::box({.height = 640,
                          .padding = pdf::EdgeInsets::all(6),
                          .border = pdf::Border{palette().tint60, 1.0},
                          .radius = 12,
                          .alignment = pdf::Alignment::center()},
                         pdf::image(scan, {.fit = pdf::ImageFit::contain}))};
    }

    // Held by reference, so the data must outlive the layout. buildPdf() meets this by using the
    // layout as a temporary within one expression.
    const InvoicePdfData& data_;
    InvoicePdfRenderOptions options_;
    InvoicePdfFrame frame_;
    InvoicePdfFigures figures_;
};

} // namespace

// Derives every amount of the document from the data. The order matters: the fee goes into the
// grand total, that and the payments give the open amount, and the payment code is built from the
// open amount.
InvoicePdfFigures InvoicePdfFigures::of(const InvoicePdfData& data)
{
    InvoicePdfFigures figures;
    figures.invoiceNumber = InvoicePdfDataLoader::resolveInvoiceNumber(data.invoice);
    // Both conditions are needed: a storno invoice rendered as any other document type goes
    // through the ordinary calculation below.
    if (isStornoInvoice(data.invoice) && data.documentType == InvoiceDocumentType::invoice) {
        // It takes an invoice back: its negative total stands as it is, and nothing is to be paid.
        figures.storno = true;
        qint64 sum = 0;
        for (const InvoiceItem& item : data.items)
            sum += item.totalCents;
        // A stored total of 0 counts as not set, and the sum of the items takes its place: 0 with
        // items of -5000 and -3000 gives -8000, while a stored -8000 is used directly.
        figures.total = data.invoice.totalCents != 0 ? data.invoice.totalCents : sum;
        figures.grandTotal = figures.total;
        // Leaves before the fee, the payments and the payment code are worked out, so a storno
        // gets none of them.
        return figures;
    }
    figures.total = InvoicePdfDataLoader::resolveInvoiceTotalCents(data.invoice, data.items);
    // Only a dunning notice adds the practice's fee, and only if the items don't already contain
    // one; otherwise it would be charged twice. A missing or negative setting counts as 0.
    if (data.documentType == InvoiceDocumentType::dunningNotice && !hasBookedDunningFee(data.items))
        figures.dunningFee = std::max<qint64>(0, data.office.dunningFeeCents.value_or(0));
    figures.paid = std::max<qint64>(0, data.paidCents);
    figures.grandTotal = figures.total + figures.dunningFee;
    // Overpayment gives 0 and not a negative claim: 10500 less 2000 leaves 8500, 10500 less 12000
    // leaves 0.
    figures.open = std::max<qint64>(0, figures.grandTotal - figures.paid);
    switch (data.documentType) {
    case InvoiceDocumentType::invoice:
        figures.showsPaid = false;
        break;
    // A partial payment document shows the paid row even when the sum is 0, while reminders and
    // dunning notices show it only once something has been paid.
    case InvoiceDocumentType::partialPayment:
        figures.showsPaid = true;
        break;
    case InvoiceDocumentType::paymentReminder:
    case InvoiceDocumentType::dunningNotice:
        figures.showsPaid = figures.paid > 0;
        break;
    }
    // Nothing open means nothing to transfer, so a settled invoice gets no payload and build()
    // omits the payment block.
    if (figures.open > 0) {
        const QString bic = data.office.invoiceBic.value_or(QString()).trimmed();
        const QString iban = data.office.invoiceIban.value_or(QString()).trimmed();
        // The account holder falls back to the same "Ihre Praxis" that the frame prints for a
        // blank practice name. The validity check and the builder must get the same five values,
        // or the check would vouch for a different payload.
        const QString name = pdfFallback(data.office.name, u"Ihre Praxis"_s);
        // Only a code banking apps accept is printed, with the text that promises it works.
        if (sepaPaymentQrIsValid(figures.open, bic, iban, name, figures.invoiceNumber))
            figures.paymentQrPayload = buildSepaPaymentQrPayload(figures.open, bic, iban, name, figures.invoiceNumber);
    }
    return figures;
}

// Creates a fresh layout for each call, so nothing carries over from one document to the next.
QByteArray InvoicePdfRenderer::buildPdf(const InvoicePdfData& data, InvoicePdfRenderOptions options) const
{
    return InvoiceLayout(data, options).build();
}
