#pragma once

// One patient of the portrait list, painted (never a widget per row): the avatar with its badge, the name
// over the birth date (with the cake on the birthday), the therapist's pill at the far end, and a divider
// below every row but the last.

#include <QStyledItemDelegate>

class PatientsTableModel;

class PatientPortraitListItem final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPadding = 8;
    static constexpr int kAvatarSize = 40;
    static constexpr int kAvatarGap = 16;
    static constexpr int kContentHeight = 44;
    static constexpr int kDividerHeight = 9;
    static constexpr int kRowHeight = 2 * kPadding + kContentHeight + kDividerHeight;

    explicit PatientPortraitListItem(const PatientsTableModel* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the therapist's pill sits in a row drawn in `rect`; empty when the row shows none.
    QRectF therapistPillRect(const QRectF& rect, int row) const;

private:
    const PatientsTableModel* model_;
};
