#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out in rows, left to right, starting a new row when the next one does not fit; each
// row is centred. `spacing` lies between the widgets of a row, `runSpacing` between rows.
class WrapLayout final : public QLayout {
public:
    explicit WrapLayout(QWidget* parent = nullptr, int spacing = 8, int runSpacing = 8);
    ~WrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int spacing_;
    int runSpacing_;
};
