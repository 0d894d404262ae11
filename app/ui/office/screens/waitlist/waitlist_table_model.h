/*
 * Supplies the table data and cell painting for the waitlist. The owner calls refresh() to copy
 * the view model's state into rows, and the delegate reads them back through the column and role
 * enums, so both classes must agree on these.
 */
#pragma once

// The waitlist's rows: five columns (patient, availability, status, edit, delete). The model answers the
// texts, the pill and whether the red dot shows; WaitlistRowDelegate paints them.

#include <vector>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "app/ui/office/screens/waitlist/waitlist_view_model.h"

class WaitlistTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    // The order is the on-screen order. columnCount_ must stay last, since columnCount() returns
    // it: five columns, numbered 0 to 4.
    enum Column { patientColumn, availabilityColumn, statusColumn, editColumn, deleteColumn, columnCount_ };
    enum Role { DotRole = Qt::UserRole + 1, PillColorRole };

    explicit WaitlistTableModel(QObject* parent = nullptr);

    void refresh(const WaitlistViewModel& viewModel);
    // Null for a row out of range; otherwise valid only until the next refresh().
    const WaitlistEntry* entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        WaitlistEntry entry;
        QString patient;
        QString availability;
        WaitlistPill pill;
        bool dot = false;
    };
    std::vector<Row> rows_;
};

class WaitlistRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
