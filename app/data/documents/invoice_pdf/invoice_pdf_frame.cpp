/*
 * Builds the parts that invoice-type pages share, as layout nodes: letterhead, address block,
 * block labels and footer. The fonts, palette and logo are prepared once in the constructor, and
 * the const methods only read them. A caller assembles the body from these nodes and gives it to
 * addPages, which sets the margins and attaches the footer. Office and address text passes through
 * sanitize on its way into a node, so new text from those sources should do the same.
 */
#include "app/data/documents/invoice_pdf/invoice_pdf_frame.h"

#include <algorithm>
#include <utility>

#include <QStringList>

#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"

using namespace Qt::StringLiterals;

namespace {

const pdf::EdgeInsets kMargins{50, 46, 50, 64};

// Maps a missing value to an empty string, so one isEmpty() check covers missing, empty and blank
// fields.
QString trimmedText(const std::optional<QString>& value)
{
    return value.value_or(QString()).trimmed();
}

pdf::NodePtr verticalGap(double height)
{
    return pdf::sizedBox(std::nullopt, height);
}

} // namespace

// officeRow is moved into office, so the palette reads the member and not the parameter. Members
// are initialized in declaration order, which means office must be declared before palette.
InvoicePdfFrame::InvoicePdfFrame(Office officeRow, const std::optional<QByteArray>& logoBytes)
    : office(std::move(officeRow))
    , fonts(InvoicePdfFonts::load())
    , palette(InvoicePalette::forOffice(office))
    , logo(pdfImageFromBytes(logoBytes))
{
}

QString InvoicePdfFrame::sanitize(const QString& text)
{
    return BrandedDocumentPdf::sanitize(text);
}

pdf::TextStyle InvoicePdfFrame::style(const PdfFont& font, double size, const QColor& color, double letterSpacing) const
{
    return pdf::TextStyle{.font = font, .size = size, .color = color, .letterSpacing = letterSpacing};
}

QString InvoicePdfFrame::practiceName() const
{
    return sanitize(pdfFallback(office.name, u"Ihre Praxis"_s));
}

QString InvoicePdfFrame::senderLine() const
{
    return practiceName() + u" · "_s + sanitize(pdfOfficeStreetLine(office)) + u" · "_s
           + sanitize(pdfOfficeCityLine(office));
}

