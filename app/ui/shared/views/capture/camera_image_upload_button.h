#pragma once

// The round upload button beside a camera's shutter: the user picks an image or a PDF instead of taking a
// picture. A PDF is handed over as its first page; an image unchanged.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QWidget>

#include "platform/async/life_guard.h"

class KitButton;
class ToastService;

class CameraImageUploadButton final : public QWidget {
    Q_OBJECT
public:
    using PickFile = std::function<QCoro::Task<std::optional<QByteArray>>()>;
    using PdfToImage = std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray pdf)>;

    // `pickFile`: pickFileFromDevice when none; `pdfToImage`: the first page at 200 dpi when none.
    CameraImageUploadButton(std::function<void(QByteArray image)> onImage, std::shared_ptr<ToastService> toasts,
                            PickFile pickFile = {}, PdfToImage pdfToImage = {}, QWidget* parent = nullptr);
    ~CameraImageUploadButton() override;

    // A PDF, JPEG or PNG through the platform's file dialog; none when nothing was chosen.
    static QCoro::Task<std::optional<QByteArray>> pickFileFromDevice();

    bool isBusy() const { return busy_; }
    KitButton* button() const { return button_; }
    // What a press does; nothing while busy.
    QCoro::Task<void> press();

private:
    void setBusy(bool busy);

    std::function<void(QByteArray)> onImage_;
    std::shared_ptr<ToastService> toasts_;
    PickFile pickFile_;
    PdfToImage pdfToImage_;
    KitButton* button_ = nullptr;
    bool busy_ = false;
    LifeGuard alive_;
};
