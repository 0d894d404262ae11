#pragma once

// Pages the viewer with the keyboard: right arrow and page down go on, left arrow and page up go back;
// held keys repeat. It takes the focus once shown and again on any click inside.

#include <functional>

#include <QWidget>

class ImageViewerKeyboardNavigation final : public QWidget {
    Q_OBJECT
public:
    ImageViewerKeyboardNavigation(std::function<void()> onPrevious, std::function<void()> onNext, QWidget* child,
                                  QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onPrevious_;
    std::function<void()> onNext_;
};
