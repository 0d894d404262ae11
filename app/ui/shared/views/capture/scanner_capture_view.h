#pragma once

// The scanner tab: finds the attached document scanners, lets the user choose one and scans one page.
// Failures stay inside the view as a text under the button.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/services/devices/scanner_device.h"
#include "platform/async/life_guard.h"

class QComboBox;
class QVBoxLayout;
class ScannerService;

class ScannerCaptureView final : public QWidget {
    Q_OBJECT
public:
    ScannerCaptureView(std::function<void(QByteArray image)> onImage, std::shared_ptr<ScannerService> scanner,
                       QWidget* parent = nullptr);
    ~ScannerCaptureView() override;

    bool isLoading() const { return loading_; }
    bool isScanning() const { return scanning_; }
    const std::optional<QString>& errorText() const { return error_; }
    const QList<ScannerDevice>& devices() const { return devices_; }
    const std::optional<QString>& selectedId() const { return selected_; }
    void select(const QString& id);

    // "Erneut suchen" and the start.
    QCoro::Task<void> refresh();
    QCoro::Task<void> scan();

private:
    void render();

    std::function<void(QByteArray)> onImage_;
    std::shared_ptr<ScannerService> scanner_;
    bool loading_ = false;
    bool scanning_ = false;
    std::optional<QString> error_;
    QList<ScannerDevice> devices_;
    std::optional<QString> selected_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    LifeGuard alive_;
};
