#pragma once

// What the capture scanners share: the title row (a back button where one is given), the message line and
// the stacked body below, and the analysis view that covers the body while a captured picture is read.

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedWidget;

struct ScannerFrame {
    QLabel* message = nullptr;
    QStackedWidget* body = nullptr;
};

// Builds the frame into `scanner` (which gets the layout); the body takes the remaining height.
ScannerFrame buildScannerFrame(QWidget* scanner, const QString& title, std::function<void()> onBack);

// The captured picture covering the view, mirrored on demand, with the busy mark and "Spiegeln" over it;
// `inset` is the distance of the button from the view's edges.
class ScannerAnalysisView final : public QWidget {
public:
    ScannerAnalysisView(const QString& objectName, std::function<void()> onMirror, int inset = 16);

    void setImage(const QByteArray& bytes, bool mirrored);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    int inset_;
};
