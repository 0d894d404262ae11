/*
 * Shows either a header with rows or an empty text, switched by showRows. The constructor creates
 * both and ends with zero rows, so the empty text is there from the start.
 */
#include "app/ui/office/screens/invoice/invoice_detail/invoice_booking_table.h"

#include <QVBoxLayout>

#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

InvoiceBookingTable::InvoiceBookingTable(CatalogueTable::Options options, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The page scrolls, not the table: the rows neither stretch nor keep room below them.
    const CatalogueHeaderAndRows rows = addCatalogueHeaderAndRows(column, options, this, 0, 0);
    header_ = rows.header;
    model_ = rows.model;
    body_ = rows.body;

    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    emptyLabel_ = new TextEmptyListOnPrimary(options.emptyText, options.emptyIcon);
    emptyColumn->addWidget(emptyLabel_, 0, Qt::AlignHCenter);
    column->addWidget(empty_);
    showRows(0, options.emptyText);
}

void InvoiceBookingTable::showRows(int count, const QString& emptyText)
{
    // The model is reset first because the fixed height set at the end comes from the body's size
    // hint, which has to reflect the new row count.
    model_->reset(count);
    emptyText_ = emptyText;
    emptyLabel_->label()->setText(emptyText);
    const bool empty = count == 0;
    header_->setVisible(!empty);
    body_->setVisible(!empty);
    empty_->setVisible(empty);
    body_->setFixedHeight(body_->sizeHint().height());
}

QString InvoiceBookingTable::emptyText() const
{
    // isVisibleTo ignores whether the table itself is on screen yet; isVisible would be false
    // until the window is shown.
    return empty_->isVisibleTo(this) ? emptyText_ : QString();
}
