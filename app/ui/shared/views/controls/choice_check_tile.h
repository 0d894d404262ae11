#pragma once

#include <functional>

#include <QPainter>
#include <QString>
#include <QWidget>

// The round tick of the choice tiles and cards: a 22 × 22 circle, filled with the primary colour and
// holding a tick in on-primary when selected, else an empty ring in on-primary-container at 30 %.
void paintChoiceTick(QPainter& painter, const QRectF& circle, bool selected);

// A selectable tile: the label (weight 600 when selected, else 500) and the round tick, on the primary
// colour at 10 % with a 2-pixel primary border when selected, else on on-primary at 55 % with a faint
// border; corners of 16. A click calls onTap.
class ChoiceCheckTile final : public QWidget {
    Q_OBJECT
public:
    ChoiceCheckTile(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    QColor backgroundColor() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString label_;
    bool selected_;
    std::function<void()> onTap_;
};
