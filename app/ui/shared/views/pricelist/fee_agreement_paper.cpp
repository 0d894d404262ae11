/*
 * Lays out the fee agreement once, in the constructor, as a column of texts, price lines and
 * spacers from top to bottom. Each row gives one line and adds to the total in the same pass; the
 * rows are not kept, so changed rows need a new widget. Only the footer stays reachable
 * afterwards, through footer(). Painting draws just the sheet, on which the child widgets lie.
 */
#include "app/ui/shared/views/pricelist/fee_agreement_paper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/data/billing/price_list.h"
#include "app/data/documents/fee_agreement_pdf/fee_agreement_pdf_renderer.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/documents/practice_document_paper.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

// The paper's column has spacing 0, so its uneven gaps are boxes of their own: (0, 8) between two
// widgets of the column, (16, 0) between two of a line.
QWidget* feeSpacer(int width, int height)
{
    return new SpacerBox(width, height);
}

// The name takes the free width and the total a fixed 90 pixels, right-aligned, so the totals
// stand in one column and the count-and-price texts end at the same x however long the name is.
QWidget* feeRowLine(const FeeAgreementRow& row)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    layout->addWidget(new TextBodyMedium(row.name, {.color = ThemeHelpers::black(0.87)}), 1);
    layout->addWidget(new TextBodyMedium(QString::number(row.count) + u" × "_s + formatPriceListCents(row.unitPriceCents),
                                         {.color = ThemeHelpers::black(0.87)}));
    layout->addWidget(feeSpacer(16, 0));
    auto* total = new TextBodyMedium(formatPriceListCents(row.totalCents()),
                                     {.textAlign = Qt::AlignRight, .color = ThemeHelpers::black()}, {.weight = 600});
    total->setFixedWidth(90);
    layout->addWidget(total);
    return line;
}

} // namespace

FeeAgreementPaper::FeeAgreementPaper(QList<FeeAgreementRow> rows, const QString& place, const DateTime& date,
                                     std::optional<QByteArray> signature, SalutationPick pick, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(new TextTitleLarge(u"Honorarvereinbarung"_s, {.color = ThemeHelpers::black()}));
    column->addWidget(feeSpacer(0, 8));
    column->addWidget(new TextBodyMedium(kFeeAgreementIntro, {.color = ThemeHelpers::black(0.87)}));
    column->addWidget(feeSpacer(0, 16));
    // Adds up the same totalCents() the lines show, in whole cents, so the sum matches them: 8380
    // and 4190 give 12570. Without rows it stays 0 and the total line still appears.
    qint64 totalCents = 0;
    for (const FeeAgreementRow& row : rows) {
        column->addWidget(feeRowLine(row));
        totalCents += row.totalCents();
    }
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    // The filled background is the visible line: without it the Window colour set below would not
    // be painted.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, ThemeHelpers::black(0.12));
    divider->setPalette(palette);
    column->addWidget(feeSpacer(0, 8));
    column->addWidget(divider);
    column->addWidget(feeSpacer(0, 8));
    auto* totalLine = new QWidget;
    auto* totalLayout = new QHBoxLayout(totalLine);
    totalLayout->setContentsMargins(0, 0, 0, 0);
    totalLayout->addWidget(new TextBodyMedium(u"Gesamt"_s, {.color = ThemeHelpers::black()}, {.weight = 700}), 1);
    totalLayout->addWidget(new TextBodyMedium(formatPriceListCents(totalCents), {.color = ThemeHelpers::black()}, {.weight = 700}));
    column->addWidget(totalLine);
    column->addWidget(feeSpacer(0, 16));
    column->addWidget(new TextBodySmall(kFeeAgreementPaymentClause, {.color = ThemeHelpers::black(0.87)}));
    column->addWidget(feeSpacer(0, 8));
    column->addWidget(new TextBodySmall(kFeeAgreementAppointmentClause, {.color = ThemeHelpers::black(0.87)}));
    column->addWidget(feeSpacer(0, 24));
    // The signature and the pick are moved on here, so neither may be read after this line.
    footer_ = new SignedDocumentFooter(place, date, std::move(signature), std::move(pick));
    column->addWidget(footer_);
}

void FeeAgreementPaper::paintEvent(QPaintEvent*)
{
    paintDocumentSheet(*this);
}
