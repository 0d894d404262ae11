#pragma once

// One request in the requests table, painted: the patient's name over the start and the therapist, then
// the actions at the end ("Ablehnen" outlined, "Bestätigen" filled), with the hint line before them when
// the start has passed. Releasing the mouse on a button runs its action; anywhere else opens the request.

#include <functional>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include "app/data/entities/appointment_with_details.h"

class AppointmentRequestsTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, ExpiredRole, ProcessingRole };
    struct Row {
        AppointmentWithDetails request;
        bool expired = false;
        bool processing = false;
    };

    using QAbstractTableModel::QAbstractTableModel;
    void refresh(std::vector<Row> rows);
    const AppointmentWithDetails* requestAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Row> rows_;
};

class AppointmentRequestRow final : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(int row)> onOpen;
        std::function<void(int row)> onConfirm;
        std::function<void(int row)> onDecline;
    };
    static constexpr int kHeight = 96;
    static constexpr const char* kExpiredHint = "Termin liegt in der Vergangenheit — nur Ablehnen möglich.";

    explicit AppointmentRequestRow(Callbacks callbacks, QObject* parent = nullptr);

    // Where the two buttons sit in a row's rectangle.
    static QRect declineRect(const QRect& row);
    static QRect confirmRect(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    Callbacks callbacks_;
};
