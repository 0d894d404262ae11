#pragma once

// A video's progress as a bar 6 high with round ends over the full width: white at 24 % behind, the
// played share filled. A tap or a horizontal drag seeks to the touched fraction of the width.

#include <functional>

#include <QColor>
#include <QWidget>

class RoundedVideoProgress final : public QWidget {
    Q_OBJECT
public:
    struct Player {
        std::function<qint64()> position;
        std::function<qint64()> duration;
        std::function<void(qint64 position)> seek;
    };

    explicit RoundedVideoProgress(Player player, QColor played = Qt::white, QWidget* parent = nullptr);

    // Played share, 0..1.
    double playedFraction() const;
    // Seeks to `fraction` (clamped to 0..1) of the duration.
    void seekToRelative(double fraction);

    QSize sizeHint() const override { return {200, 6 + 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double fractionAt(double x) const;

    Player player_;
    QColor played_;
};
