#pragma once

// The bank bookings of the invoice detail and its assignment dialog: the header over the painted rows, as
// high as its rows (the page scrolls, not the table), or the empty text with its symbol in their place.

#include <QString>
#include <QWidget>

#include "app/ui/office/screens/shared/catalogue_table.h"

class InvoiceBookingTable final : public QWidget {
    Q_OBJECT
public:
    explicit InvoiceBookingTable(CatalogueTable::Options options, QWidget* parent = nullptr);

    // Shows `count` rows, or the empty text when there are none.
    void showRows(int count, const QString& emptyText);

    TableHeader* header() const { return header_; }
    TableBody* body() const { return body_; }
    CatalogueRowsModel* model() const { return model_; }
    // The empty text shown now; empty while rows show.
    QString emptyText() const;

private:
    TableHeader* header_;
    CatalogueRowsModel* model_;
    TableBody* body_;
    QWidget* empty_;
    QString emptyText_;
    class TextEmptyList* emptyLabel_;
};
