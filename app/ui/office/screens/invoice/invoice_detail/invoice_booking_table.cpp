#include "app/ui/office/screens/invoice/invoice_detail/invoice_booking_table.h"

#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/table_body_row.h"
#include "app/ui/shared/views/table/table_header.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

InvoiceBookingTable::InvoiceBookingTable(CatalogueTable::Options options, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new TableHeader(options.columns, options.onSort,
                              {.titleColor = ThemeHelpers::onPrimary(), .dividerColor = Section::defaultBorderColor()});
    column->addWidget(header_);
    model_ = new CatalogueRowsModel(this);
    std::function<void(int)> onRowTap = std::move(options.onRowTap);
    body_ = new TableBody(model_, {.row = {.textColor = ThemeHelpers::onPrimary()},
                                   .onRowTap = [onRowTap](const QModelIndex& index) {
                                       if (onRowTap)
                                           onRowTap(index.row());
                                   },
                                   .bottomPadding = 0});
    body_->setColumns(std::move(options.columns));
    column->addWidget(body_);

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
    return empty_->isVisibleTo(this) ? emptyText_ : QString();
}