// Logo on the left, practice details on the right, closed by a rule. Without a usable logo the
// practice name takes its place in larger type.
pdf::NodePtr InvoicePdfFrame::letterhead(bool compactLogo) const
{
    pdf::NodePtr logoNode;
    // A picture with a zero side would divide by zero in the scale below.
    if (logo && logo->width() > 0 && logo->height() > 0) {
        // Scaled to fit 230 wide and 48 (compact: 30) high.
        const double maxHeight = compactLogo ? 30 : 48;
        // The smaller ratio keeps the proportions and meets both limits: a 1000 by 400 logo gets
        // min(0.23, 0.12) and prints 120 by 48, or 75 by 30 when compact. Small logos are enlarged
        // too: 100 by 20 becomes 230 by 46.
        const double scale = std::min(230.0 / logo->width(), maxHeight / logo->height());
        logoNode = pdf::image(*logo, {.width = logo->width() * scale, .height = logo->height() * scale});
    } else {
        logoNode = pdf::text(practiceName(), style(fonts.bold, 17, palette.ink));
    }

    QList<pdf::NodePtr> right;
    // Without a logo the name already stands on the left, so it is not repeated here.
    if (logo)
        right << pdf::text(practiceName(), style(fonts.bold, 12.5, palette.ink), {.align = pdf::TextAlign::right});
    right << verticalGap(2)
          << pdf::text(sanitize(pdfOfficeStreetLine(office)) + u" · "_s + sanitize(pdfOfficeCityLine(office)),
                       body(8.5, palette.inkSoft), {.align = pdf::TextAlign::right});
    QStringList contact;
    // Iterates over pointers so that the optional strings are not copied. Blank entries are
    // skipped before joining, which avoids a stray separator; with neither value the whole line is
    // left out.
    for (const auto* value : {&office.phoneNumber, &office.email}) {
        if (!trimmedText(*value).isEmpty())
            contact << sanitize(trimmedText(*value));
    }
    if (!contact.isEmpty())
        right << pdf::text(contact.join(u" · "_s), body(8.5, palette.inkSoft), {.align = pdf::TextAlign::right});

    return pdf::column(
        {pdf::row({logoNode, pdf::sizedBox(24, std::nullopt),
                   pdf::flexible(pdf::column(right, {.cross = pdf::CrossAxisAlignment::end, .size = pdf::MainAxisSize::min}))},
                  {.main = pdf::MainAxisAlignment::spaceBetween, .cross = pdf::CrossAxisAlignment::center}),
         verticalGap(12), pdf::divider(1.5, palette.tint60)},
        {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
}

pdf::NodePtr InvoicePdfFrame::footer() const
{
    // Drops blank lines, so the lists below may hold empty strings for missing values and the
    // remaining lines move up. Each line is sanitized here, so the lists can carry raw office
    // text.
    auto footerColumn = [this](const QString& title, const QStringList& lines) {
        QList<pdf::NodePtr> children{pdf::text(title.toUpper(), style(fonts.bold, 8, palette.inkSoft, 0.4)), verticalGap(3)};
        for (const QString& line : lines) {
            if (!line.trimmed().isEmpty())
                children << pdf::text(sanitize(line), body(8.5, palette.muted));
        }
        return pdf::expanded(
            pdf::column(children, {.cross = pdf::CrossAxisAlignment::start, .size = pdf::MainAxisSize::min}));
    };
    // Gives an empty string instead of a bare label, so an office without a fax number gets no
    // lone "Fax" line.
    auto prefixed = [](const QString& prefix, const std::optional<QString>& value) {
        const QString text = trimmedText(value);
        return text.isEmpty() ? QString() : prefix + text;
    };

    QString owner = practiceName();
    if (!trimmedText(office.invoiceOwnerName).isEmpty())
        owner += u" · Inh. "_s + trimmedText(office.invoiceOwnerName);
    const QStringList practice{owner, pdfOfficeStreetLine(office) + u", "_s + pdfOfficeCityLine(office),
                               prefixed(u"Tel. "_s, office.phoneNumber), prefixed(u"Fax "_s, office.fax)};
    const QStringList contact{trimmedText(office.email), trimmedText(office.website),
                              prefixed(u"Steuer-Nr. "_s, office.invoiceTaxNumber),
                              prefixed(u"USt-IdNr. "_s, office.invoiceVatId)};
    const QStringList bank{trimmedText(office.invoiceBankName), prefixed(u"IBAN "_s, office.invoiceIban),
                           prefixed(u"BIC "_s, office.invoiceBic)};
    return pdf::column({pdf::divider(1.0, palette.tint76), verticalGap(10),
                        pdf::row({footerColumn(u"Praxis"_s, practice), footerColumn(u"Kontakt & Steuer"_s, contact),
                                  footerColumn(u"Bankverbindung"_s, bank)},
                                 {.cross = pdf::CrossAxisAlignment::start})},
                       {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min});
}

// The sender line and a rule come first, then the recipient. Only the salutation is optional;
// name, street and city each add a node even when empty.
pdf::NodePtr InvoicePdfFrame::addressBlock(const InvoicePdfAddress& address) const
{
    QList<pdf::NodePtr> children{pdf::text(senderLine(), body(8.5, palette.inkSoft)), verticalGap(6),
                                 pdf::divider(1.0, palette.tint76), verticalGap(12)};
    if (!address.salutation.isEmpty())
        children << pdf::text(sanitize(address.salutation), body(10, palette.muted));
    children << verticalGap(1) << pdf::text(sanitize(address.name), body(address.nameSize, palette.ink)) << verticalGap(3)
             << pdf::text(sanitize(address.street), body(10, palette.inkSoft))
             << pdf::text(sanitize(address.city), body(10, palette.inkSoft));
    return pdf::padding(pdf::EdgeInsets{address.indent, 0, 0, 0},
                        pdf::column(children, {.cross = pdf::CrossAxisAlignment::stretch, .size = pdf::MainAxisSize::min}));
}

// Upper-cases the label but does not sanitize it, unlike the address text.
pdf::NodePtr InvoicePdfFrame::blockLabel(const QString& text) const
{
    return pdf::text(text.toUpper(), style(fonts.bold, 9, palette.accent, 0.5));
}

// Adds only the footer as stationery; a letterhead appears only if the caller has put it into the
// body, so a caller hiding stationery must decide about that itself.
void InvoicePdfFrame::addPages(pdf::Document& document, QList<pdf::NodePtr> body, bool hideStationery) const
{
    pdf::PageBuilder footerBuilder;
    if (!hideStationery)
        footerBuilder = [frame = *this](const pdf::PageContext&) { return frame.footer(); };
    document.addMultiPage(pdf::MultiPage{
        .format = {.margins = kMargins},
        .footer = footerBuilder,
        .body = std::move(body),
        .cross = pdf::CrossAxisAlignment::stretch,
    });
}
