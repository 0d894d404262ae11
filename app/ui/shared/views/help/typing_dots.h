#pragma once

// The help chat's typing indicator: our own small vector animation ("assets/animations/help_loader.json",
// three dots) drawn frame by frame with librlottie, every fill and stroke in white, covering a 96 × 56 box.

#include <memory>

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace rlottie {
class Animation;
}

class TypingDots final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 56;
    static inline const QString kAsset = QStringLiteral(":/assets/animations/help_loader.json");

    explicit TypingDots(QWidget* parent = nullptr);
    ~TypingDots() override;

    // False when the animation could not be read; the box then stays empty.
    bool isLoaded() const { return animation_ != nullptr; }
    // The frame drawn last.
    const QImage& frame() const { return frame_; }
    // Draws the next frame (the timer's step).
    void nextFrame();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render(std::size_t frameNumber);

    std::unique_ptr<rlottie::Animation> animation_;
    QImage frame_;
    std::size_t frameNumber_ = 0;
    QTimer timer_;
};
